#include "interface/ScrollView.h"

#include "interface/ScrollBar.h"

namespace {

BRect OuterFrame(BView* target, bool horizontal, bool vertical, float border) {
  BRect frame = target != nullptr ? target->Frame() : BRect(0, 0, 0, 0);
  frame.InsetBy(-border, -border);
  if (vertical) frame.right += B_V_SCROLL_BAR_WIDTH;
  if (horizontal) frame.bottom += B_H_SCROLL_BAR_HEIGHT;
  return frame;
}

}  // namespace

float BScrollView::BorderSize(border_style border) {
  switch (border) {
    case B_FANCY_BORDER:
      return 2;
    case B_PLAIN_BORDER:
      return 1;
    default:
      return 0;
  }
}

BScrollView::BScrollView(const char* name, BView* target, uint32 resizingMode, uint32 flags,
                         bool horizontal, bool vertical, border_style border)
    : BView(OuterFrame(target, horizontal, vertical, BorderSize(border)), name, resizingMode,
            flags | B_WILL_DRAW | B_FRAME_EVENTS),
      target_(target),
      border_(border) {
  float inset = BorderSize(border);
  BRect bounds = Bounds();
  if (target_ != nullptr) {
    if (target_->Parent() != nullptr) target_->RemoveSelf();
    target_->MoveTo(inset, inset);
    AddChild(target_);
  }
  if (vertical) {
    BRect bar(bounds.right - inset - B_V_SCROLL_BAR_WIDTH + 1, inset, bounds.right - inset,
              bounds.bottom - inset - (horizontal ? B_H_SCROLL_BAR_HEIGHT : 0));
    vertical_ = new BScrollBar(bar, "_VSB_", target_, 0, 0, B_VERTICAL);
    AddChild(vertical_);
  }
  if (horizontal) {
    BRect bar(inset, bounds.bottom - inset - B_H_SCROLL_BAR_HEIGHT + 1,
              bounds.right - inset - (vertical ? B_V_SCROLL_BAR_WIDTH : 0), bounds.bottom - inset);
    horizontal_ = new BScrollBar(bar, "_HSB_", target_, 0, 0, B_HORIZONTAL);
    AddChild(horizontal_);
  }
  if (target_ != nullptr) target_->TargetedByScrollView(this);
}

BScrollView::~BScrollView() {
  if (target_ != nullptr) target_->TargetedByScrollView(nullptr);
}

BScrollBar* BScrollView::ScrollBar(orientation direction) const {
  return direction == B_VERTICAL ? vertical_ : horizontal_;
}

void BScrollView::Draw(BRect updateRect) {
  if (border_ == B_NO_BORDER) return;
  BRect bounds = Bounds();
  rgb_color high = HighColor();
  if (border_ == B_PLAIN_BORDER) {
    SetHighColor(ui_color(B_SHADOW_COLOR));
    StrokeRect(bounds);
  } else {
    // A raised look: dark edges outside, light ones inside, as a sunken well.
    SetHighColor(ui_color(B_SHADOW_COLOR));
    StrokeLine(bounds.LeftBottom(), bounds.LeftTop());
    StrokeLine(bounds.LeftTop(), bounds.RightTop());
    SetHighColor(ui_color(B_SHINE_COLOR));
    StrokeLine(bounds.RightTop(), bounds.RightBottom());
    StrokeLine(bounds.RightBottom(), bounds.LeftBottom());
    bounds.InsetBy(1, 1);
    SetHighColor(make_color(80, 80, 80));
    StrokeLine(bounds.LeftBottom(), bounds.LeftTop());
    StrokeLine(bounds.LeftTop(), bounds.RightTop());
    SetHighColor(ui_color(B_PANEL_BACKGROUND_COLOR));
    StrokeLine(bounds.RightTop(), bounds.RightBottom());
    StrokeLine(bounds.RightBottom(), bounds.LeftBottom());
  }
  SetHighColor(high);
}
