// The whole road through real mailers on loopback: our exporter writes the Binkley-style
// outbound, the point's binkd sends it to the node's binkd, whose inbound crashmail tosses; a
// packet the node holds for the point comes back in the same session, lands in our inbound and
// our importer stores it. Every program runs in a sandbox below a fresh directory, bounded in
// time, and the node's server is stopped when the test ends.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "BinkdPair.h"
#include "ExportFixture.h"
#include "ProgramFolder.h"
#include "crashmail_sandbox.h"
#include "store/Settings.h"
#include "store/ZoneOutbounds.h"

namespace fs = std::filesystem;

namespace {

class BinkdTest : public ExportTest {
 protected:
  void SetUp() override {
    if (!CrashmailInstalled()) GTEST_SKIP() << "crashmail is not installed";
    if (!BinkdInstalled()) GTEST_SKIP() << "binkd is not installed";
    ExportTest::SetUp();
    ASSERT_TRUE(sandbox_.Configure({"LATIN_ECHO"}, "secret"));
    settings_.AddString(OUTBOUND_STYLE, OUTBOUND_STYLE_BINKLEY);
    settings_.AddString("Password", "secret");
    nodeDir_ = sandbox_.Root() + "/binkd";
    pointDir_ = root_ + "/binkd";
    for (const std::string& dir :
         {nodeDir_, nodeDir_ + "/tmp", nodeDir_ + "/outbound", pointDir_, pointDir_ + "/tmp"})
      ASSERT_TRUE(fs::create_directories(dir));
    port_ = FreePort();
    ASSERT_GT(port_, 0);
    ASSERT_TRUE(WriteText(
        nodeDir_ + "/binkd.cfg",
        BinkdCommonConfig(nodeDir_ + "/outbound", "2:500/17", sandbox_.Inbound(), nodeDir_) +
            "iport " + std::to_string(port_) + "\nbindaddr 127.0.0.1\n" + "pid-file " + nodeDir_ +
            "/binkd.pid\n" + "node 2:500/17.3@fidonet - sessionword\n"));
    ASSERT_TRUE(WriteText(pointDir_ + "/binkd.cfg",
                          BinkdCommonConfig(outbound_, "2:500/17.3", inbound_, pointDir_) +
                              "node 2:500/17@fidonet 127.0.0.1:" + std::to_string(port_) +
                              " sessionword\n"));
  }

  std::string Logs() const {
    std::string logs;
    for (const std::string& file :
         {nodeDir_ + "/binkd.log", pointDir_ + "/binkd.log", root_ + "/binkd.out"}) {
      logs += "--- " + file + "\n" + ReadFile(file);
    }
    return logs + sandbox_.Log();
  }

  // The node holds a packet for the point, written by crashwrite where binkd looks for it.
  void HoldReplyForPoint() {
    const std::string text = sandbox_.Root() + "/reply.txt";
    ASSERT_TRUE(WriteText(text, "Antwort vom Boss\n"));
    ASSERT_EQ(sandbox_.Crashwrite({"FROMNAME", "Boss Node", "FROMADDR", "2:500/17.0", "TONAME",
                                   "J\xF6rg Point", "SUBJECT",
                                   "Re: Gr\xFC\xDF"
                                   "e",
                                   "AREA", "LATIN_ECHO", "ORIGIN", "The node", "PKTFROMADDR",
                                   "2:500/17.0", "PKTTOADDR", "2:500/17.3", "TEXT", text}),
              0)
        << sandbox_.Log();
    const std::vector<std::string> held = sandbox_.WrittenPackets();
    ASSERT_EQ(held.size(), 1u);
    ASSERT_TRUE(fs::create_directory(nodeDir_ + "/outbound/01f40011.pnt"));
    fs::rename(held[0], nodeDir_ + "/outbound/01f40011.pnt/00000003.out");
  }

  // One poll of the node by the point's binkd, the node's server running meanwhile: what we
  // hold goes out and what the node holds for us comes in.
  void PollTheNode() {
    {
      BinkdServer node;
      ASSERT_TRUE(node.Start(nodeDir_ + "/binkd.cfg", nodeDir_ + "/binkd.out"));
      ASSERT_TRUE(WaitForListener(port_, 20)) << Logs();
      const int polled =
          PollNode(pointDir_ + "/binkd.cfg", "2:500/17", pointDir_, root_ + "/binkd.out");
      ASSERT_EQ(polled, 0) << Logs();
    }
    // Sent and removed from our outbound; the node's packet for us has left its outbound.
    EXPECT_FALSE(fs::exists(OutboundPath("01f40011.out"))) << Logs();
    EXPECT_FALSE(fs::exists(nodeDir_ + "/outbound/01f40011.pnt/00000003.out")) << Logs();
  }

  // What crashmail tossed into LATIN_ECHO of what the node received.
  std::vector<MsgFile> TossAtTheNode() {
    EXPECT_EQ(sandbox_.Toss(), 0) << Logs();
    return sandbox_.ReadArea("LATIN_ECHO");
  }

  // The node's reply came into our inbound and our importer stored it beside our messages.
  void ExpectReplyImported(size_t storedInArea) {
    RunImporter();
    EXPECT_EQ(alerter_.Texts().back(),
              "Imported 1 messages.\nDeleted 0 duplicate messages.\n0 Bad files detected and "
              "renamed.");
    const std::vector<std::string> stored = List(AreaPath("LATIN_ECHO"));
    ASSERT_EQ(stored.size(), storedInArea);
    bool replyFound = false;
    for (const std::string& name : stored) {
      FidoMessage message;
      ASSERT_EQ(message.Load("LATIN_ECHO", name.c_str()), B_OK);
      if (std::string(message.subject) == "Re: Grüße") {
        replyFound = true;
        EXPECT_EQ(std::string(message.from), "Boss Node");
        EXPECT_NE(std::string(message.body).find("Antwort vom Boss"), std::string::npos);
      }
    }
    EXPECT_TRUE(replyFound);
  }

  CrashmailSandbox sandbox_;
  std::string nodeDir_, pointDir_;
  int port_ = -1;
};

TEST_F(BinkdTest, MailGoesBothWaysThroughTwoBinkdOnLoopback) {
  const FidoAddr point = Addr(CrashmailSandbox::kPointAddr);
  const FidoAddr boss = Addr(CrashmailSandbox::kBossAddr);
  MakeArea("LATIN_ECHO", point, boss, "LATIN-1");
  Outgoing first;
  first.area = "LATIN_ECHO";
  first.msgId = "2:500\\17.3 00000011";
  first.from = "Jörg Point";
  first.subject = "Grüße über binkd";
  first.body = "Erste Nachricht";
  Add(first);
  Outgoing second = first;
  second.msgId = "2:500\\17.3 00000012";
  second.subject = "Second";
  second.body = "Zweite Nachricht";
  Add(second);
  RunExporter();
  ASSERT_EQ(alerter_.Texts(), std::vector<std::string>{"Exported 2 messages."});
  ASSERT_TRUE(fs::exists(OutboundPath("01f40011.out")));

  HoldReplyForPoint();
  PollTheNode();
  const std::vector<MsgFile> tossed = TossAtTheNode();
  ASSERT_EQ(tossed.size(), 2u) << Logs();
  EXPECT_TRUE(sandbox_.ReadArea("BAD").empty()) << sandbox_.Log();
  EXPECT_EQ(tossed[0].subject,
            "Gr\xFC\xDF"
            "e \xFC"
            "ber binkd");
  EXPECT_NE(tossed[1].text.find("Zweite Nachricht\r"), std::string::npos);
  ExpectReplyImported(3);
}

TEST_F(BinkdTest, AfterAnExporterCrashTheNextPollStillDeliversBothWays) {
  MakeArea("LATIN_ECHO", Addr(CrashmailSandbox::kPointAddr), Addr(CrashmailSandbox::kBossAddr),
           "LATIN-1");
  for (int i = 0; i < 3; ++i) {
    Outgoing o;
    o.area = "LATIN_ECHO";
    o.subject = "Before the crash " + std::to_string(i);
    o.body = std::string(i == 1 ? 20000 : 300, 'a' + i);
    Add(o);
  }
  // An export of the command line killed in the middle of the second message: a torn packet
  // and the busy flag of a process that is gone, which would keep binkd from calling the node.
  BMessage settings = settings_;
  settings.AddString(AREADIR, mailPath_.c_str());
  ASSERT_EQ(SaveSettings(root_.c_str(), settings), B_OK);
  fs::copy_file(EXPORT_KILL_CHILD, root_ + "/export_kill_child");
  const ProgramResult crashed =
      RunFolderProgram(root_, "export_kill_child", {"inside", "2", std::to_string(SIGKILL)});
  ASSERT_EQ(crashed.signal, SIGKILL) << crashed.output;
  ASSERT_TRUE(fs::exists(OutboundPath("01f40011.bsy")));

  // The next export takes the stale flag over and appends only behind the last whole message.
  const std::string output = RunExporter();
  EXPECT_NE(output.find("Took over the busy flag"), std::string::npos) << output;
  EXPECT_EQ(alerter_.Texts().back(), "Exported 3 messages.");
  EXPECT_FALSE(fs::exists(OutboundPath("01f40011.bsy")));

  HoldReplyForPoint();
  PollTheNode();
  std::set<std::string> subjects;
  for (const MsgFile& message : TossAtTheNode()) subjects.insert(message.subject);
  EXPECT_EQ(subjects, (std::set<std::string>{"Before the crash 0", "Before the crash 1",
                                             "Before the crash 2"}))
      << Logs();
  // The first message was in the packet before the crash: it goes out once all the same.
  EXPECT_TRUE(sandbox_.ReadArea("BAD").empty()) << sandbox_.Log();
  ExpectReplyImported(4);
}

// ---- a second network ----

// A point of two networks: FidoNet (2:500/17.3), whose zone is the mailer's home zone, and a
// second network (21:1/100.7) whose node 21:1/100 listens on loopback. The packet of an area
// of that network goes where binkd looks for zone 21: the outbound shared with FidoNet (a
// "domain" line of the same folder and home zone), which keeps zone 21 in "<outbound>.015", or
// an outbound of the network's own, given to the setup as that zone's; binkd brings it to the
// node of zone 21.
class SecondNetworkTest : public ExportTest {
 protected:
  void SetUp() override {
    if (!BinkdInstalled()) GTEST_SKIP() << "binkd is not installed";
    ExportTest::SetUp();
    settings_.AddString(OUTBOUND_STYLE, OUTBOUND_STYLE_BINKLEY);
    settings_.AddString(DEFAULT_YOURFIDO, "2:500/17.3");
    MakeArea("OTHER.ECHO", Addr("21:1/100.7"), Addr("21:1/100.0"));
  }
};

TEST_F(SecondNetworkTest, APacketOfTheSecondNetworkReachesItsNodeThroughBinkd) {
  struct NetworkCase {
    const char* label;
    bool ownOutbound;  // the network has an outbound of its own, given per zone
  };
  for (const NetworkCase& c : {NetworkCase{"outbound shared with FidoNet", false},
                               NetworkCase{"an outbound of its own", true}}) {
    SCOPED_TRACE(c.label);
    const std::string run = root_ + (c.ownOutbound ? "/own" : "/shared");
    const std::string nodeDir = run + "/node", pointDir = run + "/point";
    const std::string otherOutbound = run + "/othernet";
    for (const std::string& dir : {nodeDir, nodeDir + "/in", nodeDir + "/tmp", nodeDir + "/out",
                                   pointDir, pointDir + "/tmp"})
      ASSERT_TRUE(fs::create_directories(dir));
    BMessage settings = settings_;
    if (c.ownOutbound) settings.AddString(ZONE_OUTBOUND, "21 " + otherOutbound);
    Outgoing o;
    o.area = "OTHER.ECHO";
    o.fromAddr = Addr("21:1/100.7");
    o.toAddr = Addr("21:1/100.0");
    o.subject = std::string("Second network: ") + c.label;
    Add(o);
    const BMessage kept = settings_;
    settings_ = settings;
    RunExporter();
    settings_ = kept;
    ASSERT_EQ(alerter_.Texts().back(), "Exported 1 messages.");
    // Nothing for the FidoNet node of the same net and node numbers.
    EXPECT_FALSE(fs::exists(OutboundPath("00010064.out")));

    const int port = FreePort();
    ASSERT_GT(port, 0);
    const std::string common =
        "sysname \"Test\"\nsysop \"Test\"\nlocation \"Loopback\"\n"
        "nodeinfo 115200,TCP,BINKP\nconlog 0\nloglevel 4\n";
    ASSERT_TRUE(WriteText(nodeDir + "/binkd.cfg",
                          common + "domain othernet " + nodeDir + "/out 21\n" +
                              "address 21:1/100@othernet\ninbound " + nodeDir +
                              "/in\ninbound-nonsecure " + nodeDir + "/in\ntemp-inbound " + nodeDir +
                              "/tmp\nlog " + nodeDir + "/binkd.log\niport " + std::to_string(port) +
                              "\nbindaddr 127.0.0.1\npid-file " + nodeDir +
                              "/binkd.pid\nnode 21:1/100.7@othernet - sessionword\n"));
    const std::string otherDomain = c.ownOutbound ? "domain othernet " + otherOutbound + " 21\n"
                                                  : "domain othernet " + outbound_ + " 2\n";
    ASSERT_TRUE(WriteText(pointDir + "/binkd.cfg",
                          common + "domain fidonet " + outbound_ + " 2\n" + otherDomain +
                              "address 2:500/17.3@fidonet 21:1/100.7@othernet\ninbound " +
                              inbound_ + "\ninbound-nonsecure " + inbound_ + "\ntemp-inbound " +
                              pointDir + "/tmp\nlog " + pointDir + "/binkd.log\n" +
                              "node 21:1/100@othernet 127.0.0.1:" + std::to_string(port) +
                              " sessionword\n"));
    auto logs = [&] {
      return ReadFile(nodeDir + "/binkd.log") + ReadFile(pointDir + "/binkd.log") +
             ReadFile(run + "/binkd.out");
    };
    {
      BinkdServer node;
      ASSERT_TRUE(node.Start(nodeDir + "/binkd.cfg", run + "/binkd.out"));
      ASSERT_TRUE(WaitForListener(port, 20)) << logs();
      ASSERT_EQ(RunProgram({"timeout", "-s", "KILL", "60", "binkd", "-p", "-P", "21:1/100@othernet",
                            pointDir + "/binkd.cfg"},
                           pointDir, run + "/binkd.out"),
                0)
          << logs();
    }
    std::vector<std::string> received;
    for (const auto& entry : fs::directory_iterator(nodeDir + "/in"))
      received.push_back(entry.path().string());
    ASSERT_EQ(received.size(), 1u) << logs();
    std::vector<std::string> subjects;
    ASSERT_TRUE(ForEachPacketMessage(received[0], [&](const PackedMessage& m) {
      subjects.emplace_back(m.subject);
    })) << logs();
    EXPECT_EQ(subjects, std::vector<std::string>{o.subject});
    const std::string bytes = ReadFile(received[0]);
    PacketHeader header;
    ASSERT_EQ(header.Read(ByteReader(bytes.data(), bytes.size())), B_OK);
    EXPECT_EQ(header.Destination(), Addr("21:1/100.0"));
    EXPECT_EQ(header.Origin(), Addr("21:1/100.7"));
  }
}

}  // namespace
