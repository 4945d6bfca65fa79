// mobek-exchange as a process: it finds its settings beside itself, runs the importer or the
// exporter, prints their summary and traces, and tells by its exit status whether all went
// through.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include "ExchangeFixture.h"
#include "ProgramFolder.h"
#include "app/ChildProcess.h"
#include "crashmail_sandbox.h"
#include "import_packet_builder.h"
#include "lha_archive.h"
#include "packets/Importer.h"
#include "packets/ImporterLock.h"
#include "packets/OutboundLock.h"
#include "packets/PackedMessage.h"
#include "packets/PacketReader.h"
#include "store/FidoArea.h"
#include "store/FidoMessage.h"
#include "store/Settings.h"

namespace fs = std::filesystem;

namespace {

const FidoAddr kPoint = Addr("2:500/17.3");
const FidoAddr kBoss = Addr("2:500/17.0");
// The size past which mobek-exchange starts a new log (ExchangeLog::kMaxBytes).
constexpr size_t ExchangeLogMaxBytes = size_t{1} << 20;

class ExchangeToolTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(folder_.Ok()); }

  void MakeArea(const char* name, const FidoAddr& exportTo) {
    ASSERT_TRUE(fs::create_directory(folder_.Areas() + "/" + name));
    FidoArea area;
    std::snprintf(area.name, sizeof area.name, "%s", name);
    area.yourAddr = kPoint;
    area.exportAddr = exportTo;
    ASSERT_EQ(area.Save(), B_OK);
  }

  std::string AddFlagged(const char* area, const char* subject) {
    FidoMessage message;
    std::snprintf(message.area, sizeof message.area, "%s", area);
    std::snprintf(message.from, sizeof message.from, "Point User");
    std::snprintf(message.to, sizeof message.to, "All");
    std::snprintf(message.subject, sizeof message.subject, "%s", subject);
    message.fromAddr = kPoint;
    message.toAddr = kBoss;
    message.flags = MSGF_EXPORT;
    EXPECT_EQ(message.SetBody("Text\n", 5), B_OK);
    EXPECT_EQ(message.Save(), B_OK);
    return message.msgId;
  }

  uint16 FlagsOf(const char* area, const std::string& id) {
    FidoMessage message;
    EXPECT_EQ(message.LoadHeader(area, id.c_str()), B_OK);
    return message.flags;
  }

  ProgramFolder folder_;
};

TEST_F(ExchangeToolTest, ExportPrintsItsTracesAndSummary) {
  MakeArea("ECHO", kBoss);
  const std::string a = AddFlagged("ECHO", "First");
  AddFlagged("ECHO", "Second");
  const ProgramFolder::Result run = folder_.Run({"export"});
  EXPECT_EQ(run.exitStatus, 0) << run.output;
  EXPECT_NE(run.output.find("Export msg to 'All' about 'First'\n"), std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("Export msg to 'All' about 'Second'\n"), std::string::npos);
  EXPECT_NE(run.output.find("Exported 2 messages.\n"), std::string::npos);
  EXPECT_TRUE(fs::exists(folder_.Outbound() + "/2.500.17.0.PKT"));
  EXPECT_EQ(FlagsOf("ECHO", a), 0);
}

TEST_F(ExchangeToolTest, AnExportThatLeavesMessagesBehindFails) {
  MakeArea("NOWHERE", FidoAddr());
  const std::string id = AddFlagged("NOWHERE", "Stays");
  const ProgramFolder::Result run = folder_.Run({"export"});
  EXPECT_EQ(run.exitStatus, 1) << run.output;
  EXPECT_NE(run.output.find("1 messages not exported: area \"NOWHERE\" has no export address."),
            std::string::npos)
      << run.output;
  EXPECT_EQ(FlagsOf("NOWHERE", id), MSGF_EXPORT);
}

TEST_F(ExchangeToolTest, TheExportLockHoldsAcrossProcesses) {
  MakeArea("ECHO", kBoss);
  const std::string id = AddFlagged("ECHO", "Waits");
  {
    ExportLock reader;  // the reader's export, in another process than the command line's
    ASSERT_EQ(reader.Take(folder_.Outbound()), B_OK);
    const ProgramFolder::Result run = folder_.Run({"export"});
    EXPECT_EQ(run.exitStatus, 1) << run.output;
    EXPECT_NE(run.output.find("Another export is writing to this outbound directory."),
              std::string::npos)
        << run.output;
    EXPECT_EQ(FlagsOf("ECHO", id), MSGF_EXPORT);
  }
  EXPECT_EQ(folder_.Run({"export"}).exitStatus, 0);
  EXPECT_EQ(FlagsOf("ECHO", id), 0);
}

TEST_F(ExchangeToolTest, ImportFailsWhenAPacketGoesBad) {
  FixtureMessage message;
  message.from = kBoss;
  message.to = kPoint;
  message.text = EchoText("ECHO", "2:500/17.0 00000001", "Hello");
  ASSERT_TRUE(PacketBuilder()
                  .Header(kBoss, kPoint)
                  .Message(message)
                  .Terminator()
                  .WriteTo(folder_.Inbound() + "/00000001.pkt"));
  ProgramFolder::Result run = folder_.Run({"import"});
  EXPECT_EQ(run.exitStatus, 0) << run.output;
  EXPECT_NE(run.output.find("Imported 1 messages."), std::string::npos) << run.output;
  EXPECT_EQ(
      std::distance(fs::directory_iterator(folder_.Areas() + "/ECHO"), fs::directory_iterator()),
      1);

  // A packet of another version is renamed ".BAD": the run says so and fails.
  message.text = EchoText("ECHO", "2:500/17.0 00000002", "Hello");
  ASSERT_TRUE(PacketBuilder()
                  .Header(kBoss, kPoint, 3)
                  .Message(message)
                  .Terminator()
                  .WriteTo(folder_.Inbound() + "/00000002.pkt"));
  run = folder_.Run({"import"});
  EXPECT_EQ(run.exitStatus, 1) << run.output;
  EXPECT_NE(run.output.find("1 Bad files detected and renamed."), std::string::npos) << run.output;
}

// binkd's exec line may start an import while another one runs (the reader's, after its poll):
// the running one takes the new mail, so this run is no failure.
TEST_F(ExchangeToolTest, AnImportThatFindsAnotherRunningEndsWellAndSaysWhy) {
  ImporterLock running;
  ASSERT_EQ(running.Acquire(folder_.Inbound()), B_OK);
  const ProgramFolder::Result run = folder_.Run({"import"});
  EXPECT_EQ(run.exitStatus, 0) << run.output;
  EXPECT_NE(run.output.find(Importer::kBusyText), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("This run ends here: the import that is running takes the new mail."),
            std::string::npos)
      << run.output;
  // Said once, not as a trace and again as its alert.
  EXPECT_EQ(run.output.find(Importer::kBusyText), run.output.rfind(Importer::kBusyText));
  EXPECT_TRUE(fs::exists(folder_.Inbound() + "/" + ImporterLock::kRequestName));
}

// Progress goes to a terminal only: run through a pseudo-terminal (script) the import shows
// how far it got on its own line above the summary; into a file, and into the log, nothing.
TEST_F(ExchangeToolTest, ProgressIsShownOnATerminalOnly) {
  if (RunProgram({"script", "-qec", "true", "/dev/null"}, "/", "/dev/null") != 0)
    GTEST_SKIP() << "no script(1) for a pseudo-terminal";
  ASSERT_TRUE(folder_.AddProgram(QUICK_PROGRESS_CHILD, "quick_progress_child"));
  auto inboundPacket = [&](int first) {
    std::vector<FixtureMessage> messages;
    for (int i = 0; i < 500; ++i) {
      FixtureMessage message;
      message.from = kBoss;
      message.to = kPoint;
      message.text = EchoText("ECHO", "2:500/17.0 " + std::to_string(first + i), "Hello");
      messages.push_back(message);
    }
    PacketBuilder packet;
    packet.Header(kBoss, kPoint);
    for (const FixtureMessage& message : messages) packet.Message(message);
    ASSERT_TRUE(packet.Terminator().WriteTo(folder_.Inbound() + "/0001.pkt"));
  };
  inboundPacket(10000000);
  ChildRun onTerminal;
  onTerminal.argv = {"script", "-qec", "'" + folder_.Root() + "/quick_progress_child' import",
                     "/dev/null"};
  onTerminal.captureOutput = true;
  onTerminal.timeLimit = 120 * 1000 * 1000;
  ChildResult terminal;
  ASSERT_EQ(RunChildProcess(onTerminal, &terminal), B_OK);
  ASSERT_EQ(terminal.exitStatus, 0) << terminal.output;
  const size_t progress = terminal.output.find("\rImporting: 1 of 500 messages (0001.pkt)");
  EXPECT_NE(progress, std::string::npos) << terminal.output;
  // The summary starts on a line of its own below the progress.
  const size_t summary = terminal.output.find("\nImported 500 messages.");
  EXPECT_NE(summary, std::string::npos) << terminal.output;
  EXPECT_LT(progress, summary);
  std::string log = ReadTextFile(folder_.Root() + "/mobek-exchange.log");
  EXPECT_EQ(log.find("Importing:"), std::string::npos) << log;

  inboundPacket(20000000);
  const ProgramFolder::Result file = folder_.RunProgram("quick_progress_child", {"import"}, 120);
  ASSERT_EQ(file.exitStatus, 0) << file.output;
  EXPECT_EQ(file.output.find("Importing:"), std::string::npos) << file.output;
  EXPECT_NE(file.output.find("Imported 500 messages."), std::string::npos) << file.output;
}

std::string ReadText(const std::string& path);

// A mailer's exec hook shows standard output to nobody: every run also writes what it prints
// into its log file beside the settings, and an old log is kept once when it grows too large.
TEST_F(ExchangeToolTest, EveryRunWritesItsLogBesideTheSettings) {
  const std::string log = folder_.Root() + "/mobek-exchange.log";
  ASSERT_TRUE(PacketBuilder()
                  .Header(kBoss, kPoint, 3)
                  .Terminator()
                  .Raw(std::string(8, '\0'))
                  .WriteTo(folder_.Inbound() + "/00000001.pkt"));
  ProgramFolder::Result run = folder_.Run({"import"});
  EXPECT_EQ(run.exitStatus, 1) << run.output;
  std::string text = ReadText(log);
  EXPECT_EQ(text.rfind("--- mobek-exchange import, ", 0), 0u) << text;
  EXPECT_NE(text.find("Error importing '00000001.pkt': Wrong .PKT format.\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find("1 Bad files detected and renamed.\n"), std::string::npos) << text;
  // Standard output has it all the same.
  EXPECT_NE(run.output.find("1 Bad files detected and renamed."), std::string::npos);

  run = folder_.Run({"export"});
  text = ReadText(log);
  EXPECT_NE(text.find("--- mobek-exchange export, "), std::string::npos) << text;
  EXPECT_NE(text.find("Exported 0 messages.\n"), std::string::npos) << text;

  // Past its size the log is kept as the one old log, and a new one begins.
  const std::string old(ExchangeLogMaxBytes + 1, 'o');
  ASSERT_TRUE(PacketBuilder().Raw(old).WriteTo(log));
  folder_.Run({"export"});
  EXPECT_EQ(ReadText(log + ".1"), old);
  EXPECT_EQ(ReadText(log).rfind("--- mobek-exchange export, ", 0), 0u);
}

// A pipe where the log belongs, with nobody reading it, neither hangs the run nor gets its text.
TEST_F(ExchangeToolTest, APipeInTheLogsPlaceDoesNotHangTheRun) {
  const std::string log = folder_.Root() + "/mobek-exchange.log";
  ASSERT_EQ(mkfifo(log.c_str(), 0600), 0);
  const ProgramFolder::Result run = folder_.Run({"export"}, 20);
  ASSERT_FALSE(run.timedOut) << run.output;
  EXPECT_EQ(run.exitStatus, 0) << run.output;
  EXPECT_NE(run.output.find("No log file \"mobek-exchange.log\""), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("Exported 0 messages."), std::string::npos) << run.output;
}

std::string ReadText(const std::string& path) {
  return ReadTextFile(path);
}

// The messages of a packet file, by subject; false when it does not read as a whole packet.
bool ReadSubjects(const std::string& path, std::multiset<std::string>* subjects) {
  return ForEachPacketMessage(
      path, [&](const PackedMessage& message) { subjects->emplace(message.subject); });
}

TEST_F(ExchangeToolTest, ARealFullDiskLosesNothing) {
  // A small file system of our own for the outbound directory, in a mount namespace of the
  // test's own, where nobody else sees it and it goes away with the namespace.
  if (RunProgram({"unshare", "-rm", "true"}, "/", "/dev/null") != 0)
    GTEST_SKIP() << "no mount namespace for an unprivileged user here";
  MakeArea("ECHO", kBoss);
  std::vector<std::string> ids;
  std::multiset<std::string> all;
  for (int i = 0; i < 300; ++i) {
    const std::string subject = "Message " + std::to_string(i);
    ids.push_back(AddFlagged("ECHO", subject.c_str()));
    all.insert(subject);
  }
  const std::string root = folder_.Root();
  for (const char* dir : {"/first", "/second"}) ASSERT_TRUE(fs::create_directory(root + dir));
  // 128 KiB with 100 KiB taken: the export runs out of room part way, then the filler goes.
  const std::string script =
      "mount -t tmpfs -o size=128k tmpfs \"$1/Outbound\" || exit 90\n"
      "dd if=/dev/zero of=\"$1/Outbound/filler\" bs=1024 count=100 2>/dev/null\n"
      "export HOME=\"$1/home\" XDG_DATA_HOME=\"$1/home/data\"\n"
      "\"$1/mobek-exchange\" export > \"$1/first.out\" 2>&1; echo $? > \"$1/first.rc\"\n"
      "cp \"$1/Outbound/\"*.PKT \"$1/first/\"\n"
      "rm \"$1/Outbound/filler\"\n"
      "\"$1/mobek-exchange\" export > \"$1/second.out\" 2>&1; echo $? > \"$1/second.rc\"\n"
      "cp \"$1/Outbound/\"*.PKT \"$1/second/\"\n";
  ASSERT_EQ(
      RunProgram({"timeout", "-s", "KILL", "120", "unshare", "-rm", "sh", "-c", script, "sh", root},
                 root, root + "/namespace.out"),
      0)
      << ReadText(root + "/namespace.out");
  const std::string firstLog = ReadText(root + "/first.out");
  EXPECT_EQ(ReadText(root + "/first.rc"), "1\n") << firstLog;
  EXPECT_NE(firstLog.find("Error writing exportfile \"2.500.17.0.PKT\"."), std::string::npos)
      << firstLog;

  // What the first run left is a whole packet, and exactly its messages lost their flags.
  std::multiset<std::string> first;
  ASSERT_TRUE(ReadSubjects(root + "/first/2.500.17.0.PKT", &first));
  ASSERT_GT(first.size(), 0u);
  ASSERT_LT(first.size(), 300u);
  std::multiset<std::string> cleared;
  for (size_t i = 0; i < ids.size(); ++i) {
    if (FlagsOf("ECHO", ids[i]) == 0) cleared.insert("Message " + std::to_string(i));
  }
  // (The second run has cleared the rest by now; the first packet's are among them.)
  for (const std::string& subject : first) EXPECT_EQ(cleared.count(subject), 1u) << subject;

  EXPECT_EQ(ReadText(root + "/second.rc"), "0\n") << ReadText(root + "/second.out");
  std::multiset<std::string> second;
  ASSERT_TRUE(ReadSubjects(root + "/second/2.500.17.0.PKT", &second));
  EXPECT_EQ(second, all);
  EXPECT_EQ(cleared, all);
}

TEST_F(ExchangeToolTest, ADestinationStillBusyMakesTheExportFail) {
  folder_.Settings().AddString(OUTBOUND_STYLE, OUTBOUND_STYLE_BINKLEY);
  ASSERT_TRUE(folder_.SaveSettings());
  MakeArea("ECHO", kBoss);
  const std::string id = AddFlagged("ECHO", "Waits");
  const std::string flag = folder_.Outbound() + "/01f40011.bsy";
  // binkd, alive, in the middle of a session with the node.
  std::ofstream(flag) << getpid() << "\n";
  ProgramFolder::Result run = folder_.Run({"export"});
  EXPECT_EQ(run.exitStatus, 1) << "cron and scripts see that mail stayed";
  EXPECT_NE(run.output.find("1 messages not exported: another program is busy with their "
                            "destination."),
            std::string::npos)
      << run.output;
  EXPECT_EQ(FlagsOf("ECHO", id), MSGF_EXPORT);
  fs::remove(flag);
  run = folder_.Run({"export"});
  EXPECT_EQ(run.exitStatus, 0) << run.output;
  EXPECT_EQ(FlagsOf("ECHO", id), 0);
}

struct UnusableIndexCase {
  const char* label;
  std::function<void(const std::string& index)> plant;
};

TEST_F(ExchangeToolTest, AnUnusableIndexSaysWhatToDoAndReindexReplacesIt) {
  MakeArea("ECHO", kBoss);
  const std::string index = folder_.Areas() + "/.mobek-index";
  const std::vector<UnusableIndexCase> cases = {
      {"a FIFO", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }},
      {"a link", [](const std::string& path) { fs::create_symlink("/dev/null", path); }},
      {"an empty folder", [](const std::string& path) { fs::create_directory(path); }},
  };
  for (const UnusableIndexCase& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string id = AddFlagged("ECHO", c.label);
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(index + suffix);
    c.plant(index);
    ProgramFolder::Result run = folder_.Run({"export"});
    EXPECT_EQ(run.exitStatus, 1) << run.output;
    EXPECT_NE(run.output.find("The messages waiting for export cannot be looked up"),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("choose \"Rebuild index\" in the File menu of the setup tool"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(FlagsOf("ECHO", id), MSGF_EXPORT);

    run = folder_.Run({"reindex"});
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    EXPECT_NE(run.output.find("Index made: 1 messages wait for export."), std::string::npos)
        << run.output;
    EXPECT_EQ(run.output.find("looked at"), std::string::npos) << "progress only on a terminal";
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(index)));
    run = folder_.Run({"export"});
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    EXPECT_EQ(FlagsOf("ECHO", id), 0);
  }
  // A folder with something in it is the user's: it is not taken away.
  for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(index + suffix);
  ASSERT_TRUE(fs::create_directories(index + "/keep"));
  const ProgramFolder::Result run = folder_.Run({"reindex"});
  EXPECT_EQ(run.exitStatus, 1) << run.output;
  EXPECT_NE(run.output.find("The index cannot be made (Is a directory)."), std::string::npos)
      << run.output;
  EXPECT_TRUE(fs::exists(index + "/keep"));
}

TEST_F(ExchangeToolTest, AFileThatCannotBeReadForOneRunLeavesWithTheNext) {
  MakeArea("ECHO", kBoss);
  const std::string id = AddFlagged("ECHO", "Unreadable for a while");
  const std::string sent = AddFlagged("ECHO", "Readable");
  const std::string file = folder_.Areas() + "/ECHO/" + id;
  // Permissions bind everybody but the superuser: as one, the runs go as nobody, who owns the
  // folder then.
  std::vector<std::string> asOwner;
  if (geteuid() == 0) {
    ASSERT_EQ(RunProgram({"chown", "-R", "65534:65534", folder_.Root()}, "/", "/dev/null"), 0);
    asOwner = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  }
  ASSERT_EQ(chmod(file.c_str(), 0), 0);
  ProgramFolder::Result run = folder_.RunProgram("mobek-exchange", {"export"}, 60, asOwner);
  EXPECT_EQ(run.exitStatus, 1) << run.output;
  EXPECT_NE(run.output.find("Exported 1 messages.\n1 messages could not be exported and wait for "
                            "the next export.\n\"ECHO/" +
                            id + "\" cannot be read (Permission denied); it keeps its flag."),
            std::string::npos)
      << run.output;
  EXPECT_EQ(FlagsOf("ECHO", sent), 0);

  ASSERT_EQ(chmod(file.c_str(), 0644), 0);
  run = folder_.RunProgram("mobek-exchange", {"export"}, 60, asOwner);
  EXPECT_EQ(run.exitStatus, 0) << run.output;
  EXPECT_NE(run.output.find("Export msg to 'All' about 'Unreadable for a while'"),
            std::string::npos)
      << run.output;
  EXPECT_EQ(FlagsOf("ECHO", id), 0);
}

// The import on a full disk: a small file system of our own, in a mount namespace of the test's
// own (as above), holds the mail directory or the inbound directory; a filler takes its room.
// What the first run cannot store stays in the inbound, and the run after the filler went
// imports it.
class FullDiskImportTest : public ExchangeToolTest {
 protected:
  // Runs `mounted` (the shell lines that mount and fill) and two imports around the filler's
  // removal; false (and a skip) where no such namespace or file system can be had.
  bool RunTwice(const std::string& mounted, const std::string& filler) {
    if (RunProgram({"unshare", "-rm", "true"}, "/", "/dev/null") != 0) return false;
    const std::string script =
        mounted + "setfattr -n user.probe -v 1 \"$1/" + filler +
        "\" || exit 91\n"
        "export HOME=\"$1/home\" XDG_DATA_HOME=\"$1/home/data\"\n"
        "\"$1/mobek-exchange\" import > \"$1/first.out\" 2>&1; echo $? > \"$1/first.rc\"\n"
        "ls -A \"$1/Inbound\" > \"$1/first.left\"\n"
        "rm \"$1/" +
        filler +
        "\"\n"
        "\"$1/mobek-exchange\" import > \"$1/second.out\" 2>&1; echo $? > \"$1/second.rc\"\n"
        "ls -A \"$1/Inbound\" > \"$1/second.left\"\n"
        "ls -A \"$1/Areas/ECHO\" | wc -l > \"$1/stored\"\n";
    const std::string root = folder_.Root();
    const int status = RunProgram(
        {"timeout", "-s", "KILL", "120", "unshare", "-rm", "sh", "-c", script, "sh", root}, root,
        root + "/namespace.out");
    if (status == 91) return false;  // no extended attributes on that file system here
    EXPECT_EQ(status, 0) << ReadText(root + "/namespace.out");
    return true;
  }
  std::string Out(const char* name) { return ReadText(folder_.Root() + "/" + name); }
};

std::string ManyMessages(int count, int firstSerial) {
  PacketBuilder builder;
  builder.Header(kBoss, kPoint);
  for (int i = 0; i < count; ++i) {
    FixtureMessage message;
    message.from = kBoss;
    message.to = kPoint;
    message.text = EchoText("ECHO", "2:500/17.0 " + std::to_string(firstSerial + i),
                            std::string(3000, 'x') + "\r");
    builder.Message(message);
  }
  return builder.Terminator().Bytes();
}

TEST_F(FullDiskImportTest, APacketWaitsInTheInboundUntilThereIsRoom) {
  ASSERT_TRUE(PacketBuilder().Raw(ManyMessages(60, 1)).WriteTo(folder_.Inbound() + "/0001.pkt"));
  // 512 KiB with 400 KiB taken: room for a few dozen messages of a page or two.
  if (!RunTwice("mount -t tmpfs -o size=512k tmpfs \"$1/Areas\" || exit 90\n"
                "dd if=/dev/zero of=\"$1/Areas/filler\" bs=1024 count=400 2>/dev/null\n",
                "Areas/filler")) {
    GTEST_SKIP() << "no mount namespace or no attributes on tmpfs here";
  }
  const std::string first = Out("first.out");
  EXPECT_EQ(Out("first.rc"), "1\n") << first;
  EXPECT_NE(first.find("Error importing '0001.pkt': the disk is full (MSGID '"), std::string::npos)
      << first;
  EXPECT_NE(first.find("it stays in the inbound for the next run."), std::string::npos) << first;
  EXPECT_NE(
      first.find("The disk is full: what is not imported stays in the inbound for the next run."),
      std::string::npos)
      << first;
  EXPECT_NE(first.find("0 Bad files detected and renamed."), std::string::npos) << first;
  EXPECT_EQ(Out("first.left"), "0001.pkt\n");

  const std::string second = Out("second.out");
  EXPECT_EQ(Out("second.rc"), "0\n") << second;
  EXPECT_EQ(Out("second.left"), "");
  EXPECT_EQ(Out("stored"), "60\n") << second;
}

TEST_F(FullDiskImportTest, ABundleWithoutRoomToUnpackWaitsToo) {
  if (std::system("command -v lha > /dev/null 2>&1") != 0) GTEST_SKIP() << "no lha";
  // Stored, not packed: unpacking it needs as much room as it takes.
  const std::string bundle = MakeLhaArchive({{"0000A001.PKT", ManyMessages(20, 100)}});
  ASSERT_TRUE(PacketBuilder().Raw(bundle).WriteTo(folder_.Root() + "/bundle"));
  if (!RunTwice("mount -t tmpfs -o size=256k tmpfs \"$1/Inbound\" || exit 90\n"
                "cp \"$1/bundle\" \"$1/Inbound/00FA1234.MO0\"\n"
                "dd if=/dev/zero of=\"$1/Inbound/filler\" bs=1024 count=170 2>/dev/null\n",
                "Inbound/filler")) {
    GTEST_SKIP() << "no mount namespace or no attributes on tmpfs here";
  }
  const std::string first = Out("first.out");
  EXPECT_EQ(Out("first.rc"), "1\n") << first;
  EXPECT_NE(first.find("Error importing '00FA1234.MO0': the disk is full (there is no room to "
                       "unpack it); it stays in the inbound for the next run."),
            std::string::npos)
      << first;
  EXPECT_EQ(Out("first.left"), "00FA1234.MO0\nfiller\n");
  const std::string second = Out("second.out");
  EXPECT_EQ(Out("second.rc"), "0\n") << second;
  EXPECT_EQ(Out("second.left"), "");
  EXPECT_EQ(Out("stored"), "20\n") << second;
}

struct UsageCase {
  const char* label;
  std::vector<std::string> args;
  bool removeSettings;
};

TEST_F(ExchangeToolTest, AWrongCommandLineOrNoSettingsIsRefused) {
  const UsageCase cases[] = {
      {"no command", {}, false},
      {"unknown command", {"toss"}, false},
      {"two commands", {"import", "export"}, false},
      {"no settings file", {"export"}, true},
  };
  for (const UsageCase& c : cases) {
    SCOPED_TRACE(c.label);
    if (c.removeSettings) fs::remove(folder_.Root() + "/Mobek Settings");
    const ProgramFolder::Result run = folder_.Run(c.args);
    EXPECT_EQ(run.exitStatus, 2) << run.output;
    EXPECT_TRUE(run.output.find("usage: mobek-exchange import|export") != std::string::npos ||
                run.output.find("No settings file") != std::string::npos)
        << run.output;
  }
}

}  // namespace
