// A window is a looper dispatched on the main thread: its handlers run one at a time and in
// order, and a handler that waits in an alert holds that window's queue (input included) while
// other windows and the application go on.

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>

#include "GuiTest.h"
#include "RecordingWindow.h"
#include "app/Alerter.h"
#include "interface/Alert.h"
#include "interface/AlertDialog.h"
#include "interface/View.h"

namespace {

// A view that records the keys its KeyDown() gets.
class KeyView : public BView {
 public:
  KeyView() : BView(BRect(0, 0, 49, 49), "keys", B_FOLLOW_ALL, B_WILL_DRAW | B_NAVIGABLE) {}
  void KeyDown(const char* bytes, int32 numBytes) override { keys.emplace_back(bytes, numBytes); }
  std::vector<std::string> keys;
};

}  // namespace

class WindowDispatchTest : public GuiTest {};

TEST_F(WindowDispatchTest, MessagesRunInOrderOneAtATime) {
  auto* window = new RecordingWindow("order");
  window->Show();
  std::vector<uint32> expected;
  for (uint32 i = 0; i < 40; ++i) expected.push_back('M000' + i);
  // Half from a worker, half from here: each sender's messages keep their order.
  std::thread worker([&] {
    for (size_t i = 0; i < expected.size(); i += 2) window->PostMessage(expected[i]);
  });
  worker.join();
  for (size_t i = 1; i < expected.size(); i += 2) window->PostMessage(expected[i]);
  ASSERT_TRUE(driver_->WaitFor([&] { return window->handled.size() == expected.size(); }));
  std::vector<uint32> even, odd;
  for (size_t i = 0; i < window->handled.size(); ++i) {
    (window->handled[i] % 2 == 'M000' % 2 ? even : odd).push_back(window->handled[i]);
  }
  EXPECT_TRUE(std::is_sorted(even.begin(), even.end()));
  EXPECT_TRUE(std::is_sorted(odd.begin(), odd.end()));
  EXPECT_FALSE(window->overlapped);
}

// However much waits in a window's queue, the user's keys and the close box still reach it.
TEST_F(WindowDispatchTest, InputAndCloseRequestsAreNeverDropped) {
  auto* window = new RecordingWindow("busy");
  auto* keys = new KeyView();
  window->AddChild(keys);
  window->Show();
  keys->MakeFocus();
  ASSERT_TRUE(driver_->RunUntilIdle());
  window->allowQuit = false;
  // Queued while the main thread does not drain, as while a handler of another window runs.
  for (int i = 0; i < 400; ++i) ASSERT_EQ(window->PostMessage('FILL'), B_OK);
  // Qt's events go in straight, with no turn of the loop between them.
  std::string typed;
  for (int i = 0; i < 60; ++i) {
    const char letter = static_cast<char>('a' + i % 26);
    typed.push_back(letter);
    for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
      QKeyEvent key(type, Qt::Key_A + i % 26, Qt::NoModifier, QString(QChar(letter)));
      QCoreApplication::sendEvent(keys->Widget(), &key);
    }
  }
  window->Widget()->close();
  EXPECT_GT(window->QueueLength(), 400);
  ASSERT_TRUE(driver_->WaitFor([&] { return window->quitRequests == 1; }));
  ASSERT_TRUE(driver_->RunUntilIdle());
  std::string got;
  for (const std::string& key : keys->keys) got += key;
  EXPECT_EQ(got, typed);
  EXPECT_EQ(std::count(window->handled.begin(), window->handled.end(), uint32('FILL')), 400);
}

TEST_F(WindowDispatchTest, HandlerInAlertHoldsItsQueueWhileOthersGoOn) {
  auto* asking = new RecordingWindow("asking");
  auto* keys = new KeyView();
  asking->AddChild(keys);
  asking->Show();
  keys->MakeFocus();
  auto* other = new RecordingWindow("other", BRect(300, 60, 499, 179));
  other->Show();
  int32 answer = -2;
  asking->actions['ASK '] = [&](BMessage*) {
    answer = (new BAlert("Mobek", "Delete it?", "Cancel", "Delete", nullptr, B_WIDTH_AS_USUAL,
                         B_WARNING_ALERT))
                 ->Go();
  };
  bool heldWhileAsking = false;
  driver_->AnswerAlert([&](const TestDriver::AlertRecord&) {
    // While the alert is up: a key for the asking window, and messages for both windows.
    driver_->SendKey(asking, Qt::Key_Q, 0, "q");
    other->PostMessage('OTHR');
    app_->PostMessage('APPM');
    const bool othersRan =
        driver_->WaitFor([&] { return other->handled.size() == 1 && !app_->handled.empty(); });
    heldWhileAsking = othersRan && asking->handled.size() == 1 && keys->keys.empty();
    return 1;
  });
  asking->PostMessage('ASK ');
  asking->PostMessage('NEXT');
  ASSERT_TRUE(driver_->WaitFor([&] { return asking->handled.size() == 2; }));
  EXPECT_TRUE(heldWhileAsking);
  EXPECT_EQ(answer, 1);
  EXPECT_EQ(asking->handled, (std::vector<uint32>{'ASK ', 'NEXT'}));
  EXPECT_EQ(keys->keys, std::vector<std::string>{"q"});
  EXPECT_FALSE(asking->overlapped);
  ASSERT_EQ(driver_->Alerts().size(), 1u);
  const TestDriver::AlertRecord& alert = driver_->Alerts()[0];
  EXPECT_EQ(alert.title, "Mobek");
  EXPECT_EQ(alert.text, "Delete it?");
  EXPECT_EQ(alert.buttons, (std::vector<std::string>{"Cancel", "Delete"}));
  EXPECT_EQ(alert.kind, B_WARNING_ALERT);
}

TEST_F(WindowDispatchTest, WorkerAlertBlocksOnlyTheWorker) {
  auto* window = new RecordingWindow("busy");
  window->Show();
  std::atomic<int32> chosen{-2};
  driver_->AnswerAlert([&](const TestDriver::AlertRecord&) {
    window->PostMessage('PING');
    EXPECT_TRUE(driver_->WaitFor([&] { return window->handled.size() == 1; }));
    return 2;
  });
  std::thread worker([&] {
    chosen =
        CurrentAlerter()->Go("Mobek", "Import anyway?", "Stop", "Skip", "Import", B_STOP_ALERT);
    // Workers reach windows only by posting.
    window->PostMessage('DONE');
  });
  ASSERT_TRUE(driver_->WaitFor([&] { return window->handled.size() == 2; }));
  worker.join();
  EXPECT_EQ(chosen.load(), 2);
  EXPECT_EQ(window->handled, (std::vector<uint32>{'PING', 'DONE'}));
  ASSERT_EQ(driver_->Alerts().size(), 1u);
  EXPECT_EQ(driver_->Alerts()[0].kind, B_STOP_ALERT);
  EXPECT_EQ(driver_->Alerts()[0].buttons.size(), 3u);
}

// Keys typed into an alert choose its buttons.
struct AlertKeyCase {
  const char* name;
  std::vector<const char*> buttons;
  int32 shortcutIndex;  // -1: none
  char shortcut;
  std::vector<std::pair<int, const char*>> keys;  // Qt key and text, in order
  int32 expected;
};

class AlertKeyTest : public GuiTest, public ::testing::WithParamInterface<AlertKeyCase> {};

TEST_P(AlertKeyTest, KeyChoosesButton) {
  const AlertKeyCase& c = GetParam();
  auto* alert =
      new BAlert("Mobek", "Choose", c.buttons[0], c.buttons.size() > 1 ? c.buttons[1] : nullptr,
                 c.buttons.size() > 2 ? c.buttons[2] : nullptr);
  if (c.shortcutIndex >= 0) alert->SetShortcut(c.shortcutIndex, c.shortcut);
  driver_->AnswerAlert([&](const TestDriver::AlertRecord&) {
    AlertDialog* dialog = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (auto* candidate = dynamic_cast<AlertDialog*>(widget);
          candidate && candidate->isVisible()) {
        dialog = candidate;
      }
    }
    EXPECT_NE(dialog, nullptr);
    if (dialog == nullptr) return 0;
    for (const auto& [key, text] : c.keys) {
      QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString::fromUtf8(text));
      QCoreApplication::sendEvent(dialog, &press);
      if (!dialog->isVisible()) break;
    }
    return -1;  // the keys answered it
  });
  EXPECT_EQ(alert->Go(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, AlertKeyTest,
    ::testing::Values(
        AlertKeyCase{"ReturnTakesLast", {"No", "Yes"}, -1, 0, {{Qt::Key_Return, "\r"}}, 1},
        AlertKeyCase{"EscapeDismissesOneButton", {"OK"}, -1, 0, {{Qt::Key_Escape, "\x1b"}}, 0},
        AlertKeyCase{"EscapeIgnoredWithTwo",
                     {"No", "Yes"},
                     -1,
                     0,
                     {{Qt::Key_Escape, "\x1b"}, {Qt::Key_Return, "\r"}},
                     1},
        AlertKeyCase{"ShortcutLower", {"Cancel", "Delete", "Keep"}, 1, 'd', {{Qt::Key_D, "d"}}, 1},
        AlertKeyCase{
            "ShortcutIgnoresCase", {"Cancel", "Delete", "Keep"}, 0, 'c', {{Qt::Key_C, "C"}}, 0},
        AlertKeyCase{"OtherLetterIgnored",
                     {"Cancel", "Delete"},
                     1,
                     'd',
                     {{Qt::Key_X, "x"}, {Qt::Key_Return, "\r"}},
                     1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowDispatchTest, ShowAlertHasTheOneButtonOkAndTheKindAsked) {
  for (alert_type kind : {B_INFO_ALERT, B_WARNING_ALERT}) {
    driver_->AnswerAlert("OK");
    ShowAlert("Mobek", "Error saving msg", kind);
  }
  ASSERT_EQ(driver_->Alerts().size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(driver_->Alerts()[i].title, "Mobek");
    EXPECT_EQ(driver_->Alerts()[i].text, "Error saving msg");
    EXPECT_EQ(driver_->Alerts()[i].buttons, std::vector<std::string>{"OK"});
  }
  EXPECT_EQ(driver_->Alerts()[0].kind, B_INFO_ALERT);
  EXPECT_EQ(driver_->Alerts()[1].kind, B_WARNING_ALERT);
}

TEST_F(WindowDispatchTest, AlertButtonsShowAnAmpersandAsText) {
  auto* alert = new BAlert("Mobek Setup", "Changes not saved. Save settings first?", "Save & exit",
                           "Exit", "Cancel");
  int shortcuts = -1;
  driver_->AnswerAlert([&](const TestDriver::AlertRecord&) {
    shortcuts = 0;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (dynamic_cast<AlertDialog*>(widget) == nullptr || !widget->isVisible()) continue;
      // A single '&' taken as a mnemonic would hide it and bind a hidden Alt shortcut.
      for (QPushButton* button : widget->findChildren<QPushButton*>())
        if (!button->shortcut().isEmpty()) ++shortcuts;
    }
    return 2;
  });
  EXPECT_EQ(alert->Go(), 2);
  EXPECT_EQ(shortcuts, 0);
}

TEST_F(WindowDispatchTest, WorkerAlertEndsWhenTheApplicationEnds) {
  // Nobody answers: the alert stays up until the application goes.
  BAlert::SetShownHookForTesting(nullptr);
  std::promise<int32> result;
  std::future<int32> answered = result.get_future();
  std::thread worker(
      [&] { result.set_value(CurrentAlerter()->Go("Mobek", "Still there?", "Yes")); });
  ASSERT_TRUE(driver_->WaitFor([] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (dynamic_cast<AlertDialog*>(widget) != nullptr && widget->isVisible()) return true;
    }
    return false;
  }));
  driver_.reset();
  app_.reset();
  const bool ended = answered.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  if (!ended) std::abort();  // the worker would hang the test binary for ever
  worker.join();
  // The alerter takes the first button when nobody could answer.
  EXPECT_EQ(answered.get(), 0);
  // Later alerts of workers, with no application left, do not wait at all.
  std::promise<int32> late;
  std::future<int32> lateAnswer = late.get_future();
  std::thread second([&] { late.set_value((new BAlert("Mobek", "Anyone?", "OK"))->Go()); });
  if (lateAnswer.wait_for(std::chrono::seconds(10)) != std::future_status::ready) std::abort();
  second.join();
  EXPECT_EQ(lateAnswer.get(), -1);
}

TEST_F(WindowDispatchTest, ApplicationHandlerInAlertHoldsOnlyTheApplication) {
  auto* window = new RecordingWindow("working");
  window->Show();
  int32 answer = -2;
  app_->actions['ASK '] = [&] { answer = (new BAlert("Mobek", "Quit?", "Cancel", "Quit"))->Go(); };
  bool windowWentOn = false;
  bool appHeld = false;
  driver_->AnswerAlert([&](const TestDriver::AlertRecord&) {
    window->PostMessage('WORK');
    app_->PostMessage('LATE');
    windowWentOn = driver_->WaitFor([&] { return window->handled.size() == 1; });
    // Idle even though the waiting application has a message queued.
    appHeld = driver_->RunUntilIdle(2000) && app_->handled == std::vector<uint32>{'ASK '};
    return 1;
  });
  app_->PostMessage('ASK ');
  ASSERT_TRUE(driver_->WaitFor([&] { return app_->handled.size() == 2; }));
  EXPECT_TRUE(windowWentOn);
  EXPECT_TRUE(appHeld);
  EXPECT_EQ(answer, 1);
  EXPECT_EQ(app_->handled, (std::vector<uint32>{'ASK ', 'LATE'}));
}
