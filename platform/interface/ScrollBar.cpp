/*
 * Keeps a float value, range and steps, and mirrors them into an integer QScrollBar through
 * SyncWidget(). A user's move travels the other way: Qt's valueChanged leads to UserMoved(), which
 * posts a message to the window, and MessageReceived() then calls SetValue(). SetValue() is the
 * one place that changes the value and calls ValueChanged(), which scrolls the target. Two flags
 * stop loops, one for widget updates made here and one for targets that set the bar while
 * scrolling.
 */
#include "interface/ScrollBar.h"

#include <QAbstractSlider>
#include <QObject>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

#include "app/Message.h"
#include "interface/Window.h"

namespace {

// A move of the knob by the user, taken into the window's queue; "value" is the new value.
constexpr uint32 kUserMoved = '_SBM';

int Round(float value) {
  return static_cast<int>(std::lround(value));
}

}  // namespace

BScrollBar::BScrollBar(BRect frame, const char* name, BView* target, float min, float max,
                       orientation direction)
    : BView(frame, name,
            direction == B_VERTICAL ? B_FOLLOW_RIGHT | B_FOLLOW_TOP_BOTTOM
                                    : B_FOLLOW_LEFT_RIGHT | B_FOLLOW_BOTTOM,
            B_WILL_DRAW | B_FRAME_EVENTS,
            new QScrollBar(direction == B_VERTICAL ? Qt::Vertical : Qt::Horizontal)),
      orientation_(direction),
      min_(min),
      max_(std::max(min, max)) {
  bar_ = static_cast<QScrollBar*>(Widget());
  bar_->setFocusPolicy(Qt::NoFocus);
  SyncWidget();
  // Arrows and trough move by our steps, not Qt's: the action is adjusted before it applies.
  QObject::connect(bar_, &QAbstractSlider::actionTriggered, [this](int action) {
    float step = 0;
    switch (action) {
      case QAbstractSlider::SliderSingleStepAdd:
        step = smallStep_;
        break;
      case QAbstractSlider::SliderSingleStepSub:
        step = -smallStep_;
        break;
      case QAbstractSlider::SliderPageStepAdd:
        step = bigStep_;
        break;
      case QAbstractSlider::SliderPageStepSub:
        step = -bigStep_;
        break;
      default:
        return;
    }
    // Qt takes the value from the slider position once this handler returns. With value 95, big
    // step 10 and range 0 to 100, the position becomes 100. Drags take the default branch and keep
    // Qt's position.
    bar_->setSliderPosition(Round(std::clamp(value_ + step, min_, max_)));
  });
  QObject::connect(bar_, &QAbstractSlider::valueChanged, [this](int position) {
    // Changes made by SyncWidget() are ignored here, so only the user's moves are posted.
    if (!syncing_) UserMoved(position);
  });
  SetTarget(target);
}

BScrollBar::~BScrollBar() {
  // The lambdas capture this without a context object, so they must be unhooked before the bar's
  // members go.
  QObject::disconnect(bar_, nullptr, nullptr, nullptr);
  if (target_ != nullptr && target_->ScrollBar(orientation_) == this)
    target_->SetScrollBar(orientation_, nullptr);
}

// Without a window there is no queue to post to, so the value is set at once.
void BScrollBar::UserMoved(int position) {
  // The user's move runs as a handler of the window, one at a time with the others.
  if (Window() == nullptr) {
    SetValue(static_cast<float>(position));
    return;
  }
  BMessage message(kUserMoved);
  message.AddFloat("value", static_cast<float>(position));
  Window()->PostMessage(&message, this);
}

void BScrollBar::MessageReceived(BMessage* message) {
  float value = 0;
  if (message->what == kUserMoved && message->FindFloat("value", &value) == B_OK) {
    SetValue(value);
    return;
  }
  BView::MessageReceived(message);
}

// Only the bar's own axis changes: a target at (30, 0) with a vertical bar set to 50 scrolls to
// (30, 50).
void BScrollBar::ValueChanged(float newValue) {
  if (target_ == nullptr) return;
  BPoint origin = target_->Bounds().LeftTop();
  if (orientation_ == B_VERTICAL)
    origin.y = newValue;
  else
    origin.x = newValue;
  target_->ScrollTo(origin);
}

void BScrollBar::SetValue(float value) {
  value = std::clamp(value, min_, max_);
  if (value == value_) {
    // The knob may stand away from the value even when the value is unchanged, so it is put back.
    SyncWidget();
    return;
  }
  value_ = value;
  SyncWidget();
  // A target that scrolls itself and sets the bar again from its ScrollTo() ends here.
  if (notifying_) return;
  notifying_ = true;
  ValueChanged(value_);
  notifying_ = false;
}

void BScrollBar::SetRange(float min, float max) {
  min_ = min;
  max_ = std::max(min, max);
  // With value 80 and a new range of 0 to 50, this gives 50, and SetValue() below then scrolls the
  // target. A value still in range causes no notification.
  float kept = std::clamp(value_, min_, max_);
  SyncWidget();
  if (kept != value_) SetValue(kept);
}

void BScrollBar::GetRange(float* min, float* max) const {
  if (min != nullptr) *min = min_;
  if (max != nullptr) *max = max_;
}

void BScrollBar::SetSteps(float smallStep, float bigStep) {
  smallStep_ = std::max(0.0f, smallStep);
  bigStep_ = std::max(0.0f, bigStep);
  SyncWidget();
}

void BScrollBar::GetSteps(float* smallStep, float* bigStep) const {
  if (smallStep != nullptr) *smallStep = smallStep_;
  if (bigStep != nullptr) *bigStep = bigStep_;
}

void BScrollBar::SetProportion(float proportion) {
  proportion_ = std::clamp(proportion, 0.0f, 1.0f);
  SyncWidget();
}

void BScrollBar::SetTarget(BView* target) {
  // The old target is released only if it still names this bar; another bar may have taken its
  // place.
  if (target_ != nullptr && target_->ScrollBar(orientation_) == this)
    target_->SetScrollBar(orientation_, nullptr);
  target_ = target;
  if (target_ != nullptr) target_->SetScrollBar(orientation_, this);
}

void BScrollBar::SetTarget(const char* targetName) {
  if (targetName == nullptr || Window() == nullptr) return;
  SetTarget(Window()->FindView(targetName));
}

void BScrollBar::SyncWidget() {
  // Setting the range or the value can make Qt emit valueChanged; the flag marks those signals as
  // ours. The range goes first because Qt clamps the value to it.
  syncing_ = true;
  bar_->setRange(Round(min_), Round(max_));
  bar_->setSingleStep(std::max(1, Round(smallStep_)));
  // Qt sizes the knob from the page step: knob / trough = page / (range + page).
  float span = max_ - min_;
  int page = Round(bigStep_);
  // Solved for the page: a span of 300 and proportion 0.25 give 300 * 0.25 / 0.75 = 100, and 100 /
  // (300 + 100) is 0.25 again. At 1 the divisor would be zero, so a page 1000 times the span
  // nearly fills the trough. At 0 the big step sets the page.
  if (proportion_ > 0 && proportion_ < 1)
    page = Round(span * proportion_ / (1 - proportion_));
  else if (proportion_ >= 1)
    page = std::max(1, Round(span) * 1000);
  bar_->setPageStep(std::max(1, page));
  bar_->setValue(Round(value_));
  syncing_ = false;
}
