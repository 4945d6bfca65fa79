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

#include "ExchangeFixture.h"
#include "crashmail_sandbox.h"
#include "store/FidoMessage.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kIfmail = "/usr/lib/ifmail/ifmail";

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
        << "defaultftnchar latin-1\ndefaultrfcchar iso-8859-1\n";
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
    if (access(kIfmail, X_OK) != 0) GTEST_SKIP() << "ifmail (ifgate) is not installed";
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

}  // namespace
