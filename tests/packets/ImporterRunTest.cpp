// The importer's run as a whole: names from packets that must not meet, one run per inbound
// directory, the sync before a packet goes, traces that say why a packet was kept, and the set
// a message arrived in.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "ExchangeFixture.h"
#include "import_packet_builder.h"
#include "packets/BackgroundSync.h"
#include "packets/BundleUnpacker.h"
#include "packets/Importer.h"
#include "packets/ImporterLock.h"
#include "storage/Node.h"
#include "store/AttrNames.h"
#include "store/FidoMessage.h"
#include "tests/store/HeldChild.h"

namespace fs = std::filesystem;

namespace {

const FidoAddr kBoss = Addr("2:500/17.0");
const FidoAddr kPoint = Addr("2:500/17.3");

class ImporterRunTest : public ExchangeTest {};

// ---- Names from outside ----

TEST_F(ImporterRunTest, AreasAndMsgidsThatDifferOnlyInBytesThatAreNotUtf8NeverMeet) {
  // "RU.АБ" and "RU.ВГ" in CP866 without CHRS, and two MSGIDs that differ in one such byte.
  const std::string ab = "RU.\x80\x81";
  const std::string vg = "RU.\x82\x83";
  const std::string packet = PacketToPoint({
      EchoFromNode(ab, "2:500/1 00000001", "ab\r"),
      EchoFromNode(vg, "2:500/1 00000001", "vg\r"),
      EchoFromNode("TEST", "2:500/1 \xE0", "first\r"),
      EchoFromNode("TEST", "2:500/1 \xE1", "second\r"),
  });
  ASSERT_TRUE(WriteFile(InboundPath("names.pkt"), packet));
  const std::string output = RunImporter();
  EXPECT_EQ(alerter_.Texts().back(), ImportSummary(4, 0, 0)) << output;
  EXPECT_EQ(output.find("Dupe:"), std::string::npos) << output;
  const std::string abName = "RU.\uFFFD80\uFFFD81";
  const std::string vgName = "RU.\uFFFD82\uFFFD83";
  for (const std::string& area : {abName, vgName}) {
    EXPECT_TRUE(fs::is_directory(AreaPath(area))) << area;
  }
  FidoMessage stored;
  ASSERT_EQ(stored.Load(abName.c_str(), "2:500\\1 00000001"), B_OK);
  EXPECT_NE(std::strstr(stored.body, "\nab\n"), nullptr);
  ASSERT_EQ(stored.Load(vgName.c_str(), "2:500\\1 00000001"), B_OK);
  EXPECT_NE(std::strstr(stored.body, "\nvg\n"), nullptr);
  EXPECT_EQ(List(AreaPath("TEST")),
            (std::vector<std::string>{"2:500\\1 \uFFFDE0", "2:500\\1 \uFFFDE1"}));
  // The same packet again finds every message as the duplicate of its own file.
  ASSERT_TRUE(WriteFile(InboundPath("names.pkt"), packet));
  RunImporter();
  EXPECT_EQ(alerter_.Texts().back(), ImportSummary(0, 4, 0));
}

// ---- Where the inbound directory is ----

TEST_F(ImporterRunTest, RelativeInboundIsRefusedAndNothingIsRead) {
  ASSERT_TRUE(WriteFile(InboundPath("0001.pkt"),
                        PacketToPoint({EchoFromNode("TEST", "2:500/1 1", "x\r")})));
  settings_.RemoveName("Inbound");
  settings_.AddString("Inbound", "Inbound");
  RunImporter();
  EXPECT_EQ(alerter_.Texts(),
            (std::vector<std::string>{"No import directory\n(\"Inbound\" is not a full path)",
                                      ImportSummary(0, 0, 0)}));
  EXPECT_EQ(List(inbound_), std::vector<std::string>{"0001.pkt"});
}

// ---- One import at a time ----

TEST_F(ImporterRunTest, SecondImportOfOneInboundDirectoryIsToldAndTouchesNothing) {
  const std::string packet = PacketToPoint({EchoFromNode("TEST", "2:500/1 1", "x\r")});
  ASSERT_TRUE(WriteFile(InboundPath("0001.pkt"), packet));
  ImportOutcome outcome;
  {
    // Another import of this process (a second click) holds the directory.
    ImporterLock running;
    ASSERT_EQ(running.Acquire(inbound_), B_OK);
    DoneSignal done;
    testing::internal::CaptureStdout();
    new Importer(settings_, &outcome, [&done] { done.Signal(); });
    ASSERT_TRUE(done.Wait());
    // The alert tells it, so the trace does not say it a second time.
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_EQ(output.find(Importer::kBusyText), std::string::npos) << output;
  }
  EXPECT_TRUE(outcome.busy);
  EXPECT_EQ(alerter_.Texts(), std::vector<std::string>{Importer::kBusyText});
  // Only the request for the running import is left beside the packet.
  EXPECT_EQ(List(inbound_), (std::vector<std::string>{ImporterLock::kRequestName, "0001.pkt"}));
  EXPECT_FALSE(fs::exists(AreaPath("TEST")));

  // Once it has finished, the next import runs.
  DoneSignal done;
  testing::internal::CaptureStdout();
  new Importer(settings_, &outcome, [&done] { done.Signal(); });
  ASSERT_TRUE(done.Wait());
  testing::internal::GetCapturedStdout();
  EXPECT_FALSE(outcome.busy);
  EXPECT_EQ(outcome.imported, 1);
  EXPECT_EQ(alerter_.Texts().back(), ImportSummary(1, 0, 0));
  EXPECT_TRUE(List(inbound_).empty());
}

TEST_F(ImporterRunTest, ImportOfAnotherProcessHoldsTheDirectoryUntilItEndsEvenByACrash) {
  ASSERT_TRUE(WriteFile(InboundPath("0001.pkt"),
                        PacketToPoint({EchoFromNode("TEST", "2:500/1 1", "x\r")})));
  // The other process: takes the lock as an importer does, and waits to be killed.
  bool locked = false;
  const pid_t child = ForkHeldAfter(
      [this] {
        // Held until the child is killed.
        auto* lock = new ImporterLock;
        return lock->Acquire(inbound_) == B_OK;
      },
      &locked);
  ASSERT_GT(child, 0);
  ASSERT_TRUE(locked);
  RunImporter();
  EXPECT_EQ(alerter_.Texts(), std::vector<std::string>{Importer::kBusyText});
  EXPECT_EQ(List(inbound_), (std::vector<std::string>{ImporterLock::kRequestName, "0001.pkt"}));

  ASSERT_TRUE(KillHeld(child));
  RunImporter();
  EXPECT_EQ(alerter_.Texts().back(), ImportSummary(1, 0, 0));
  EXPECT_TRUE(List(inbound_).empty());
}

// An archiver that says it started through one FIFO and waits for a word through another, then
// fails: it holds an import at a moment the test chooses.
class HeldArchiver {
 public:
  explicit HeldArchiver(const std::string& dir)
      : started_(dir + "/started"), go_(dir + "/go"), script_(dir + "/held-archiver") {
    mkfifo(started_.c_str(), 0600);
    mkfifo(go_.c_str(), 0600);
    std::ofstream(script_) << "#!/bin/sh\necho started > '" << started_ << "'\nread word < '" << go_
                           << "'\nexit 1\n";
    chmod(script_.c_str(), 0700);
    // Opened first without waiting, so the archiver's echo never blocks.
    startedFd_ = open(started_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    SetArchiverProgram(script_.c_str());
  }
  ~HeldArchiver() {
    SetArchiverProgram(nullptr);
    if (startedFd_ >= 0) close(startedFd_);
  }
  // Waits until the archiver runs (at most a minute).
  bool WaitStarted() {
    pollfd ready = {startedFd_, POLLIN, 0};
    return poll(&ready, 1, 60000) == 1 && (ready.revents & POLLIN) != 0;
  }
  // Lets it end.
  void Go() {
    const int fd = open(go_.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return;
    if (write(fd, "go\n", 3) != 3) ADD_FAILURE() << "the archiver did not hear";
    close(fd);
  }

 private:
  std::string started_, go_, script_;
  int startedFd_ = -1;
};

// ---- Two imports at once ----

TEST_F(ImporterRunTest, PacketThatArrivesDuringAnImportIsImportedForTheSecondOne) {
  HeldArchiver archiver(root_);
  ASSERT_TRUE(WriteFile(InboundPath("00FA1234.MO0"), "a bundle the archiver holds"));
  ImportOutcome first, second;
  DoneSignal firstDone, secondDone;
  testing::internal::CaptureStdout();
  new Importer(settings_, &first, [&firstDone] { firstDone.Signal(); });
  ASSERT_TRUE(archiver.WaitStarted());
  // The first import has listed the directory; a packet arrives and a second import starts.
  ASSERT_TRUE(WriteFile(InboundPath("0002.pkt"),
                        PacketToPoint({EchoFromNode("TEST", "2:500/1 2", "late\r")})));
  new Importer(settings_, &second, [&secondDone] { secondDone.Signal(); });
  ASSERT_TRUE(secondDone.Wait());
  archiver.Go();
  ASSERT_TRUE(firstDone.Wait());
  const std::string output = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(second.busy);
  EXPECT_EQ(second.imported, 0);
  EXPECT_EQ(first.imported, 1) << output;
  EXPECT_EQ(List(inbound_), std::vector<std::string>{"00FA1234.MO0.BAD"});
  FidoMessage stored;
  EXPECT_EQ(stored.Load("TEST", "2:500\\1 2"), B_OK);
}

// ---- Leftovers of killed runs ----

TEST_F(ImporterRunTest, UnpackingDirectoryOfAKilledRunGoesWithTheNextRun) {
  HeldArchiver archiver(root_);
  ASSERT_TRUE(WriteFile(InboundPath("00FA1234.TU0"), "a bundle"));
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Another importing process, killed while lha unpacks.
    UnpackBundle(inbound_.c_str(), "00FA1234.TU0");
    _exit(0);
  }
  ASSERT_TRUE(archiver.WaitStarted());
  kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  archiver.Go();  // the archiver outlives the process that started it; let it end
  std::vector<std::string> left = List(inbound_);
  ASSERT_EQ(left.size(), 2u);
  EXPECT_TRUE(IsUnpackDirectoryName(left[0].c_str())) << left[0];
  // A directory of that name that is a link to elsewhere is not followed.
  ASSERT_TRUE(fs::create_directory(Path("elsewhere")));
  ASSERT_TRUE(WriteFile(Path("elsewhere/keep.pkt"), "not ours"));
  fs::create_directory_symlink(Path("elsewhere"), InboundPath(".unpack-Ab12Cd"));

  fs::remove(InboundPath("00FA1234.TU0"));
  RunImporter();
  EXPECT_EQ(List(inbound_), std::vector<std::string>{".unpack-Ab12Cd"});
  EXPECT_EQ(ReadFile(Path("elsewhere/keep.pkt")), "not ours");
}

// ---- A packet goes only after the sync ----

TEST_F(ImporterRunTest, PacketOfDuplicatesOnlyIsSyncedBeforeItIsDeleted) {
  const std::string packet = PacketToPoint(
      {EchoFromNode("TEST", "2:500/1 1", "one\r"), EchoFromNode("TEST", "2:500/1 2", "two\r")});
  ASSERT_TRUE(WriteFile(InboundPath("0001.pkt"), packet));
  RunImporter();
  ASSERT_EQ(alerter_.Texts().back(), ImportSummary(2, 0, 0));
  // The same packet once more, as after a run that was killed between its saves and its sync:
  // the files it finds may not be on disk yet.
  ASSERT_TRUE(WriteFile(InboundPath("0001.pkt"), packet));
  const uint64 before = BackgroundSync::CountMailDirectorySyncs();
  RunImporter();
  EXPECT_EQ(alerter_.Texts().back(), ImportSummary(0, 2, 0));
  EXPECT_TRUE(List(inbound_).empty());
  EXPECT_GT(BackgroundSync::CountMailDirectorySyncs(), before);
}

// ---- Why a packet was kept ----

TEST_F(ImporterRunTest, EmptyAreaLineNamesTheMessageAndTheReason) {
  FixtureMessage empty = EchoFromNode("TEST", "", "");
  empty.text = "AREA:\r\x01MSGID: 2:500/1 00000005\rtext\r";
  ASSERT_TRUE(
      WriteFile(InboundPath("empty.pkt"),
                PacketToPoint({EchoFromNode("TEST", "2:500/1 00000004", "fine\r"), empty})));
  const std::string output = RunImporter();
  EXPECT_NE(output.find("Error importing 'empty.pkt': message 2 (MSGID '2:500\\1 00000005') has "
                        "an empty AREA line.\n"),
            std::string::npos)
      << output;
  EXPECT_EQ(output.find("File error."), std::string::npos) << output;
  EXPECT_EQ(List(inbound_), std::vector<std::string>{"empty.pkt.BAD"});
  EXPECT_EQ(alerter_.Texts().back(), ImportSummary(1, 0, 1));
}

// ---- The set a message arrived in ----

TEST_F(ImporterRunTest, MessageKeepsTheSetItArrivedInWhenItIsNotItsAreas) {
  MakeArea("RU.TEST", kPoint, kBoss, "LATIN-1");
  struct SetCase {
    const char* area;
    const char* msgId;
    const char* chrs;     // "" for none
    const char* charSet;  // what the message keeps
  };
  const SetCase cases[] = {
      {"RU.TEST", "2:500/1 1", "IBMPC 2", "IBMPC"},
      {"RU.TEST", "2:500/1 2", "LATIN-1 2", ""},  // the area's own set
      {"RU.TEST", "2:500/1 3", "", ""},           // as today
      {"OTHER", "2:500/1 4", "UTF-8 4", "UTF-8"},
      {"OTHER", "2:500/1 5", "NOSUCHSET 2", ""},  // a set we cannot read is not the text's
  };
  std::vector<FixtureMessage> messages;
  for (const SetCase& c : cases) {
    FixtureMessage message = EchoFromNode(c.area, "", "");
    message.text = std::string("AREA:") + c.area + "\r\x01MSGID: " + c.msgId + "\r" +
                   (c.chrs[0] != '\0' ? std::string("\x01") + "CHRS: " + c.chrs + "\r" : "") +
                   "text\r";
    messages.push_back(message);
  }
  ASSERT_TRUE(WriteFile(InboundPath("sets.pkt"), PacketToPoint(messages)));
  const std::string output = RunImporter();
  ASSERT_EQ(alerter_.Texts().back(), ImportSummary(5, 0, 0)) << output;
  for (const SetCase& c : cases) {
    SCOPED_TRACE(c.msgId);
    std::string id = c.msgId;
    id[5] = '\\';
    FidoMessage loaded;
    ASSERT_EQ(loaded.Load(c.area, id.c_str()), B_OK);
    EXPECT_STREQ(loaded.charSet, c.charSet);
    FidoMessage header;
    ASSERT_EQ(header.LoadHeader(c.area, id.c_str()), B_OK);
    EXPECT_STREQ(header.charSet, c.charSet);
    BNode node((AreaPath(c.area) + "/" + id).c_str());
    char value[64] = {};
    const ssize_t length = node.ReadAttr(MSGCHARSET, B_STRING_TYPE, 0, value, sizeof value);
    if (c.charSet[0] == '\0') {
      EXPECT_LT(length, 0) << "a message in its area's set carries no attribute";
    } else {
      EXPECT_EQ(length, static_cast<ssize_t>(std::strlen(c.charSet) + 1));
      EXPECT_STREQ(value, c.charSet);
    }
  }
}

}  // namespace
