#include "app/Locker.h"

#include <chrono>

BLocker::BLocker(const char* name) {}

BLocker::~BLocker() = default;

bool BLocker::Lock() {
  return LockWithTimeout(-1) == B_OK;
}

status_t BLocker::LockWithTimeout(bigtime_t timeout) {
  std::thread::id self = std::this_thread::get_id();
  std::unique_lock<std::mutex> guard(mutex_);
  if (count_ > 0 && owner_ == self) {
    ++count_;
    return B_OK;
  }
  auto isFree = [this] { return count_ == 0; };
  if (timeout < 0) {
    released_.wait(guard, isFree);
  } else if (!released_.wait_for(guard, std::chrono::microseconds(timeout), isFree)) {
    return B_TIMED_OUT;
  }
  owner_ = self;
  count_ = 1;
  return B_OK;
}

void BLocker::Unlock() {
  std::lock_guard<std::mutex> guard(mutex_);
  // Unlocking a lock the caller does not hold is a bug in the caller; ignoring it keeps the
  // real holder's lock intact.
  if (count_ == 0 || owner_ != std::this_thread::get_id()) return;
  if (--count_ == 0) {
    owner_ = std::thread::id();
    released_.notify_one();
  }
}

bool BLocker::IsLocked() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return count_ > 0 && owner_ == std::this_thread::get_id();
}

int32 BLocker::CountLocks() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return count_;
}
