#include "app/Messenger.h"

#include "app/Looper.h"

BMessenger::BMessenger() = default;

BMessenger::BMessenger(const BHandler* handler, const BLooper* looper, status_t* result) {
  status_t status = B_OK;
  if (handler != nullptr) {
    BLooper* owner = handler->Looper();
    if (owner == nullptr) {
      status = B_BAD_VALUE;
    } else if (looper != nullptr && looper != owner) {
      status = B_MISMATCHED_VALUES;
    } else {
      looperId_ = owner->LooperId();
      handlerId_ = handler->HandlerId();
    }
  } else if (looper != nullptr) {
    looperId_ = looper->LooperId();
  } else {
    status = B_BAD_VALUE;
  }
  if (result != nullptr) *result = status;
}

bool BMessenger::IsValid() const {
  return looperId_ != 0 && BLooper::IsOpenById(looperId_);
}

status_t BMessenger::SendMessage(uint32 command) const {
  BMessage message(command);
  return SendMessage(&message);
}

status_t BMessenger::SendMessage(const BMessage* message, BHandler* replyTo) const {
  if (message == nullptr) return B_BAD_VALUE;
  if (looperId_ == 0) return B_BAD_PORT_ID;
  return BLooper::PostById(looperId_, handlerId_, message);
}

BHandler* BMessenger::Target(BLooper** looper) const {
  BHandler* handler = nullptr;
  BLooper* found = looperId_ != 0 ? BLooper::FindById(looperId_, handlerId_, &handler) : nullptr;
  if (looper != nullptr) *looper = found;
  return handler;
}

bool BMessenger::LockTarget() const {
  return looperId_ != 0 && BLooper::LockById(looperId_);
}

bool BMessenger::operator==(const BMessenger& other) const {
  return looperId_ == other.looperId_ && handlerId_ == other.handlerId_;
}
