#pragma once
// The setup tool runs once at a time per program file: two copies editing one settings file
// would overwrite each other's saves.

#include "app/SupportDefs.h"

class SingleLaunch {
 public:
  // Claims the program file `programPath` for this process.
  explicit SingleLaunch(const char* programPath);
  ~SingleLaunch();
  SingleLaunch(const SingleLaunch&) = delete;
  SingleLaunch& operator=(const SingleLaunch&) = delete;

  // B_OK when this process holds the claim, B_BUSY when another copy runs already, another
  // error when the program file could not be opened (the launch then goes ahead unguarded).
  status_t InitCheck() const { return status_; }

 private:
  int fd_ = -1;
  status_t status_ = B_NO_INIT;
};
