#pragma once
// BMessageRunner: sends a copy of a message to a target after an interval, again after each
// further interval, `count` times in all (or until it is deleted, for a count below 0). The
// waiting is a thread of the runner's own that sleeps on a condition until the next time, so
// an idle program still uses no CPU; deleting the runner stops it at once.

#include <condition_variable>
#include <mutex>
#include <thread>

#include "app/Message.h"
#include "app/Messenger.h"

class BMessageRunner {
 public:
  BMessageRunner(const BMessenger& target, const BMessage& message, bigtime_t interval,
                 int32 count = -1);
  ~BMessageRunner();
  BMessageRunner(const BMessageRunner&) = delete;
  BMessageRunner& operator=(const BMessageRunner&) = delete;

  // B_OK while the runner has sends left; B_BAD_VALUE for an interval that is not positive.
  status_t InitCheck() const;
  bigtime_t Interval() const { return interval_; }

 private:
  void Run();

  BMessenger target_;
  BMessage message_;
  bigtime_t interval_;
  int32 count_;
  mutable std::mutex lock_;
  std::condition_variable wake_;
  bool stopping_ = false;
  bool done_ = false;
  std::thread thread_;
};
