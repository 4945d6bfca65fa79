#pragma once
// ImporterLock: one import at a time per inbound directory, whoever starts it (the reader's
// menu, a second click, the command-line program). It is an flock on the inbound directory
// itself, so it holds across processes, leaves no file behind, and the kernel lets go of it
// when its holder ends, also by a crash.

#include <string>

#include "app/SupportDefs.h"

class ImporterLock {
 public:
  ImporterLock() = default;
  ~ImporterLock();
  ImporterLock(const ImporterLock&) = delete;
  ImporterLock& operator=(const ImporterLock&) = delete;

  // Takes the lock of `inboundDir` without waiting: B_OK; B_BUSY when another import holds it;
  // the error of the file system when the directory cannot be opened.
  status_t Acquire(const std::string& inboundDir);
  void Release();
  bool IsHeld() const { return fd_ >= 0; }

  // An import that finds another one running leaves a request in the inbound directory (the
  // file kRequestName); the running one takes it and walks the directory once more, so what
  // arrived after its walk began is imported too.
  static constexpr const char* kRequestName = ".mobek-import-request";
  static status_t LeaveRequest(const std::string& inboundDir);
  // Removes a waiting request: true when there was one.
  static bool TakeRequest(const std::string& inboundDir);
  static bool RequestWaiting(const std::string& inboundDir);

 private:
  int fd_ = -1;
};
