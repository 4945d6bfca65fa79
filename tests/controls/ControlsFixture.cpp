#include "ControlsFixture.h"

#include "app/Application.h"
#include "testing/ControlDriver.h"

RecorderWindow::RecorderWindow(const char* title, BRect frame)
    : BWindow(frame, title, B_TITLED_WINDOW, 0) {}

void RecorderWindow::MessageReceived(BMessage* message) {
  received.push_back(*message);
}

std::vector<BMessage> RecorderWindow::With(uint32 what) const {
  std::vector<BMessage> found;
  for (const BMessage& message : received)
    if (message.what == what) found.push_back(message);
  return found;
}

void ControlsTest::SetUpTestSuite() {
  if (be_app == nullptr) new BApplication("application/x-vnd.mobek-controls-test");
}

void ControlsTest::TearDown() {
  for (RecorderWindow* window : windows_) {
    window->Lock();
    window->Quit();
  }
  windows_.clear();
}

RecorderWindow* ControlsTest::NewWindow(const char* title, BRect frame) {
  auto* window = new RecorderWindow(title, frame);
  windows_.push_back(window);
  window->Show();
  return window;
}

bool ControlsTest::Settle(BWindow* window) {
  return ControlDriver::WaitUntil(
      [window] { return window->QueueLength() == 0 && !window->InHandler(); });
}

bool ControlsTest::WaitFor(const std::function<bool()>& condition) {
  return ControlDriver::WaitUntil(condition);
}
