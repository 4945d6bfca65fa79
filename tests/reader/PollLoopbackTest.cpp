// Poll from the reader against a real node: two binkd on loopback, the point's with the
// binkd.conf the setup tool writes. The mail written at the point leaves with the poll, the
// node's mail for the point comes in and is in its area with no other step; binkd's exec line
// finds the reader's import waiting and leaves the mail to it; a wrong password and a node that
// does not answer are told in words.

#include <filesystem>
#include <set>

#include "BinkdPair.h"
#include "ExchangeFixture.h"
#include "PollFixture.h"
#include "packets/Importer.h"
#include "packets/PackedMessage.h"
#include "packets/PacketReader.h"

namespace fs = std::filesystem;

namespace {

// The node's server on `port` of the loopback address, for the point 2:500/17.3 with
// `password`.
std::string NodeConfig(const std::string& dir, int port, const std::string& password) {
  return BinkdCommonConfig(dir + "/outbound", "2:500/17", dir + "/inbound", dir) + "iport " +
         std::to_string(port) + "\nbindaddr 127.0.0.1\npid-file " + dir + "/binkd.pid\n" +
         "node 2:500/17.3@fidonet - " + password + "\n";
}

class PollLoopbackTest : public PollTest {
 protected:
  void SetUp() override {
    if (!BinkdInstalled()) GTEST_SKIP() << "binkd is not installed";
    PollTest::SetUp();
    nodeDir_ = programs_->Path("node");
    for (const char* dir : {"", "/tmp", "/inbound", "/outbound/01f40011.pnt"})
      fs::create_directories(nodeDir_ + dir);
    port_ = FreePort();
    ASSERT_GT(port_, 0);
    // binkd's exec line runs the program folder's mobek-exchange after the session.
    fs::copy_file(MOBEK_EXCHANGE_PROGRAM, programs_->Path("mobek-exchange"));
    ConnectTo("127.0.0.1:" + std::to_string(port_));
  }

  // The point's settings and binkd.conf, as the setup tool saves them, with this host.
  void ConnectTo(const std::string& host) {
    settings_.RemoveName(NODE_HOST);
    settings_.AddString(NODE_HOST, host.c_str());
    WriteSettings(settings_);
    ASSERT_EQ(WriteBinkdConf(ConnectionFromSettings(settings_, programs_->Path()), false), B_OK);
  }

  bool StartNode(const std::string& password) {
    std::ofstream(nodeDir_ + "/binkd.cfg") << NodeConfig(nodeDir_, port_, password);
    return node_.Start(nodeDir_ + "/binkd.cfg", nodeDir_ + "/binkd.out") &&
           WaitForListener(port_, 20);
  }

  std::string Logs() const {
    return "--- node\n" + ReadFileBytes(nodeDir_ + "/binkd.log") + "--- point\n" +
           ReadFileBytes(programs_->Path("binkd/binkd.log")) + "--- mobek-exchange.log\n" +
           ReadFileBytes(programs_->Path("mobek-exchange.log"));
  }

  void Poll() {
    Command(MSG_POLL);
    ASSERT_TRUE(WaitForExchangeEnd(90000)) << Logs();
    ASSERT_NE(StatusWindow(), nullptr);
  }

  std::string nodeDir_;
  int port_ = -1;
  BinkdServer node_;
};

TEST_F(PollLoopbackTest, APollExchangesMailBothWaysAndTheNodesMailIsInItsArea) {
  // The node holds a packet for the point, where binkd looks for it.
  std::ofstream(nodeDir_ + "/outbound/01f40011.pnt/00000003.out", std::ios::binary)
      << PacketToPoint({EchoFromNode(kArea, "2:500/1 5f3a2b1c", "Hello from the node\r")});
  ASSERT_TRUE(StartNode("sessionword"));
  StartReader();
  // The point has written a message, flagged for export to its node.
  SaveMessage("Written at the point", kArea, MSGF_EXPORT);
  Poll();
  EXPECT_STREQ(StatusWindow()->ExportLine(), "Exported 1 messages.") << Logs();
  EXPECT_STREQ(StatusWindow()->SessionLine(), "Done: 1 file sent, 1 received.") << Logs();
  EXPECT_STREQ(StatusWindow()->ImportLine(),
               "Imported 1 messages, 0 duplicates deleted, 0 bad files.")
      << Logs();
  EXPECT_STREQ(StatusWindow()->Headline(),
               ("Poll of 2:500/17 (127.0.0.1:" + std::to_string(port_) + "): done").c_str());
  EXPECT_TRUE(driver_->Alerts().empty());

  // What the point wrote is in the node's inbound.
  std::set<std::string> subjects;
  for (const auto& file : fs::directory_iterator(nodeDir_ + "/inbound")) {
    EXPECT_TRUE(ForEachPacketMessage(file.path().string(), [&](const PackedMessage& message) {
      subjects.insert(std::string(message.subject));
    })) << file.path();
  }
  EXPECT_EQ(subjects, std::set<std::string>{"Written at the point"}) << Logs();
  EXPECT_FALSE(fs::exists(programs_->Path("Outbound/01f40011.out")));

  // The node's message is in the area; the inbound is empty again.
  bool found = false;
  for (const auto& file : fs::directory_iterator(programs_->Path("Areas") + "/" + kArea)) {
    found = found ||
            ReadFileBytes(file.path().string()).find("Hello from the node") != std::string::npos;
  }
  EXPECT_TRUE(found) << Logs();
  EXPECT_TRUE(fs::is_empty(programs_->Path("Inbound"))) << Logs();
  // binkd's exec line found the reader's import waiting, said so and left the mail to it.
  EXPECT_NE(ReadFileBytes(programs_->Path("mobek-exchange.log")).find(Importer::kBusyText),
            std::string::npos)
      << Logs();
}

TEST_F(PollLoopbackTest, AWrongPasswordAndANodeThatDoesNotAnswerAreToldInWords) {
  ASSERT_TRUE(StartNode("anotherword"));
  StartReader();
  Poll();
  EXPECT_STREQ(StatusWindow()->SessionLine(),
               "The node refused the session password: check \"Session password\" in Mobek "
               "Setup against the one your node gave you.")
      << Logs();
  EXPECT_NE(std::string(StatusWindow()->BinkdLine()).find("Bad password"), std::string::npos)
      << StatusWindow()->BinkdLine();

  ConnectTo("127.0.0.1:" + std::to_string(FreePort()));
  Poll();
  EXPECT_STREQ(StatusWindow()->SessionLine(),
               "The node does not answer: it may be down, or \"Node host\" in Mobek Setup is "
               "wrong.")
      << Logs();
  EXPECT_NE(std::string(StatusWindow()->BinkdLine()).find("Connection refused"), std::string::npos)
      << StatusWindow()->BinkdLine();
  EXPECT_TRUE(driver_->Alerts().empty());
}

}  // namespace
