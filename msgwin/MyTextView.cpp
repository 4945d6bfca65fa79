#include "msgwin/MyTextView.h"

#include "interface/ScrollBar.h"
#include "interface/ScrollView.h"

MyTextView::MyTextView(BRect frame, const char* name, BRect textRect, uint32 resizingMode,
                       uint32 flags)
    : BTextView(frame, name, textRect, resizingMode, flags) {}

void MyTextView::TargetedByScrollView(BScrollView* scrollView) {
  scrollView_ = scrollView;
  BTextView::TargetedByScrollView(scrollView);
}

void MyTextView::KeyDown(const char* bytes, int32 numBytes) {
  if (IsEditable()) {
    BTextView::KeyDown(bytes, numBytes);
    return;
  }
  if (scrollView_ == nullptr || numBytes < 1) return;
  BScrollBar* bar = scrollView_->ScrollBar(B_VERTICAL);
  if (bar == nullptr) return;
  float value = bar->Value();
  float min = 0, max = 0, small = 0, big = 0;
  bar->GetRange(&min, &max);
  bar->GetSteps(&small, &big);
  const float before = value;
  switch (bytes[0]) {
    case B_PAGE_UP:
      if (value > min) value -= big;
      break;
    case B_PAGE_DOWN:
      if (value < max) value += big;
      break;
    case B_UP_ARROW:
      if (value > min) value -= small;
      break;
    case B_DOWN_ARROW:
      if (value < max) value += small;
      break;
    default:
      break;
  }
  if (value != before) bar->SetValue(value);
}
