#pragma once
// BInvoker: a message and the target it is sent to. Controls and menu items are invokers; each
// invocation posts a copy of the message, so the model message stays untouched and reusable.

#include <memory>

#include "app/Messenger.h"
#include "app/SupportDefs.h"

class BHandler;
class BLooper;
class BMessage;

class BInvoker {
 public:
  BInvoker();
  // Takes ownership of `message` (which may be null: then invoking sends nothing).
  BInvoker(BMessage* message, const BHandler* handler, const BLooper* looper = nullptr);
  BInvoker(BMessage* message, BMessenger target);
  virtual ~BInvoker();
  BInvoker(const BInvoker&) = delete;
  BInvoker& operator=(const BInvoker&) = delete;

  // Replaces (and deletes) the current message; takes ownership of the new one.
  virtual status_t SetMessage(BMessage* message);
  BMessage* Message() const { return message_.get(); }
  uint32 Command() const;

  // A handler in a looper, or a looper alone (its preferred handler). B_BAD_VALUE when the
  // handler belongs to no looper and no looper is given.
  virtual status_t SetTarget(const BHandler* handler, const BLooper* looper = nullptr);
  virtual status_t SetTarget(BMessenger messenger);
  bool IsTargetLocal() const { return true; }
  BHandler* Target(BLooper** looper = nullptr) const;
  BMessenger Messenger() const { return messenger_; }
  // True once a target was set explicitly; owners use it to fill in their default target.
  bool HasTarget() const { return hasTarget_; }

  // Posts a copy of `message` (or of the invoker's own message when null) with "when" (the
  // system time) added. B_BAD_VALUE when there is nothing to send, B_BAD_PORT_ID when the target
  // is gone.
  virtual status_t Invoke(BMessage* message = nullptr);

 protected:
  // The copy Invoke would send, with "when" already in it; null when there is nothing to send.
  std::unique_ptr<BMessage> PrepareInvocation(const BMessage* message) const;
  status_t Deliver(const BMessage& message) const;

 private:
  std::unique_ptr<BMessage> message_;
  BMessenger messenger_;
  bool hasTarget_ = false;
};
