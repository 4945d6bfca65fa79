/*
 * Pairs a model message with a target and sends stamped copies of it. Invoke() gets its copy from
 * PrepareInvocation(), adds the invoker as "source" and passes it to Deliver(), which reports a
 * target that is no longer valid.
 */
#include "interface/Invoker.h"

#include "app/Handler.h"
#include "app/Looper.h"
#include "app/Message.h"
#include "app/OS.h"

BInvoker::BInvoker() = default;

BInvoker::BInvoker(BMessage* message, const BHandler* handler, const BLooper* looper)
    : message_(message) {
  if (handler != nullptr || looper != nullptr) SetTarget(handler, looper);
}

BInvoker::BInvoker(BMessage* message, BMessenger target) : message_(message) {
  SetTarget(target);
}

BInvoker::~BInvoker() = default;

status_t BInvoker::SetMessage(BMessage* message) {
  // Resetting to the pointer already held would delete the message and keep a dangling pointer to
  // it.
  if (message_.get() != message) message_.reset(message);
  return B_OK;
}

uint32 BInvoker::Command() const {
  return message_ ? message_->what : 0;
}

status_t BInvoker::SetTarget(const BHandler* handler, const BLooper* looper) {
  if (handler == nullptr && looper == nullptr) {
    messenger_ = BMessenger();
    hasTarget_ = false;
    return B_OK;
  }
  // A handler outside any looper is refused unless it is a looper itself. The previous target
  // stays in force then.
  if (handler != nullptr && looper == nullptr && handler->Looper() == nullptr &&
      dynamic_cast<const BLooper*>(handler) == nullptr)
    return B_BAD_VALUE;
  status_t result = B_OK;
  messenger_ = BMessenger(handler, looper, &result);
  hasTarget_ = result == B_OK;
  return result;
}

status_t BInvoker::SetTarget(BMessenger messenger) {
  messenger_ = messenger;
  hasTarget_ = messenger.IsValid();
  return B_OK;
}

BHandler* BInvoker::Target(BLooper** looper) const {
  return messenger_.Target(looper);
}

std::unique_ptr<BMessage> BInvoker::PrepareInvocation(const BMessage* message) const {
  const BMessage* model = message != nullptr ? message : message_.get();
  if (model == nullptr) return nullptr;
  auto copy = std::make_unique<BMessage>(*model);
  // Adding to an existing name appends a value, so an old "when" in the model must go first.
  copy->RemoveName("when");
  copy->AddInt64("when", system_time());
  return copy;
}

status_t BInvoker::Deliver(const BMessage& message) const {
  if (!messenger_.IsValid()) return B_BAD_PORT_ID;
  return messenger_.SendMessage(&message);
}

status_t BInvoker::Invoke(BMessage* message) {
  auto copy = PrepareInvocation(message);
  if (!copy) return B_BAD_VALUE;
  copy->RemoveName("source");
  copy->AddPointer("source", this);
  return Deliver(*copy);
}
