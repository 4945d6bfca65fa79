// The Binkley-style outbound that binkd reads as it is: ".out" packets per node and point,
// other zones in their own directory, attaches in the ".flo", and the ".bsy" flags a mailer
// holds honoured, while a stale one (its owner gone, or untouched too long) is taken over.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "ExportFixture.h"
#include "storage/Node.h"
#include "store/LocalAttach.h"
#include "store/Settings.h"

namespace fs = std::filesystem;

namespace {

const FidoAddr kPoint = Addr("2:500/17.3");

class BinkleyOutboundTest : public ExportTest {
 protected:
  void SetUp() override {
    ExportTest::SetUp();
    settings_.AddString(OUTBOUND_STYLE, OUTBOUND_STYLE_BINKLEY);
  }

  std::string SendTo(const std::string& area, const FidoAddr& destination) {
    if (!fs::exists(AreaPath(area))) MakeArea(area, kPoint, destination);
    Outgoing o;
    o.area = area;
    o.subject = area;
    return Add(o);
  }
};

struct PlaceCase {
  const char* label;
  const char* destination;
  std::string packet;  // relative to the outbound directory's parent
};

TEST_F(BinkleyOutboundTest, EachDestinationHasItsPlace) {
  const PlaceCase cases[] = {
      {"node of the own zone", "2:500/17.0", "Outbound/01f40011.out"},
      {"point", "2:500/17.5", "Outbound/01f40011.pnt/00000005.out"},
      {"node of another zone", "1:234/56.0", "Outbound.001/00ea0038.out"},
      {"point of another zone", "3:1/2.300", "Outbound.003/00010002.pnt/0000012c.out"},
  };
  int n = 0;
  for (const PlaceCase& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string area = "AREA" + std::to_string(++n);
    const std::string id = SendTo(area, Addr(c.destination));
    RunExporter();
    ASSERT_TRUE(fs::exists(Path(c.packet))) << c.packet;
    const std::string bytes = ReadFile(Path(c.packet));
    ASSERT_TRUE(WriteFile(OutboundPath("read.pkt"), bytes));
    const ReadBack back = Read("read.pkt");
    fs::remove(OutboundPath("read.pkt"));
    EXPECT_EQ(back.header.Destination(), Addr(c.destination));
    EXPECT_EQ(back.subjects, std::vector<std::string>{area});
    EXPECT_TRUE(back.terminated);
    EXPECT_EQ(FlagsOf(area, id), 0);
    fs::remove(Path(c.packet));
  }
  // The mailer sends ".out" files by themselves: no flow file and no flag stays behind.
  for (const auto& entry : fs::recursive_directory_iterator(root_)) {
    const std::string ext = entry.path().extension().string();
    EXPECT_NE(ext, ".flo") << entry.path();
    EXPECT_NE(ext, ".bsy") << entry.path();
    EXPECT_NE(ext, ".PKT") << entry.path();
  }
}

TEST_F(BinkleyOutboundTest, APacketIsAppendedToAndAttachesGoIntoTheFlowFile) {
  const std::string file = Path("report.zip");
  ASSERT_TRUE(WriteFile(file, "zip"));
  SendTo("ECHO", Addr("2:500/17.0"));
  RunExporter();
  MakeArea("NET_2_500_17_3", kPoint, Addr("2:500/17.0"));
  Outgoing attach;
  attach.area = "NET_2_500_17_3";
  attach.subject = file;
  attach.flags = MSGF_EXPORT | MSGF_ATTACH;
  const std::string id = Add(attach);
  BNode node((AreaPath(attach.area) + "/" + id).c_str());
  ASSERT_EQ(WriteLocalAttach(&node, file.c_str()), B_OK);
  RunExporter();
  const ReadBack back = Read("01f40011.out");
  // The mailer sends the file the flow file lists; the subject names it, not where it lies.
  EXPECT_EQ(back.subjects, (std::vector<std::string>{"ECHO", "report.zip"}));
  EXPECT_TRUE(back.terminated);
  EXPECT_EQ(FlowLines("01f40011.flo"), std::vector<std::string>{file});
}

// The id of a process that has ended.
int DeadProcessId() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  int status = 0;
  waitpid(child, &status, 0);
  return child;
}

// The id of a process that has ended but is not reaped yet (a zombie, as a killed exporter is
// until its parent waits for it); the caller reaps it.
pid_t ZombieProcessId() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  siginfo_t info{};
  waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT);
  return child;
}

struct BusyCase {
  const char* label;
  std::string owner;  // what the flag holds
  int hoursOld;
  bool takenOver;
};

TEST_F(BinkleyOutboundTest, ABusyFlagIsRespectedWhileItsOwnerLivesAndTakenOverWhenStale) {
  const std::string live = std::to_string(getppid()) + "\n";  // whoever started the test
  const pid_t zombie = ZombieProcessId();
  const std::vector<BusyCase> cases = {
      {"a live owner", live, 0, false},
      {"an owner that is gone", std::to_string(DeadProcessId()) + "\n", 0, true},
      {"an owner killed and not yet reaped", std::to_string(zombie) + "\n", 0, true},
      {"a live owner, untouched for longer than binkd allows", live, 13, true},
      {"no owner written", "", 0, false},
      {"no owner written, untouched for long", "", 13, true},
  };
  for (const BusyCase& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove_all(outbound_);
    fs::create_directory(outbound_);
    const std::string held =
        SendTo(std::string("HELD") + std::to_string(&c - cases.data()), Addr("2:500/17.0"));
    const std::string free = SendTo("FREE", Addr("2:500/18.0"));
    const std::string flag = OutboundPath("01f40011.bsy");
    ASSERT_TRUE(WriteFile(flag, c.owner));
    const auto touched = fs::file_time_type::clock::now() - std::chrono::hours(c.hoursOld);
    fs::last_write_time(flag, touched);
    const std::string output = RunExporter();
    const std::string area = std::string("HELD") + std::to_string(&c - cases.data());
    if (c.takenOver) {
      EXPECT_EQ(alerter_.Texts().back(), "Exported 2 messages.");
      EXPECT_NE(output.find("Took over the busy flag \"" + flag + "\" of 2:500/17.0: "),
                std::string::npos)
          << output;
      EXPECT_EQ(Read("01f40011.out").subjects, std::vector<std::string>{area});
      EXPECT_FALSE(fs::exists(flag)) << "ours, and let go when done";
      EXPECT_EQ(FlagsOf(area, held), 0);
      continue;
    }
    EXPECT_EQ(alerter_.Texts().back(),
              "Exported 1 messages.\n1 messages not exported: another program is busy with their "
              "destination.");
    EXPECT_NE(output.find("Destination 2:500/17.0 is busy"), std::string::npos) << output;
    EXPECT_FALSE(fs::exists(OutboundPath("01f40011.out")));
    EXPECT_EQ(ReadFile(flag), c.owner);
    EXPECT_EQ(FlagsOf(area, held), MSGF_EXPORT);
    EXPECT_EQ(FlagsOf("FREE", free), 0);
    EXPECT_FALSE(fs::exists(OutboundPath("01f40012.bsy")));

    // Once the mailer is done with it, the next export sends it.
    fs::remove(flag);
    RunExporter();
    EXPECT_EQ(Read("01f40011.out").subjects, std::vector<std::string>{area});
    EXPECT_EQ(FlagsOf(area, held), 0);
  }
  int status = 0;
  waitpid(zombie, &status, 0);
}

TEST_F(BinkleyOutboundTest, WithoutTheSettingTheLayoutStaysFlat) {
  for (const char* style : {"", "Flat", "binkley"}) {
    SCOPED_TRACE(style);
    fs::remove_all(outbound_);
    fs::create_directory(outbound_);
    settings_.RemoveName(OUTBOUND_STYLE);
    if (style[0] != '\0') settings_.AddString(OUTBOUND_STYLE, style);
    const std::string area = std::string("A") + style;
    SendTo(area, Addr("2:500/17.0"));
    RunExporter();
    EXPECT_EQ(List(outbound_), (std::vector<std::string>{"2.500.17.0.FLO", "2.500.17.0.PKT"}));
  }
}

}  // namespace
