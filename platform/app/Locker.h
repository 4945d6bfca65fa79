#pragma once
// A recursive lock: the thread that holds it may lock it again, and must unlock as often.

#include <condition_variable>
#include <mutex>
#include <thread>

#include "app/SupportDefs.h"

class BLocker {
 public:
  explicit BLocker(const char* name = nullptr);
  ~BLocker();
  bool Lock();
  // B_OK, or B_TIMED_OUT when the lock was not had within the time (a negative time waits forever).
  status_t LockWithTimeout(bigtime_t timeout);
  void Unlock();
  bool IsLocked() const;  // held by the calling thread
  int32 CountLocks() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable released_;
  std::thread::id owner_;
  int32 count_ = 0;
};

// Holds a locker for the life of a scope.
class BAutolock {
 public:
  explicit BAutolock(BLocker* locker) : locker_(locker), locked_(locker->Lock()) {}
  explicit BAutolock(BLocker& locker) : BAutolock(&locker) {}
  ~BAutolock() {
    if (locked_) locker_->Unlock();
  }
  bool IsLocked() const { return locked_; }
  BAutolock(const BAutolock&) = delete;
  BAutolock& operator=(const BAutolock&) = delete;

 private:
  BLocker* locker_;
  bool locked_;
};
