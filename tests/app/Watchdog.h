#pragma once
// Test helpers: a guard that ends a hanging test with a failure, and waiting on a condition
// with a time-out instead of sleeping.

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>

// Aborts the test binary when the guarded scope has not ended in time, so that a dead lock
// shows up as a failed test instead of a hung CI job.
class Watchdog {
 public:
  explicit Watchdog(std::chrono::milliseconds limit = std::chrono::seconds(20))
      : thread_([this, limit] {
          std::unique_lock<std::mutex> guard(mutex_);
          if (!done_.wait_for(guard, limit, [this] { return finished_; })) {
            fprintf(stderr, "Watchdog: the test did not finish within %lld ms\n",
                    static_cast<long long>(limit.count()));
            std::abort();
          }
        }) {}
  ~Watchdog() {
    {
      std::lock_guard<std::mutex> guard(mutex_);
      finished_ = true;
    }
    done_.notify_all();
    thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  bool finished_ = false;
  std::thread thread_;
};

// State shared between a test and the threads it starts; Wait returns false on time-out.
class Signal {
 public:
  // Notifies under the lock, so that a waiter that then destroys the signal cannot race the
  // notification.
  void Update(const std::function<void()>& change) {
    std::lock_guard<std::mutex> guard(mutex_);
    change();
    changed_.notify_all();
  }
  bool Wait(const std::function<bool()>& condition,
            std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    std::unique_lock<std::mutex> guard(mutex_);
    return changed_.wait_for(guard, limit, condition);
  }
  std::mutex& Mutex() { return mutex_; }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
};
