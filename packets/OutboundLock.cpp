#include "packets/OutboundLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

ExportLock::~ExportLock() {
  if (fd_ >= 0) close(fd_);
}

status_t ExportLock::Take(const std::string& outboundDir) {
  if (fd_ >= 0) return B_OK;
  const int fd = open(outboundDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return status_from_errno(errno);
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    const status_t error = errno == EWOULDBLOCK ? B_BUSY : status_from_errno(errno);
    close(fd);
    return error;
  }
  fd_ = fd;
  return B_OK;
}

BusyFlag::~BusyFlag() {
  Release();
}

status_t BusyFlag::Take(const std::string& path) {
  Release();
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return errno == EEXIST ? B_BUSY : status_from_errno(errno);
  // Mailers read the owner's process id from the flag.
  char pid[24];
  const int length = std::snprintf(pid, sizeof pid, "%d\n", static_cast<int>(getpid()));
  if (length > 0 && write(fd, pid, static_cast<size_t>(length)) < 0) {
    // The flag works by existing; a short note of the owner is a courtesy.
  }
  close(fd);
  path_ = path;
  return B_OK;
}

void BusyFlag::Release() {
  if (!path_.empty()) unlink(path_.c_str());
  path_.clear();
}
