#pragma once
// PollSchedule: "Poll every N minutes" while the reader runs. A timer of the kit's
// (BMessageRunner) sends the application one tick when the next poll is due, so nothing wakes
// in between; the tick asks Due(), which goes by the schedule's clock, and the timer is set
// again for whatever is left. A poll asked for by hand counts too: the next is due a whole
// interval after it. Tests hand in a clock of their own and post the ticks themselves.

#include <ctime>
#include <functional>
#include <memory>

#include "app/MessageRunner.h"
#include "app/Messenger.h"

class BMessage;

class PollSchedule {
 public:
  static constexpr uint32 kTick = 'PTIK';
  using Clock = std::function<time_t()>;

  // Ticks go to `target`; `clock` is the wall clock unless given.
  explicit PollSchedule(const BMessenger& target, Clock clock = nullptr);
  ~PollSchedule();

  // The interval of the settings ("PollMinutes"; none, 0 or anything that is not a number:
  // no polls of the schedule). A changed interval counts from now.
  void Configure(const BMessage& settings);
  int32 Minutes() const { return minutes_; }
  // A poll has started: the next one is due a whole interval later.
  void Polled();
  // On a tick: true when a poll is due now (the caller starts it and calls Polled); otherwise
  // the timer is set again for the time that is left.
  bool Due();
  // Seconds until the next poll by the schedule's clock; -1 with no schedule.
  time_t SecondsLeft() const;

  void SetClock(Clock clock);

 private:
  void Arm();

  BMessenger target_;
  Clock clock_;
  int32 minutes_ = 0;
  time_t next_ = 0;
  std::unique_ptr<BMessageRunner> timer_;
};
