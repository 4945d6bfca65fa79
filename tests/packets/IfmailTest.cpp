// Mail from Debian's Internet gateway (ifmail, of the ifgate package): one mail to two points'
// users becomes two netmails that carry one MSGID. Both are different messages and both stay.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "ExchangeFixture.h"
#include "crashmail_sandbox.h"
#include "msgwin/Compose.h"
#include "store/FidoArea.h"
#include "store/FidoMessage.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kIfmail = "/usr/lib/ifmail/ifmail";
constexpr const char* kIftoss = "/usr/lib/ifmail/iftoss";

// The value of a header field of a mail ("" when it has none).
std::string Header(const std::string& mail, const std::string& name) {
  std::istringstream lines(mail);
  for (std::string line; std::getline(lines, line) && !line.empty();) {
    if (line.compare(0, name.size() + 2, name + ": ") == 0) return line.substr(name.size() + 2);
  }
  return "";
}

// A gateway of its own in a fresh directory: 2:500/17 gates mail for its points. ifmail runs as
// its own user, so the directories it writes are open to everyone.
class IfmailGateway {
 public:
  IfmailGateway() : root_(MakeTempDir("mobek-ifmail")) {
    for (const char* dir : {"", "/outb", "/outb/01f40011.pnt", "/log"}) {
      fs::create_directories(root_ + dir);
      chmod((root_ + dir).c_str(), 0777);
    }
    std::ofstream(root_ + "/config")
        << "logfile " << root_ << "/log/iflog\n"
        << "debugfile " << root_ << "/log/ifdebug\n"
        << "verbose 0\naddress 2:500/17\nmyfqdn gate.example.org\n"
        << "outbound " << root_ << "/outb\ninbound " << root_ << "/inb\n"
        << "database " << root_ << "/ifdbm\nsequencer " << root_ << "/seq\n"
        << "msgidbm " << root_ << "/ifmsgids\nmaptabdir /usr/lib/ifmail/maptabs\n"
        << "defaultftnchar latin-1\ndefaultrfcchar iso-8859-1\n"
        << "sendmail " << root_ << "/sendmail\n";
    // What the gateway hands its mail program is kept, one file per mail.
    fs::create_directories(root_ + "/mail");
    std::ofstream(root_ + "/sendmail") << "#!/bin/sh\ncat > \"" << root_ << "/mail/$$.txt\"\n";
    chmod((root_ + "/sendmail").c_str(), 0755);
  }
  ~IfmailGateway() { RemoveTree(root_); }

  // Gates `mail` (RFC 822) to `recipients`, routed to the point 2:500/17.3; the exit status.
  int Gate(const std::string& mail, const std::vector<std::string>& recipients) {
    std::ofstream(root_ + "/mail.txt") << mail;
    std::vector<std::string> argv = {"sh",
                                     "-c",
                                     "exec \"$0\" \"$@\" < mail.txt",
                                     kIfmail,
                                     "-I" + root_ + "/config",
                                     "-rp3.f17.n500.z2.fidonet"};
    argv.insert(argv.end(), recipients.begin(), recipients.end());
    return RunProgram(argv, root_, root_ + "/ifmail.out");
  }
  // Gates the FidoNet `packet` to the Internet (iftoss; `force` takes a packet for another node
  // too); the mails it handed on, in the order they were written.
  std::vector<std::string> Toss(const std::string& packet, bool force) {
    std::ofstream(root_ + "/toss.pkt", std::ios::binary | std::ios::trunc) << packet;
    for (const auto& old : fs::directory_iterator(root_ + "/mail")) fs::remove(old.path());
    std::vector<std::string> argv = {"sh", "-c", "exec \"$0\" \"$@\" < toss.pkt", kIftoss,
                                     "-I" + root_ + "/config"};
    if (force) argv.push_back("-f");
    if (RunProgram(argv, root_, root_ + "/ifmail.out") != 0) return {};
    std::vector<std::string> mails;
    for (const auto& file : fs::directory_iterator(root_ + "/mail")) {
      std::ifstream in(file.path());
      std::stringstream text;
      text << in.rdbuf();
      mails.push_back(text.str());
    }
    return mails;
  }
  // The packet it wrote for the point.
  std::string PointPacket() const { return root_ + "/outb/01f40011.pnt/00000003.out"; }
  std::string Log() const {
    std::ifstream in(root_ + "/log/iflog");
    std::stringstream text;
    text << in.rdbuf() << std::ifstream(root_ + "/ifmail.out").rdbuf();
    return text.str();
  }

 private:
  std::string root_;
};

class IfmailTest : public ExchangeTest {
 protected:
  void SetUp() override {
    if (access(kIfmail, X_OK) != 0 || access(kIftoss, X_OK) != 0)
      GTEST_SKIP() << "ifmail (ifgate) is not installed";
    ExchangeTest::SetUp();
  }
};

TEST_F(IfmailTest, TwoRecipientsOfOneMailKeepTheirMessagesThoughTheyShareAMsgid) {
  IfmailGateway gateway;
  const std::string mail =
      "From: Alice Example <alice@example.org>\n"
      "To: Point One <Point_One@p3.f17.n500.z2.fidonet.org>, Point Two "
      "<Point_Two@p3.f17.n500.z2.fidonet.org>\n"
      "Subject: One mail, two readers\n"
      "Message-ID: <one.mail@example.org>\n"
      "Date: Fri, 05 Mar 1999 07:04:09 +0000\n"
      "\n"
      "Hello both of you.\n";
  ASSERT_EQ(gateway.Gate(mail, {"Point_One@p3.f17.n500.z2.fidonet.org",
                                "Point_Two@p3.f17.n500.z2.fidonet.org"}),
            0)
      << gateway.Log();
  ASSERT_TRUE(fs::exists(gateway.PointPacket())) << gateway.Log();
  const std::string packet = ReadFile(gateway.PointPacket());
  ASSERT_TRUE(WriteFile(InboundPath("00000003.pkt"), packet));
  const std::string output = RunImporter();
  EXPECT_EQ(alerter_.Texts().back(), ImportSummary(2, 0, 0)) << output;
  EXPECT_NE(output.find("Same MSGID, another message: Area NET_2_500_17_3"), std::string::npos)
      << output;

  std::vector<std::string> recipients;
  std::string msgId;
  for (const std::string& name : List(AreaPath("NET_2_500_17_3"))) {
    FidoMessage message;
    ASSERT_EQ(message.Load("NET_2_500_17_3", name.c_str()), B_OK);
    recipients.emplace_back(message.to);
    EXPECT_NE(std::strstr(message.body, "Hello both of you."), nullptr) << message.body;
    const char* kludge = std::strstr(message.body, "\x01MSGID: ");
    ASSERT_NE(kludge, nullptr);
    const std::string id(kludge, std::strcspn(kludge, "\n"));
    if (msgId.empty()) msgId = id;
    EXPECT_EQ(id, msgId) << "one MSGID for both";
  }
  std::sort(recipients.begin(), recipients.end());
  EXPECT_EQ(recipients, (std::vector<std::string>{"Point One", "Point Two"}));

  // The gateway's packet again: now both are duplicates.
  ASSERT_TRUE(WriteFile(InboundPath("00000003.pkt"), packet));
  RunImporter();
  EXPECT_EQ(alerter_.Texts().back(), ImportSummary(0, 2, 0));
}

// A mail whose Message-ID gives a MSGID longer than a file name may be (here 86 bytes): the
// point's answer names it whole, so the gateway puts the answer into the mail's thread.
TEST_F(IfmailTest, ALongGatedMessageIdIsAnsweredAndGatedBackIntoItsThread) {
  IfmailGateway gateway;
  const std::string mail =
      "From: Alice Example <alice@example.org>\n"
      "To: Point One <Point_One@p3.f17.n500.z2.fidonet.org>\n"
      "Subject: A long Message-ID\n"
      "Message-ID: <x1@a-rather-long-host-name.in.a-deeply-nested.subdomain.mail.example.org>\n"
      "Date: Fri, 05 Mar 1999 07:04:09 +0000\n"
      "\n"
      "Can you read this?\n";
  ASSERT_EQ(gateway.Gate(mail, {"Point_One@p3.f17.n500.z2.fidonet.org"}), 0) << gateway.Log();
  const std::string packet = ReadFile(gateway.PointPacket());
  // The gateway's own name for the mail, as a reply must point at it.
  const std::vector<std::string> echoed = gateway.Toss(packet, true);
  ASSERT_EQ(echoed.size(), 1u) << gateway.Log();
  const std::string thread = Header(echoed[0], "Message-ID");
  const std::string msgId = Header(echoed[0], "X-FTN-MSGID");
  ASSERT_FALSE(thread.empty()) << echoed[0];
  ASSERT_GT(msgId.size(), FidoMessage::kMsgIdChars) << msgId;

  const FidoAddr point = Addr("2:500/17.3");
  const FidoAddr gate = Addr("2:500/17.0");
  MakeArea("NET_2_500_17_3", point, gate);
  ASSERT_TRUE(WriteFile(InboundPath("00000003.pkt"), packet));
  RunImporter();
  ASSERT_EQ(alerter_.Texts().back(), ImportSummary(1, 0, 0));
  const std::vector<std::string> names = List(AreaPath("NET_2_500_17_3"));
  ASSERT_EQ(names.size(), 1u);
  FidoMessage answer;
  ASSERT_EQ(answer.Load("NET_2_500_17_3", names[0].c_str()), B_OK);
  FidoArea area;
  ASSERT_EQ(area.Load("NET_2_500_17_3"), B_OK);
  std::snprintf(area.yourName, sizeof area.yourName, "%s", "Point One");
  ComposeReply(&answer, area, 915148800);
  ASSERT_EQ(answer.Save(), B_OK);
  RunExporter();
  ASSERT_EQ(alerter_.Texts().back(), "Exported 1 messages.");

  const std::vector<std::string> gated =
      gateway.Toss(ReadFile(OutboundPath("2.500.17.0.PKT")), false);
  ASSERT_EQ(gated.size(), 1u) << gateway.Log();
  EXPECT_EQ(Header(gated[0], "X-FTN-REPLY"), msgId) << gated[0];
  EXPECT_EQ(Header(gated[0], "In-Reply-To"), thread) << gated[0];
  // Delivered to her by the name the gateway learnt when it gated her mail.
  EXPECT_EQ(Header(gated[0], "Apparently-To"), "alice@example.org") << gated[0];
  EXPECT_EQ(Header(gated[0], "Subject"), "Re: A long Message-ID");
}

}  // namespace
