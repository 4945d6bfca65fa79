// The questions windows with unsaved work ask before the application quits: one window after
// the other, each inside a handler of its own looper (so its alert belongs to that window and
// the window cannot close under it), "Keep" ends the round, and a window that is gone by its
// turn is passed over.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/Application.h"
#include "app/Message.h"
#include "app/QuitQuestions.h"
#include "interface/Alert.h"
#include "interface/Window.h"
#include "testing/TestDriver.h"

namespace {

class AskingApp : public BApplication {
 public:
  AskingApp() : BApplication("application/x-vnd.mobek-quit-questions-test") {}
  void MessageReceived(BMessage* message) override {
    bool agreed = false;
    if (message->what == QuitQuestions::kAnswer && questions.Answer(message, &agreed)) {
      ++rounds;
      this->agreed = agreed;
    }
  }
  QuitQuestions questions;
  int32 rounds = 0;
  bool agreed = false;
};

// A window with unsaved work; its question is the message window's discard question.
class WorkWin : public BWindow {
 public:
  explicit WorkWin(const char* title)
      : BWindow(BRect(40, 40, 300, 200), title, B_TITLED_WINDOW, 0) {
    Show();
  }
  bool Ask() {
    askedInHandler = InHandler() && BLooper::LooperForThread() == this;
    ++asked;
    BAlert* alert =
        new BAlert("Mobek", Title(), "Discard", "Keep", nullptr, B_WIDTH_AS_USUAL, B_WARNING_ALERT);
    return alert->Go() == 0;
  }
  int32 asked = 0;
  bool askedInHandler = false;
};

class QuitQuestionsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { TestDriver::Prepare(); }
  void SetUp() override {
    app_ = new AskingApp();
    driver_ = std::make_unique<TestDriver>(app_);
    ASSERT_TRUE(driver_->Start());
    for (const char* title : {"first", "second", "third"}) windows_.push_back(new WorkWin(title));
    ASSERT_TRUE(driver_->RunUntilIdle());
  }
  void TearDown() override {
    driver_.reset();
    delete app_;
  }

  bool StartRound() {
    std::vector<QuitQuestions::Question> questions;
    for (WorkWin* window : windows_)
      questions.push_back({BMessenger(window), [window] { return window->Ask(); }});
    app_->Lock();
    const bool started = app_->questions.Start(std::move(questions), BMessenger(app_));
    app_->Unlock();
    return started;
  }
  bool WaitForRound() {
    return driver_->WaitFor([this] { return app_->rounds == 1; });
  }
  std::vector<std::string> AskedWindows() const {
    std::vector<std::string> asked;
    for (const TestDriver::AlertRecord& alert : driver_->Alerts()) asked.push_back(alert.text);
    return asked;
  }

  AskingApp* app_ = nullptr;
  std::unique_ptr<TestDriver> driver_;
  std::vector<WorkWin*> windows_;
};

}  // namespace

TEST_F(QuitQuestionsTest, EveryWindowAsksInItsOwnHandlerInTurnAndAllDiscardingAgrees) {
  for (int i = 0; i < 3; ++i) driver_->AnswerAlert("Discard");
  ASSERT_TRUE(StartRound());
  app_->Lock();
  EXPECT_TRUE(app_->questions.Running());
  app_->Unlock();
  ASSERT_TRUE(WaitForRound());
  EXPECT_TRUE(app_->agreed);
  EXPECT_EQ(AskedWindows(), (std::vector<std::string>{"first", "second", "third"}));
  for (WorkWin* window : windows_) {
    EXPECT_EQ(window->asked, 1) << window->Title();
    EXPECT_TRUE(window->askedInHandler) << window->Title();
  }
  app_->Lock();
  EXPECT_FALSE(app_->questions.Running());
  app_->Unlock();
}

TEST_F(QuitQuestionsTest, KeepEndsTheRoundAndTheWindowsAfterItAreNotAsked) {
  driver_->AnswerAlert("Discard");
  driver_->AnswerAlert("Keep");
  ASSERT_TRUE(StartRound());
  ASSERT_TRUE(WaitForRound());
  ASSERT_TRUE(driver_->RunUntilIdle());
  EXPECT_FALSE(app_->agreed);
  EXPECT_EQ(AskedWindows(), (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(windows_[2]->asked, 0);
  EXPECT_EQ(driver_->Windows().size(), 3u);

  // The next round asks again from the first window.
  app_->rounds = 0;
  for (int i = 0; i < 3; ++i) driver_->AnswerAlert("Discard");
  ASSERT_TRUE(StartRound());
  ASSERT_TRUE(WaitForRound());
  EXPECT_TRUE(app_->agreed);
  EXPECT_EQ(windows_[0]->asked, 2);
  EXPECT_EQ(windows_[2]->asked, 1);
}

TEST_F(QuitQuestionsTest, AWindowClosedBeforeItsTurnIsPassedOver) {
  // While the first window asks, the user closes the second one.
  driver_->AnswerAlert([this](const TestDriver::AlertRecord&) {
    windows_[1]->PostMessage(B_QUIT_REQUESTED);
    EXPECT_TRUE(driver_->WaitFor([this] { return driver_->Windows().size() == 2; }));
    return 0;
  });
  driver_->AnswerAlert("Discard");
  ASSERT_TRUE(StartRound());
  ASSERT_TRUE(WaitForRound());
  EXPECT_TRUE(app_->agreed);
  EXPECT_EQ(AskedWindows(), (std::vector<std::string>{"first", "third"}));
}

TEST_F(QuitQuestionsTest, WithEveryWindowGoneThereIsNothingToAsk) {
  std::vector<QuitQuestions::Question> questions;
  for (WorkWin* window : windows_) questions.push_back({BMessenger(window), [] { return false; }});
  for (WorkWin* window : windows_) window->PostMessage(B_QUIT_REQUESTED);
  ASSERT_TRUE(driver_->WaitFor([this] { return driver_->Windows().empty(); }));
  app_->Lock();
  EXPECT_FALSE(app_->questions.Start(std::move(questions), BMessenger(app_)));
  EXPECT_FALSE(app_->questions.Running());
  app_->Unlock();
  EXPECT_TRUE(driver_->Alerts().empty());
}
