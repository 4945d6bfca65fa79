#pragma once
// A BMessenger names a handler in a looper by ids, so it stays safe to use after its target
// has been deleted: sending then gives B_BAD_PORT_ID.

#include "app/SupportDefs.h"

class BHandler;
class BLooper;
class BMessage;

class BMessenger {
 public:
  BMessenger();
  // Targets the handler in its looper, or the looper (its preferred handler) when only a
  // looper is given.
  explicit BMessenger(const BHandler* handler, const BLooper* looper = nullptr,
                      status_t* result = nullptr);
  BMessenger(const BMessenger&) = default;
  BMessenger& operator=(const BMessenger&) = default;

  bool IsValid() const;  // the looper still exists and has not begun to quit
  status_t SendMessage(uint32 command) const;
  status_t SendMessage(const BMessage* message, BHandler* replyTo = nullptr) const;
  // The target while it exists (not safe to use unless locked through LockTarget()). The
  // handler is null when the messenger targets the looper's preferred handler.
  BHandler* Target(BLooper** looper) const;
  bool LockTarget() const;
  bool operator==(const BMessenger& other) const;
  bool operator!=(const BMessenger& other) const { return !(*this == other); }

 private:
  friend class BMessage;  // carries messengers in fields of their own type
  uint64 looperId_ = 0;
  uint64 handlerId_ = 0;
};
