#pragma once
// DemoWindow: a message-window-like layout built from the kit's controls.

#include "interface/Window.h"

class BListView;

class DemoWindow : public BWindow {
 public:
  // With a screenshot path the window draws itself into that PNG file and quits.
  explicit DemoWindow(const char* screenshot);
  ~DemoWindow() override;
  void MessageReceived(BMessage* message) override;
  // Draws the window into a PNG file; call it while none of the window's handlers runs.
  void SaveScreenshot(const char* path);

 private:
  const char* screenshot_;
  BListView* list_ = nullptr;
};
