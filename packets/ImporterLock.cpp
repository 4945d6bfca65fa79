#include "packets/ImporterLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "app/Errors.h"

ImporterLock::~ImporterLock() {
  Release();
}

status_t ImporterLock::Acquire(const std::string& inboundDir) {
  Release();
  // Each Acquire opens the directory anew: an flock belongs to its open file, so two importers
  // of one process exclude each other as two processes do.
  const int fd = open(inboundDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return status_from_errno(errno);
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    const int error = errno;
    close(fd);
    return error == EWOULDBLOCK ? B_BUSY : status_from_errno(error);
  }
  fd_ = fd;
  return B_OK;
}

void ImporterLock::Release() {
  if (fd_ < 0) return;
  // Closing the only descriptor of the open directory lets go of the lock.
  close(fd_);
  fd_ = -1;
}

namespace {

std::string RequestPath(const std::string& inboundDir) {
  return inboundDir + "/" + ImporterLock::kRequestName;
}

}  // namespace

status_t ImporterLock::LeaveRequest(const std::string& inboundDir) {
  const int fd = open(RequestPath(inboundDir).c_str(),
                      O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
  if (fd < 0) return status_from_errno(errno);
  close(fd);
  return B_OK;
}

bool ImporterLock::TakeRequest(const std::string& inboundDir) {
  return unlink(RequestPath(inboundDir).c_str()) == 0;
}

bool ImporterLock::RequestWaiting(const std::string& inboundDir) {
  struct stat st;
  return lstat(RequestPath(inboundDir).c_str(), &st) == 0;
}
