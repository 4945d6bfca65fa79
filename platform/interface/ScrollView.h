#pragma once
// BScrollView: a frame around a target view with scroll bars that scroll it. The scroll view
// takes the target's place: its frame is the target's frame grown by the border and the bars,
// and the target becomes its child. The target learns of it through TargetedByScrollView().

#include "interface/View.h"

class BScrollBar;

class BScrollView : public BView {
 public:
  BScrollView(const char* name, BView* target, uint32 resizingMode = B_FOLLOW_LEFT_TOP,
              uint32 flags = 0, bool horizontal = false, bool vertical = false,
              border_style border = B_FANCY_BORDER);
  ~BScrollView() override;

  void Draw(BRect updateRect) override;

  BScrollBar* ScrollBar(orientation direction) const;
  BView* Target() const { return target_; }
  border_style Border() const { return border_; }

 private:
  static float BorderSize(border_style border);

  BView* target_;
  BScrollBar* horizontal_ = nullptr;
  BScrollBar* vertical_ = nullptr;
  border_style border_;
};
