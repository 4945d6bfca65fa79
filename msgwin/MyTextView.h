#pragma once
// MyTextView: the body of a message window. While it is not editable it keeps the keys from
// the text and scrolls with them instead: Page Up/Down by a page, the arrows by a line; every
// other key does nothing.

#include "interface/TextView.h"

class BScrollView;

class MyTextView : public BTextView {
 public:
  MyTextView(BRect frame, const char* name, BRect textRect, uint32 resizingMode, uint32 flags);

  void KeyDown(const char* bytes, int32 numBytes) override;
  void TargetedByScrollView(BScrollView* scrollView) override;

 private:
  BScrollView* scrollView_ = nullptr;
};
