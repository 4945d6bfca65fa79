// The subscriptions window alone under the test driver: it opens with what the robot last said,
// filters, ticks, asks the application to send its requests, and reads a reply the moment the
// store announces it. Run with MOBEK_SCREENSHOT_DIR set, the last case writes the docs' picture.

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "../msgwin/MsgWinFixture.h"
#include "areafix/AreaFixReply.h"
#include "areafix/SubscriptionState.h"
#include "shell/ReaderProtocol.h"
#include "subs/EchoItem.h"
#include "subs/EchoList.h"
#include "subs/SubscriptionsWin.h"

namespace {

const char* const kList =
    "This is a list of all available areas at 2:5020/1042.0:\r\r"
    " Tagname                       Description                         KB/week\r"
    " ----------------------------  ---------------------------------   -------\r"
    " R50.SYSOP                     Sysops of region 50                       ?\r"
    "*RU.LINUX                      Linux in Russian                          ?\r"
    " RU.FIDOGUIDE                  Help for newcomers                        ?\r"
    "*SU.HUMOR                      Jokes and stories                         ?\r"
    " RU.ANTIQUE                    Old computers                             ?\r"
    " N5020.LOCAL                   Moscow local talk                         ?\r"
    "A '*' means that you are connected to the area.\r";

class SubscriptionsWinTest : public MsgWinTest {
 protected:
  void SetUp() override {
    MsgWinTest::SetUp();
    node_ = "2:5020/1042";
    defaults_.exportAddr = node_;
    defaults_.yourAddr = "2:5020/1042.7";
    defaults_.yourName = "Pyotr Point";
    MakeArea("NET_2_5020_1042_7", "Pyotr Point", "2:5020/1042.7");
  }

  // What the robot said before, as the window keeps it.
  void Remember(int64 requested) {
    SubscriptionState state = SubscriptionState::Load("", node_);
    state.ListRequested(requested);
    state.Apply(ParseAreaFixReply(kList), requested + 60);
    ASSERT_EQ(state.Save(MailPath(SubscriptionState::FileName(node_))), B_OK);
  }

  SubscriptionsWin* OpenWindow() {
    auto* window = new SubscriptionsWin(defaults_);
    EXPECT_TRUE(driver_->RunUntilIdle());
    return window;
  }

  std::vector<std::string> Rows(SubscriptionsWin* window) {
    window->Lock();
    std::vector<std::string> rows;
    for (int32 i = 0; i < window->List()->CountItems(); ++i) {
      const EchoItem* item = window->List()->EchoAt(i);
      rows.push_back(std::string(item->IsTicked() ? "[x] " : "[ ] ") + item->Tag() +
                     (item->Status().empty() ? "" : " " + item->Status()));
    }
    window->Unlock();
    return rows;
  }
  void ClickBox(SubscriptionsWin* window, int32 index) {
    window->Lock();
    const BRect box = EchoItem::BoxFrame(window->List()->ItemFrame(index));
    window->Unlock();
    driver_->Click(window->List(), BPoint((box.left + box.right) / 2, (box.top + box.bottom) / 2));
    ASSERT_TRUE(driver_->RunUntilIdle());
  }
  std::string Status(SubscriptionsWin* window) {
    window->Lock();
    std::string status = window->StatusText();
    window->Unlock();
    return status;
  }

  FidoAddr node_;
  AreaDefaults defaults_;
};

TEST_F(SubscriptionsWinTest, OpensWithWhatTheRobotLastSaidAndFilters) {
  Remember(1700000000);
  SubscriptionsWin* window = OpenWindow();
  EXPECT_EQ(ControlDriver::FieldText(window, "Node"), "2:5020/1042");
  EXPECT_EQ(Rows(window),
            (std::vector<std::string>{"[ ] N5020.LOCAL", "[ ] R50.SYSOP", "[ ] RU.ANTIQUE",
                                      "[ ] RU.FIDOGUIDE", "[x] RU.LINUX", "[x] SU.HUMOR"}));
  EXPECT_NE(Status(window).find("6 echoes, 2 subscribed"), std::string::npos) << Status(window);
  // The filter looks at tags and descriptions, letter case not counted.
  ASSERT_EQ(ControlDriver::TypeText(ControlDriver::FindTextControl(window, "Filter"), "ru.", false),
            B_OK);
  ASSERT_TRUE(driver_->WaitFor([&] { return Rows(window).size() == 3; }));
  ASSERT_EQ(ControlDriver::RetypeText(ControlDriver::FindTextControl(window, "Filter"), "JOKES"),
            B_OK);
  ASSERT_TRUE(driver_->WaitFor([&] { return Rows(window).size() == 1; }));
  EXPECT_EQ(Rows(window)[0], "[x] SU.HUMOR");
}

TEST_F(SubscriptionsWinTest, TicksBecomeOneRequestAndTheReplyShowsEachResult) {
  Remember(1700000000);
  SubscriptionsWin* window = OpenWindow();
  ClickBox(window, 1);  // R50.SYSOP
  ClickBox(window, 5);  // SU.HUMOR
  EXPECT_EQ(Rows(window)[1], "[x] R50.SYSOP to subscribe");
  EXPECT_EQ(Rows(window)[5], "[ ] SU.HUMOR to unsubscribe");
  // Ticked back, a row is no change.
  ClickBox(window, 1);
  EXPECT_EQ(Rows(window)[1], "[ ] R50.SYSOP");
  ClickBox(window, 1);
  ClickBox(window, 0);  // N5020.LOCAL, which the robot will not find

  app_->handled.clear();
  ASSERT_EQ(ControlDriver::ClickButton(window, "Apply"), B_OK);
  ASSERT_TRUE(driver_->RunUntilIdle());
  ASSERT_EQ(app_->handled.size(), 1u);
  EXPECT_EQ(app_->handled[0], static_cast<uint32>(MSG_AREAFIX_REQUEST));
  EXPECT_EQ(Status(window), "Sending the request…");

  // The application stored the request; the window hears so.
  const time_t sent = std::time(nullptr);
  BMessage answer(MSG_AREAFIX_SENT);
  answer.AddInt32(AREAFIX_STATUS, B_OK);
  answer.AddString(AREAFIX_MSGID, "2:5020/1042.7 00000001");
  answer.AddInt64(AREAFIX_WHEN, sent);
  window->PostMessage(&answer);
  ASSERT_TRUE(driver_->RunUntilIdle());
  EXPECT_EQ(Rows(window)[0], "[x] N5020.LOCAL subscribing…");
  EXPECT_EQ(Rows(window)[5], "[ ] SU.HUMOR unsubscribing…");
  EXPECT_NE(Status(window).find("waiting for the robot's answer"), std::string::npos);

  // The robot's answer arrives in the netmail area and the store announces it.
  const std::string text =
      "+N5020.LOCAL                   Unknown area\r+R50.SYSOP                     Attached\r"
      "-SU.HUMOR                      Detached\r";
  FidoMessage reply;
  CopyField(reply.area, sizeof reply.area, "NET_2_5020_1042_7");
  CopyField(reply.from, sizeof reply.from, "Node Sysop");
  CopyField(reply.to, sizeof reply.to, "Pyotr Point");
  CopyField(reply.subject, sizeof reply.subject, "AreaFix response");
  reply.fromAddr = node_;
  reply.toAddr = defaults_.yourAddr;
  reply.written = sent + 5;
  reply.flags = MSGF_NEW;
  reply.SetBody(text.data(), text.size());
  ASSERT_EQ(reply.Save(), B_OK);
  ASSERT_TRUE(driver_->WaitFor([&] { return Rows(window)[1] == "[x] R50.SYSOP subscribed"; }))
      << Rows(window)[1];
  EXPECT_EQ(Rows(window)[0], "[ ] N5020.LOCAL not found");
  EXPECT_EQ(Rows(window)[5], "[ ] SU.HUMOR unsubscribed");
  // The subscribed echo has its area, with the point's defaults and the node it comes from
  // (made by the worker that writes the window's state).
  ASSERT_TRUE(driver_->RunUntilWorkersDone());
  FidoArea area;
  ASSERT_EQ(area.Load("R50.SYSOP"), B_OK);
  EXPECT_STREQ(area.exportAddr.ToText(), "2:5020/1042.0");
  EXPECT_STREQ(area.yourAddr.ToText(), "2:5020/1042.7");
  EXPECT_STREQ(area.yourName, "Pyotr Point");
  FidoArea none;
  EXPECT_NE(none.Load("N5020.LOCAL"), B_OK);
}

TEST_F(SubscriptionsWinTest, AnUnsentRequestIsToldAndTheNodeFieldTakesOnlyAddresses) {
  SubscriptionsWin* window = OpenWindow();
  EXPECT_TRUE(Rows(window).empty());
  EXPECT_EQ(Status(window), "Nothing known of this node's echoes yet: Refresh asks.");
  driver_->AnswerAlert("OK");
  BMessage answer(MSG_AREAFIX_SENT);
  answer.AddInt32(AREAFIX_STATUS, B_BAD_VALUE);
  answer.AddString(AREAFIX_PROBLEM, "No AreaFix password: set it in SetupMobek first.");
  ASSERT_EQ(ControlDriver::ClickButton(window, "Refresh"), B_OK);
  window->PostMessage(&answer);
  ASSERT_TRUE(driver_->RunUntilIdle());
  ASSERT_EQ(driver_->Alerts().size(), 1u);
  EXPECT_EQ(driver_->Alerts()[0].text, "No AreaFix password: set it in SetupMobek first.");
  // A node typed that is no address is refused; a real one is taken.
  driver_->AnswerAlert("OK");
  ASSERT_EQ(
      ControlDriver::RetypeText(ControlDriver::FindTextControl(window, "Node"), "nonsense", true),
      B_OK);
  ASSERT_TRUE(driver_->RunUntilIdle());
  ASSERT_EQ(driver_->Alerts().size(), 2u);
  EXPECT_EQ(ControlDriver::FieldText(window, "Node"), "2:5020/1042");
  ASSERT_EQ(
      ControlDriver::RetypeText(ControlDriver::FindTextControl(window, "Node"), "2:5020/52", true),
      B_OK);
  ASSERT_TRUE(driver_->RunUntilIdle());
  window->Lock();
  EXPECT_STREQ(window->State().Node().ToText(), "2:5020/52.0");
  window->Unlock();
}

TEST_F(SubscriptionsWinTest, Screenshot) {
  const char* dir = std::getenv("MOBEK_SCREENSHOT_DIR");
  if (dir == nullptr) GTEST_SKIP() << "MOBEK_SCREENSHOT_DIR not set";
  Remember(static_cast<int64>(std::time(nullptr)) - 3600);
  SubscriptionState state =
      SubscriptionState::Load(MailPath(SubscriptionState::FileName(node_)), node_);
  state.Requested({"R50.SYSOP", "N5020.LOCAL"}, {"SU.HUMOR"}, std::time(nullptr) - 600);
  state.Apply(ParseAreaFixReply("+R50.SYSOP   Attached\r+N5020.LOCAL   Unknown area\r"
                                "-SU.HUMOR   Detached\r"),
              std::time(nullptr) - 300);
  ASSERT_EQ(state.Save(MailPath(SubscriptionState::FileName(node_))), B_OK);
  SubscriptionsWin* window = OpenWindow();
  ClickBox(window, 2);  // RU.ANTIQUE, to subscribe
  ASSERT_TRUE(driver_->GrabPng(window, std::string(dir) + "/subscriptions-window.png"));
}

}  // namespace
