#include "SingleLaunch.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

SingleLaunch::SingleLaunch(const char* programPath) {
  // A lock on the program file itself needs no lock file of its own and ends with the
  // process, however it ends.
  fd_ = open(programPath, O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) {
    status_ = status_from_errno(errno);
    return;
  }
  if (flock(fd_, LOCK_EX | LOCK_NB) == 0) {
    status_ = B_OK;
  } else {
    status_ = errno == EWOULDBLOCK ? B_BUSY : status_from_errno(errno);
  }
}

SingleLaunch::~SingleLaunch() {
  if (fd_ >= 0) close(fd_);
}
