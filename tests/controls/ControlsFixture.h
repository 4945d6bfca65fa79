#pragma once
// A window that keeps a copy of every message it is handed, and a fixture that gives each test
// fresh windows in one application for the whole test program.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "app/Message.h"
#include "interface/Window.h"

class RecorderWindow : public BWindow {
 public:
  explicit RecorderWindow(const char* title, BRect frame = BRect(100, 100, 499, 399));
  void MessageReceived(BMessage* message) override;

  std::vector<BMessage> received;
  // Copies of the messages with command `what`.
  std::vector<BMessage> With(uint32 what) const;
};

// A plain handler in a window's looper that records what reaches it.
class RecorderHandler : public BHandler {
 public:
  explicit RecorderHandler(const char* name) : BHandler(name) {}
  void MessageReceived(BMessage* message) override { received.push_back(*message); }
  std::vector<BMessage> received;
};

class ControlsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  void TearDown() override;

  // A shown window, closed when the test ends.
  RecorderWindow* NewWindow(const char* title = "controls test",
                            BRect frame = BRect(100, 100, 499, 399));
  // Waits until the window's queue is empty and no handler of it runs.
  static bool Settle(BWindow* window);
  static bool WaitFor(const std::function<bool()>& condition);

 private:
  std::vector<RecorderWindow*> windows_;
};
