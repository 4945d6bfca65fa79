#include "app/MessageRunner.h"

#include <chrono>

BMessageRunner::BMessageRunner(const BMessenger& target, const BMessage& message,
                               bigtime_t interval, int32 count)
    : target_(target), message_(message), interval_(interval), count_(count) {
  if (interval_ <= 0 || count_ == 0) {
    done_ = true;
    return;
  }
  thread_ = std::thread([this] { Run(); });
}

BMessageRunner::~BMessageRunner() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

status_t BMessageRunner::InitCheck() const {
  if (interval_ <= 0) return B_BAD_VALUE;
  std::lock_guard<std::mutex> hold(lock_);
  return done_ ? B_ERROR : B_OK;
}

void BMessageRunner::Run() {
  // Steady time, so a change of the wall clock neither hurries nor holds back a send.
  auto next = std::chrono::steady_clock::now() + std::chrono::microseconds(interval_);
  std::unique_lock<std::mutex> hold(lock_);
  while (!stopping_) {
    if (!wake_.wait_until(hold, next, [this] { return stopping_; })) {
      hold.unlock();
      // A target that is gone takes nothing more: the runner is done.
      const bool sent = target_.SendMessage(&message_) == B_OK || target_.IsValid();
      hold.lock();
      if (!sent || (count_ > 0 && --count_ == 0)) break;
      next += std::chrono::microseconds(interval_);
    }
  }
  done_ = true;
}
