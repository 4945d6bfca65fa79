#include "app/Handler.h"

#include <atomic>

#include "app/Looper.h"

namespace {
std::atomic<uint64> gNextHandlerId{1};
}

BHandler::BHandler(const char* name) : name_(name ? name : ""), id_(gNextHandlerId++) {}

BHandler::~BHandler() {
  if (looper_ != nullptr && looper_ != this) looper_->RemoveHandler(this);
}

void BHandler::MessageReceived(BMessage* message) {
  if (next_ != nullptr) next_->MessageReceived(message);
}

void BHandler::SetName(const char* name) {
  name_ = name ? name : "";
}

bool BHandler::LockLooper() {
  BLooper* looper = looper_;
  if (looper == nullptr || !looper->Lock()) return false;
  // The handler may have moved while we waited for the lock.
  if (looper_ != looper) {
    looper->Unlock();
    return false;
  }
  return true;
}

void BHandler::UnlockLooper() {
  if (looper_ != nullptr) looper_->Unlock();
}
