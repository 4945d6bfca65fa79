#pragma once
// A BHandler receives messages that its looper dispatches to it.

#include <string>

#include "app/SupportDefs.h"

class BLooper;
class BMessage;

class BHandler {
 public:
  explicit BHandler(const char* name = nullptr);
  virtual ~BHandler();

  // Called on the looper's thread, with the looper locked. The default passes the message to
  // the next handler, or, at the end of the chain, does nothing.
  virtual void MessageReceived(BMessage* message);

  BLooper* Looper() const { return looper_; }
  const char* Name() const { return name_.c_str(); }
  void SetName(const char* name);
  BHandler* NextHandler() const { return next_; }
  void SetNextHandler(BHandler* handler) { next_ = handler; }
  bool LockLooper();
  void UnlockLooper();
  // A process-wide id that is never reused, so a messenger can tell a deleted handler from a
  // new one at the same address.
  uint64 HandlerId() const { return id_; }

 private:
  friend class BLooper;
  std::string name_;
  BLooper* looper_ = nullptr;
  BHandler* next_ = nullptr;
  uint64 id_ = 0;
};
