#include "packets/OutboundLock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "app/ProcessState.h"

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

namespace {

// Makes the flag, holding our process id; EEXIST when one is there.
int MakeFlag(const std::string& path) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return errno;
  // Mailers read the owner's process id from the flag.
  char pid[24];
  const int length = std::snprintf(pid, sizeof pid, "%d\n", static_cast<int>(getpid()));
  if (length > 0 && write(fd, pid, static_cast<size_t>(length)) < 0) {
    // The flag works by existing; a short note of the owner is a courtesy.
  }
  close(fd);
  return 0;
}

// Why the flag at `path` is stale ("" when it is not, or cannot be told): a flag that is not
// a plain file, or whose owner cannot be read, counts as held.
std::string StaleReason(const std::string& path, struct stat* flag) {
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return "";
  char text[64] = {};
  const bool regular = fstat(fd, flag) == 0 && S_ISREG(flag->st_mode);
  const ssize_t n = regular ? read(fd, text, sizeof text - 1) : -1;
  close(fd);
  if (!regular) return "";
  char reason[160];
  long pid = -1;
  if (n > 0) {
    char* end = nullptr;
    pid = std::strtol(text, &end, 10);
    if (end == text) pid = -1;
  }
  // Our own id in a flag we do not hold is left by an earlier process of that id.
  if (pid > 0 && (pid == getpid() || !ProcessRuns(static_cast<pid_t>(pid)))) {
    std::snprintf(reason, sizeof reason, "process %ld, which made it, no longer runs", pid);
    return reason;
  }
  const time_t age = std::time(nullptr) - flag->st_mtime;
  if (age > BusyFlag::kStaleBusyAge) {
    std::snprintf(reason, sizeof reason, "nobody has touched it for %ld hours",
                  static_cast<long>(age / 3600));
    return reason;
  }
  return "";
}

}  // namespace

status_t BusyFlag::Take(const std::string& path, std::string* takenOver) {
  Release();
  if (takenOver != nullptr) takenOver->clear();
  int error = MakeFlag(path);
  if (error == EEXIST) {
    struct stat flag;
    const std::string reason = StaleReason(path, &flag);
    if (reason.empty()) return B_BUSY;
    // Only the flag that was judged goes; one made meanwhile by its rightful owner stays.
    struct stat now;
    if (lstat(path.c_str(), &now) != 0 || now.st_ino != flag.st_ino || now.st_dev != flag.st_dev)
      return B_BUSY;
    if (unlink(path.c_str()) != 0 && errno != ENOENT) return status_from_errno(errno);
    error = MakeFlag(path);
    if (error == EEXIST) return B_BUSY;
    if (error == 0 && takenOver != nullptr) *takenOver = reason;
  }
  if (error != 0) return status_from_errno(error);
  path_ = path;
  return B_OK;
}

void BusyFlag::Release() {
  if (!path_.empty()) unlink(path_.c_str());
  path_.clear();
}
