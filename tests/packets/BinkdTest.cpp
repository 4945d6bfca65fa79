// The whole road through real mailers on loopback: our exporter writes the Binkley-style
// outbound, the point's binkd sends it to the node's binkd, whose inbound crashmail tosses; a
// packet the node holds for the point comes back in the same session, lands in our inbound and
// our importer stores it. Every program runs in a sandbox below a fresh directory, bounded in
// time, and the node's server is stopped when the test ends.

#include <gtest/gtest.h>

#include <filesystem>

#include "BinkdPair.h"
#include "ExportFixture.h"
#include "crashmail_sandbox.h"
#include "store/Settings.h"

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

  // The node holds a packet for the point, written by crashwrite where binkd looks for it.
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

  ASSERT_EQ(sandbox_.Toss(), 0) << Logs();
  const std::string log = sandbox_.Log();
  EXPECT_NE(log.find("Bad messages:      0"), std::string::npos) << log;
  EXPECT_NE(log.find("Duplicate messages:      0"), std::string::npos) << log;
  EXPECT_TRUE(sandbox_.ReadArea("BAD").empty()) << log;
  const std::vector<MsgFile> tossed = sandbox_.ReadArea("LATIN_ECHO");
  ASSERT_EQ(tossed.size(), 2u) << Logs();
  EXPECT_EQ(tossed[0].subject,
            "Gr\xFC\xDF"
            "e \xFC"
            "ber binkd");
  EXPECT_NE(tossed[1].text.find("Zweite Nachricht\r"), std::string::npos);

  RunImporter();
  EXPECT_EQ(alerter_.Texts().back(),
            "Imported 1 messages.\nDeleted 0 duplicate messages.\n0 Bad files detected and "
            "renamed.");
  // The two we wrote and the reply that came in.
  const std::vector<std::string> stored = List(AreaPath("LATIN_ECHO"));
  ASSERT_EQ(stored.size(), 3u);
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

}  // namespace
