#include "packets/SaveTally.h"

#include "app/Errors.h"

void SaveTally::Expect() {
  std::lock_guard<std::mutex> hold(lock_);
  ++pending_;
}

void SaveTally::Done(status_t result, const char* what) {
  std::lock_guard<std::mutex> hold(lock_);
  if (result == B_FILE_EXISTS) {
    ++duplicates_;
  } else if (result == B_OK) {
    ++imported_;
    saved_ = true;
  } else if (firstError_ == B_OK) {
    firstError_ = result;
    if (what != nullptr) firstErrorMessage_ = what;
  }
  // Notified under the lock: the waiter may destroy the tally as soon as it sees zero.
  if (--pending_ == 0) allDone_.notify_all();
}

void SaveTally::WaitAll() {
  std::unique_lock<std::mutex> hold(lock_);
  allDone_.wait(hold, [this] { return pending_ == 0; });
}

int32 SaveTally::Imported() const {
  std::lock_guard<std::mutex> hold(lock_);
  return imported_;
}

int32 SaveTally::Duplicates() const {
  std::lock_guard<std::mutex> hold(lock_);
  return duplicates_;
}

bool SaveTally::Saved() const {
  std::lock_guard<std::mutex> hold(lock_);
  return saved_;
}

status_t SaveTally::FirstError() const {
  std::lock_guard<std::mutex> hold(lock_);
  return firstError_;
}

std::string SaveTally::FirstErrorMessage() const {
  std::lock_guard<std::mutex> hold(lock_);
  return firstErrorMessage_;
}
