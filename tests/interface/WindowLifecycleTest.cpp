// Closing windows: the close box asks QuitRequested(); the last window to go ends the program's
// run when the application asks for that.

#include <QTimer>
#include <QWidget>

#include "GuiTest.h"
#include "RecordingWindow.h"
#include "app/AppDefs.h"
#include "interface/QtMainLoop.h"

class WindowLifecycleTest : public GuiTest {};

struct CloseCase {
  const char* name;
  bool allowQuit;
  uint32 flags;
  bool expectGone;
  bool expectAppQuit;
};

class CloseBoxTest : public GuiTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(CloseBoxTest, CloseBoxAsksTheWindow) {
  auto* window =
      new RecordingWindow("closing", BRect(50, 60, 249, 179), B_TITLED_WINDOW, GetParam().flags);
  window->allowQuit = GetParam().allowQuit;
  window->Show();
  ASSERT_EQ(driver_->FindWindow("closing"), window);
  driver_->CloseWindow(window);
  if (GetParam().expectGone) {
    EXPECT_TRUE(driver_->WaitFor([&] { return driver_->FindWindow("closing") == nullptr; }));
    EXPECT_EQ(app_->CountWindows(), 0);
  } else {
    EXPECT_EQ(window->quitRequests, 1);
    EXPECT_EQ(driver_->FindWindow("closing"), window);
    EXPECT_FALSE(window->IsHidden());
    EXPECT_TRUE(window->Widget()->isVisible());
  }
  ASSERT_TRUE(driver_->RunUntilIdle());
  EXPECT_EQ(driver_->QuitCalled(), GetParam().expectAppQuit);
}

INSTANTIATE_TEST_SUITE_P(Close, CloseBoxTest,
                         ::testing::Values(CloseCase{"Consents", true, 0, true, false},
                                           CloseCase{"Refuses", false, 0, false, false},
                                           CloseCase{"QuitsTheProgram", true,
                                                     B_QUIT_ON_WINDOW_CLOSE, true, true},
                                           CloseCase{"RefusesAndKeepsTheProgram", false,
                                                     B_QUIT_ON_WINDOW_CLOSE, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowLifecycleTest, QuitFromOutsideAHandlerDeletesAtOnce) {
  auto* window = new RecordingWindow("outside");
  window->Show();
  ASSERT_TRUE(window->Lock());
  window->Quit();
  EXPECT_EQ(app_->CountWindows(), 0);
}

TEST_F(WindowLifecycleTest, QuitInsideAHandlerWaitsForItsReturn) {
  auto* window = new RecordingWindow("inside");
  bool stillListed = false;
  window->actions['QUIT'] = [&](BMessage*) {
    window->Quit();
    stillListed = app_->CountWindows() == 1;
  };
  window->Show();
  window->PostMessage('QUIT');
  ASSERT_TRUE(driver_->WaitFor([&] { return app_->CountWindows() == 0; }));
  EXPECT_TRUE(stillListed);
}

TEST_F(WindowLifecycleTest, ActivateBringsAWindowForward) {
  auto* first = new RecordingWindow("first");
  auto* second = new RecordingWindow("second", BRect(300, 60, 499, 179));
  first->Show();
  second->Show();
  first->Activate();
  ASSERT_TRUE(driver_->WaitFor([&] { return first->IsActive(); }));
  second->Activate();
  ASSERT_TRUE(driver_->WaitFor([&] { return second->IsActive() && !first->IsActive(); }));
  ASSERT_TRUE(
      driver_->WaitFor([&] { return !first->activations.empty() && !first->activations.back(); }));
  EXPECT_EQ(second->activations.back(), true);
  // A hidden window is not brought forward.
  first->Hide();
  first->Activate();
  ASSERT_TRUE(driver_->RunUntilIdle());
  EXPECT_FALSE(first->IsActive());
}

// New windows that would open on the same place cascade: none covers the title bar of one shown
// before it, and none is hidden under another's frame while the screen has room. A window
// alone stays where it was put.
TEST_F(WindowLifecycleTest, NewWindowsArePlacedClearOfTitleBars) {
  constexpr float kTitleBar = 24;  // offscreen windows have no decoration to measure
  std::vector<RecordingWindow*> windows;
  for (int i = 0; i < 4; ++i) {
    auto* window = new RecordingWindow("placed", BRect(20, 40, 319, 199));
    window->PlaceClearOfOthers();
    window->Show();
    windows.push_back(window);
  }
  ASSERT_TRUE(driver_->RunUntilIdle());
  EXPECT_EQ(windows[0]->Frame().LeftTop(), BPoint(20, 40));
  auto outer = [&](const BWindow* window) {
    BRect frame = window->Frame();
    frame.top -= kTitleBar;
    return frame;
  };
  auto titleBar = [&](const BWindow* window) {
    BRect frame = outer(window);
    frame.bottom = frame.top + kTitleBar - 1;
    return frame;
  };
  for (size_t later = 1; later < windows.size(); ++later) {
    for (size_t earlier = 0; earlier < later; ++earlier) {
      SCOPED_TRACE(std::to_string(earlier) + " under " + std::to_string(later));
      EXPECT_FALSE(outer(windows[later]).Intersects(titleBar(windows[earlier])));
      EXPECT_FALSE(outer(windows[earlier]).Intersects(titleBar(windows[later])));
    }
  }
  // The same size throughout: only the place changes.
  for (const RecordingWindow* window : windows) {
    EXPECT_EQ(window->Frame().Width(), 299);
    EXPECT_EQ(window->Frame().Height(), 159);
  }
}

TEST_F(WindowLifecycleTest, ShowAndHideNest) {
  auto* window = new RecordingWindow("nesting");
  EXPECT_TRUE(window->IsHidden());
  window->Show();
  EXPECT_FALSE(window->IsHidden());
  window->Hide();
  window->Hide();
  EXPECT_TRUE(window->IsHidden());
  window->Show();
  EXPECT_TRUE(window->IsHidden());
  EXPECT_FALSE(window->Widget()->isVisible());
  window->Show();
  EXPECT_FALSE(window->IsHidden());
  EXPECT_TRUE(window->Widget()->isVisible());
}

// The real run, not the driven one: Run() returns once the last window has closed.
class LastWindowApp : public BApplication {
 public:
  LastWindowApp() : BApplication("application/x-vnd.mobek-last-window-test") {}
  void ReadyToRun() override {
    first = new RecordingWindow("first");
    second = new RecordingWindow("second", BRect(300, 60, 499, 179));
    first->Show();
    second->Show();
    // One close box after the other, as a user would click them.
    first->onDeleted = [this] { QTimer::singleShot(0, [this] { second->Widget()->close(); }); };
    QTimer::singleShot(0, [this] { first->Widget()->close(); });
  }
  bool QuitRequested() override {
    windowsAtQuit = CountWindows();
    return BApplication::QuitRequested();
  }
  void MessageReceived(BMessage* message) override { BApplication::MessageReceived(message); }
  RecordingWindow* first = nullptr;
  RecordingWindow* second = nullptr;
  int32 windowsAtQuit = -1;
};

TEST(LastWindowTest, LastWindowClosingEndsTheRun) {
  QtMainLoop::SetDrivenForTesting(false);
  {
    LastWindowApp app;
    app.SetQuitOnLastWindow(true);
    bool timedOut = false;
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
      timedOut = true;
      app.Quit();
    });
    watchdog.start(10000);
    app.Run();
    EXPECT_FALSE(timedOut);
    EXPECT_EQ(app.CountWindows(), 0);
    EXPECT_EQ(app.windowsAtQuit, 0);
  }
  QtMainLoop::SetDrivenForTesting(true);
}
