// The subscriptions window against crashmail's own AreaFix robot on a loopback node: the real
// reader sends its requests through its exporter, the point's binkd carries them to the node's
// binkd, crashmail tosses them and answers, and the answers come back through binkd and the
// importer into the point's netmail area, where the window reads them as they arrive.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../reader/ReaderFixture.h"
#include "BinkdPair.h"
#include "areafix/AreaFixSending.h"
#include "crashmail_sandbox.h"
#include "interface/ListView.h"
#include "shell/ReaderProtocol.h"
#include "storage/Directory.h"
#include "store/FidoArea.h"
#include "store/StoreListing.h"
#include "subs/EchoItem.h"
#include "subs/EchoList.h"
#include "subs/SubscriptionsWin.h"
#include "testing/ControlDriver.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kNode = "2:500/17";
constexpr const char* kNetmail = "NET_2_500_17_3";

class SubscriptionsCrashmailTest : public ReaderTest {
 protected:
  void SetUp() override {
    if (!CrashmailInstalled()) GTEST_SKIP() << "crashmail is not installed";
    if (!BinkdInstalled()) GTEST_SKIP() << "binkd is not installed";
    ReaderTest::SetUp();
    NodeAreaFix robot;
    robot.password = "afpw";
    robot.offered = {"ECHO_B", "ECHO_C"};
    robot.feed = "2:500/1.0";
    ASSERT_TRUE(sandbox_.Configure({"ECHO_A"}, "secret", &robot));
    nodeDir_ = sandbox_.Root() + "/binkd";
    pointDir_ = programs_->Path("binkd");
    for (const std::string& dir : {nodeDir_, nodeDir_ + "/tmp", pointDir_, pointDir_ + "/tmp"})
      ASSERT_TRUE(fs::create_directories(dir));
    fs::create_directories(sandbox_.Outbound());
    const int port = FreePort();
    ASSERT_GT(port, 0);
    ASSERT_TRUE(
        WriteText(nodeDir_ + "/binkd.cfg",
                  BinkdCommonConfig(sandbox_.Outbound(), kNode, sandbox_.Inbound(), nodeDir_) +
                      "iport " + std::to_string(port) + "\nbindaddr 127.0.0.1\npid-file " +
                      nodeDir_ + "/binkd.pid\nnode 2:500/17.3@fidonet - sessionword\n"));
    ASSERT_TRUE(WriteText(pointDir_ + "/binkd.cfg",
                          BinkdCommonConfig(programs_->Path("Outbound"), "2:500/17.3",
                                            programs_->Path("Inbound"), pointDir_) +
                              "node 2:500/17@fidonet 127.0.0.1:" + std::to_string(port) +
                              " sessionword\n"));
    ASSERT_TRUE(node_.Start(nodeDir_ + "/binkd.cfg", nodeDir_ + "/binkd.out"));
    ASSERT_TRUE(WaitForListener(port, 20)) << Logs();
  }

  void StartWith(const char* areafixPassword) {
    BMessage settings = SetupSettings();
    settings.AddString(OUTBOUND_STYLE, OUTBOUND_STYLE_BINKLEY);
    settings.AddString(DEFAULT_YOURNAME, "Point User");
    settings.AddString(DEFAULT_YOURFIDO, "2:500/17.3");
    settings.AddString(DEFAULT_EXPORTTO, kNode);
    settings.AddString(AREAFIX_PASSWORD, areafixPassword);
    WriteSettings(settings);
    StartReader();
    Command(MSG_OPEN_SUBSCRIPTIONS_WINDOW);
    const std::vector<SubscriptionsWin*> windows = WindowsOf<SubscriptionsWin>();
    ASSERT_EQ(windows.size(), 1u);
    window_ = windows[0];
    ASSERT_EQ(ControlDriver::FieldText(window_, "Node"), kNode);
  }

  std::string Logs() const {
    std::string logs;
    for (const std::string& file : {nodeDir_ + "/binkd.log", pointDir_ + "/binkd.log"})
      logs += "--- " + file + "\n" + ReadFileBytes(file);
    return logs + sandbox_.Log();
  }

  // Clicks a button of the window; the request it sends is exported at once, and the status
  // window tells the export's summary.
  void ClickAndExport(const char* button) {
    const int32 before = ExchangeRuns();
    ASSERT_EQ(ControlDriver::ClickButton(window_, button), B_OK);
    ASSERT_TRUE(driver_->WaitFor([&] { return ExchangeRuns() > before; }));
    ASSERT_TRUE(WaitForExchangeEnd());
    ASSERT_NE(StatusWindow(), nullptr);
    ASSERT_STREQ(StatusWindow()->ExportLine(), "Exported 1 messages.");
  }

  // Our outbound to the node, the node's toss, the node's answer back, and our import.
  void RoundTrip() {
    ASSERT_EQ(PollNode(pointDir_ + "/binkd.cfg", kNode, pointDir_, pointDir_ + "/binkd.out"), 0)
        << Logs();
    ASSERT_EQ(sandbox_.Toss(), 0) << Logs();
    ASSERT_EQ(PollNode(pointDir_ + "/binkd.cfg", kNode, pointDir_, pointDir_ + "/binkd.out"), 0)
        << Logs();
    Import();
  }

  void Import() {
    const int32 before = ExchangeRuns();
    Command(MSG_IMPORT);
    ASSERT_GT(ExchangeRuns(), before);
    ASSERT_TRUE(WaitForExchangeEnd());
    ASSERT_NE(StatusWindow(), nullptr);
    ASSERT_EQ(std::string(StatusWindow()->ImportLine()).rfind("Imported ", 0), 0u)
        << StatusWindow()->ImportLine();
    ASSERT_TRUE(driver_->RunUntilIdle());
  }

  // Read with the window locked.
  template <class F>
  auto Read(F read) {
    window_->Lock();
    auto value = read(window_);
    window_->Unlock();
    return value;
  }
  const EchoRow* Row(const std::string& tag) {
    return Read([&](SubscriptionsWin* w) { return w->State().Find(tag); });
  }
  std::vector<std::string> ShownRows() {
    return Read([](SubscriptionsWin* w) {
      std::vector<std::string> rows;
      for (int32 i = 0; i < w->List()->CountItems(); ++i) {
        const EchoItem* item = w->List()->EchoAt(i);
        rows.push_back(std::string(item->IsTicked() ? "[x] " : "[ ] ") + item->Tag() +
                       (item->Status().empty() ? "" : " " + item->Status()));
      }
      return rows;
    });
  }
  std::string Status() {
    return Read([](SubscriptionsWin* w) { return w->StatusText(); });
  }
  void ClickBox(const std::string& tag) {
    EchoList* list = window_->List();
    int32 index = -1;
    BRect box;
    Read([&](SubscriptionsWin*) {
      for (int32 i = 0; i < list->CountItems(); ++i) {
        if (list->EchoAt(i)->Tag() == tag) index = i;
      }
      if (index >= 0) box = EchoItem::BoxFrame(list->ItemFrame(index));
      return 0;
    });
    ASSERT_GE(index, 0) << tag;
    driver_->Click(list, BPoint((box.left + box.right) / 2, (box.top + box.bottom) / 2));
    ASSERT_TRUE(driver_->RunUntilIdle());
  }

  // The requests stored in the point's netmail area, by subject.
  std::vector<std::string> RequestSubjects() {
    std::vector<std::string> subjects;
    BDirectory dir((programs_->Path("Areas") + "/" + kNetmail).c_str());
    entry_ref ref;
    while (GetNextListedRef(&dir, &ref) == B_OK) {
      FidoMessage msg;
      if (msg.LoadHeader(ref) == B_OK && std::string(msg.to) == "AreaFix")
        subjects.push_back(msg.subject);
    }
    return subjects;
  }

  CrashmailSandbox sandbox_;
  BinkdServer node_;
  std::string nodeDir_, pointDir_;
  SubscriptionsWin* window_ = nullptr;
};

TEST_F(SubscriptionsCrashmailTest, RefreshListsTheNodesEchoesAndSubscribingBringsTheirMail) {
  StartWith("afpw");
  ClickAndExport("Refresh");
  EXPECT_NE(Status().find("waiting for the robot's answer"), std::string::npos) << Status();
  RoundTrip();
  // crashmail's own %LIST and %QUERY replies fill the window.
  ASSERT_TRUE(driver_->WaitFor([&] { return ShownRows().size() == 3; })) << Logs();
  EXPECT_EQ(ShownRows(), (std::vector<std::string>{"[x] ECHO_A", "[ ] ECHO_B", "[ ] ECHO_C"}));
  EXPECT_EQ(Row("ECHO_B")->description, "Echo ECHO_B");
  EXPECT_NE(Status().find("3 echoes, 1 subscribed"), std::string::npos) << Status();
  // Once the robot answered, the stored request no longer holds the password.
  EXPECT_EQ(RequestSubjects(), std::vector<std::string>{SENT_REQUEST_SUBJECT});

  ClickBox("ECHO_B");
  EXPECT_EQ(ShownRows()[1], "[x] ECHO_B to subscribe");
  ClickAndExport("Apply");
  EXPECT_EQ(ShownRows()[1], "[x] ECHO_B subscribing…");
  RoundTrip();
  ASSERT_TRUE(driver_->WaitFor([&] { return ShownRows()[1] == "[x] ECHO_B subscribed"; }))
      << ShownRows()[1] << Logs();
  // crashmail wrote the link into its own configuration.
  const std::string prefs = ReadFileBytes(sandbox_.Root() + "/crashmail.prefs");
  const size_t at = prefs.find("AREA \"ECHO_B\"");
  ASSERT_NE(at, std::string::npos);
  const std::string block = prefs.substr(at, prefs.find("AREA ", at + 1) - at);
  EXPECT_NE(block.find("2:500/17.3"), std::string::npos) << block;
  // The new echo's area is there before its first mail, with the point's defaults (made by
  // the worker that writes the window's state).
  ASSERT_TRUE(driver_->RunUntilWorkersDone());
  FidoArea area;
  ASSERT_EQ(area.Load("ECHO_B"), B_OK);
  EXPECT_STREQ(area.exportAddr.ToText(), "2:500/17.0");
  EXPECT_STREQ(area.yourAddr.ToText(), "2:500/17.3");
  EXPECT_STREQ(area.yourName, "Point User");

  // The feed sends the echo's mail to the node, which now passes it on to the point.
  const std::string text = sandbox_.Root() + "/feed.txt";
  ASSERT_TRUE(WriteText(text, "First mail after subscribing\n"));
  ASSERT_EQ(
      sandbox_.Crashwrite({"FROMNAME", "Feed Sysop", "FROMADDR", "2:500/1.0", "TONAME", "All",
                           "SUBJECT", "Welcome to ECHO_B", "AREA", "ECHO_B", "ORIGIN", "The feed",
                           "PKTFROMADDR", "2:500/1.0", "PKTTOADDR", "2:500/17.0", "TEXT", text}),
      0)
      << sandbox_.Log();
  for (const std::string& packet : sandbox_.WrittenPackets())
    fs::rename(packet, sandbox_.Inbound() + "/" + fs::path(packet).filename().string());
  ASSERT_EQ(sandbox_.Toss(), 0) << Logs();
  ASSERT_EQ(PollNode(pointDir_ + "/binkd.cfg", kNode, pointDir_, pointDir_ + "/binkd.out"), 0)
      << Logs();
  Import();
  bool landed = false;
  BDirectory echo((programs_->Path("Areas") + "/ECHO_B").c_str());
  entry_ref ref;
  while (GetNextListedRef(&echo, &ref) == B_OK) {
    FidoMessage msg;
    if (msg.LoadHeader(ref) == B_OK && std::string(msg.subject) == "Welcome to ECHO_B")
      landed = true;
  }
  EXPECT_TRUE(landed) << Logs();

  // Closed and opened again, the window shows what the robot last said without asking.
  driver_->CloseWindow(window_);
  ASSERT_TRUE(driver_->RunUntilIdle());
  Command(MSG_OPEN_SUBSCRIPTIONS_WINDOW);
  ASSERT_EQ(WindowsOf<SubscriptionsWin>().size(), 1u);
  window_ = WindowsOf<SubscriptionsWin>()[0];
  EXPECT_EQ(ShownRows(),
            (std::vector<std::string>{"[x] ECHO_A", "[x] ECHO_B subscribed", "[ ] ECHO_C"}));
}

TEST_F(SubscriptionsCrashmailTest, AWrongPasswordShowsTheRobotsRefusal) {
  StartWith("not-the-password");
  ClickAndExport("Refresh");
  RoundTrip();
  ASSERT_TRUE(driver_->WaitFor([&] {
    return !Status().empty() && Status().find("refused") != std::string::npos;
  })) << Status()
      << Logs();
  EXPECT_EQ(Status(), "The robot refused: Sorry, wrong password.");
  EXPECT_TRUE(ShownRows().empty());
  EXPECT_EQ(RequestSubjects(), std::vector<std::string>{SENT_REQUEST_SUBJECT});
}

}  // namespace
