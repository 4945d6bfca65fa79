#pragma once
// A window for tests that records the command codes it handles, in order, and can be told to
// run code inside a handler.

#include <atomic>
#include <functional>
#include <map>
#include <vector>

#include "app/Message.h"
#include "interface/Window.h"

class RecordingWindow : public BWindow {
 public:
  explicit RecordingWindow(const char* title, BRect frame = BRect(50, 60, 249, 179),
                           window_type type = B_TITLED_WINDOW, uint32 flags = 0)
      : BWindow(frame, title, type, flags) {}
  ~RecordingWindow() override {
    if (onDeleted) onDeleted();
  }

  void MessageReceived(BMessage* message) override {
    ++inHandler;
    if (inHandler > 1) overlapped = true;
    handled.push_back(message->what);
    last = *message;
    if (auto action = actions.find(message->what); action != actions.end()) action->second(message);
    --inHandler;
  }

  bool QuitRequested() override {
    ++quitRequests;
    return allowQuit;
  }

  void FrameResized(float width, float height) override { resizes.emplace_back(width, height); }
  void WindowActivated(bool active) override { activations.push_back(active); }

  std::vector<uint32> handled;
  std::map<uint32, std::function<void(BMessage*)>> actions;
  BMessage last;
  int inHandler = 0;
  bool overlapped = false;
  bool allowQuit = true;
  int quitRequests = 0;
  std::vector<std::pair<float, float>> resizes;
  std::function<void()> onDeleted;
  std::vector<bool> activations;
};
