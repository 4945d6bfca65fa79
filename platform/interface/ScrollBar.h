#pragma once
// BScrollBar: a value in a range that scrolls its target view. Setting the value (from code or
// by the user) calls ValueChanged(), which scrolls the target so that its Bounds() start at the
// value along the bar's orientation. The arrows move by the small step, a click in the trough by
// the big step; the knob's length shows the proportion (0 to 1) of the content that is visible.

#include "interface/View.h"

class QScrollBar;

constexpr float B_V_SCROLL_BAR_WIDTH = 14;
constexpr float B_H_SCROLL_BAR_HEIGHT = 14;

class BScrollBar : public BView {
 public:
  BScrollBar(BRect frame, const char* name, BView* target, float min, float max,
             orientation direction);
  ~BScrollBar() override;

  // Hook: the default scrolls the target.
  virtual void ValueChanged(float newValue);
  void MessageReceived(BMessage* message) override;

  void SetValue(float value);  // kept within the range
  float Value() const { return value_; }
  void SetRange(float min, float max);  // the value is moved into the new range
  void GetRange(float* min, float* max) const;
  void SetSteps(float smallStep, float bigStep);
  void GetSteps(float* smallStep, float* bigStep) const;
  void SetProportion(float proportion);
  float Proportion() const { return proportion_; }
  void SetTarget(BView* target);
  void SetTarget(const char* targetName);  // a view of the bar's window, by name
  BView* Target() const { return target_; }
  orientation Orientation() const { return orientation_; }

  // The Qt scroll bar (interface kit internals and the test driver).
  QScrollBar* Bar() const { return bar_; }

 private:
  void SyncWidget();
  void UserMoved(int position);

  QScrollBar* bar_;
  BView* target_ = nullptr;
  orientation orientation_;
  float min_;
  float max_;
  float value_ = 0;
  float smallStep_ = 1;
  float bigStep_ = 10;
  float proportion_ = 0;
  bool syncing_ = false;    // the widget is being set from our values
  bool notifying_ = false;  // ValueChanged() is on the stack
};
