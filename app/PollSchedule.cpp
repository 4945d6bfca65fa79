#include "app/PollSchedule.h"

#include "app/Message.h"
#include "packets/BinkdConfig.h"

namespace {

time_t WallClock() {
  return std::time(nullptr);
}

}  // namespace

PollSchedule::PollSchedule(const BMessenger& target, Clock clock)
    : target_(target), clock_(clock ? std::move(clock) : Clock(WallClock)) {}

PollSchedule::~PollSchedule() = default;

void PollSchedule::SetClock(Clock clock) {
  clock_ = clock ? std::move(clock) : Clock(WallClock);
  if (minutes_ > 0) {
    next_ = clock_() + static_cast<time_t>(minutes_) * 60;
    Arm();
  }
}

void PollSchedule::Configure(const BMessage& settings) {
  const int32 minutes = PollMinutesOf(settings);
  if (minutes == minutes_) return;
  minutes_ = minutes;
  if (minutes_ == 0) {
    timer_.reset();
    return;
  }
  next_ = clock_() + static_cast<time_t>(minutes_) * 60;
  Arm();
}

void PollSchedule::Polled() {
  if (minutes_ == 0) return;
  next_ = clock_() + static_cast<time_t>(minutes_) * 60;
  Arm();
}

bool PollSchedule::Due() {
  if (minutes_ == 0) return false;
  if (clock_() >= next_) return true;
  Arm();
  return false;
}

time_t PollSchedule::SecondsLeft() const {
  if (minutes_ == 0) return -1;
  const time_t left = next_ - clock_();
  return left > 0 ? left : 0;
}

void PollSchedule::Arm() {
  // One tick at the due time; a clock set back or forward meanwhile is met by Due().
  const time_t left = SecondsLeft();
  timer_.reset();
  timer_ = std::make_unique<BMessageRunner>(
      target_, BMessage(kTick), static_cast<bigtime_t>(left > 0 ? left : 1) * 1000000, 1);
}
