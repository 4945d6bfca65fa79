#include "storage/UnnamedLink.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "storage/Xattr.h"

namespace storage_detail {

namespace {

// Set once the kernel has refused a link by descriptor and the /proc path has worked instead.
std::atomic<bool> linkByDescriptorRefused{false};

int LinkThroughProc(int fd, int dirFd, const char* name) {
  return linkat(AT_FDCWD, ProcFdPath(fd).c_str(), dirFd, name, AT_SYMLINK_FOLLOW);
}

}  // namespace

int LinkUnnamedFile(int fd, int dirFd, const char* name) {
  if (linkByDescriptorRefused.load(std::memory_order_relaxed)) {
    return LinkThroughProc(fd, dirFd, name);
  }
  if (linkat(fd, "", dirFd, name, AT_EMPTY_PATH) == 0) return 0;
  // An unprivileged caller on an older kernel gets ENOENT; anything else is the link's own
  // failure (a taken name, a full disk) and would fail alike through /proc.
  if (errno != ENOENT && errno != EPERM) return -1;
  const int result = LinkThroughProc(fd, dirFd, name);
  // Remembered only when /proc worked: a directory that has gone refuses both ways.
  if (result == 0) linkByDescriptorRefused.store(true, std::memory_order_relaxed);
  return result;
}

void LinkThroughProcForTesting(bool throughProc) {
  linkByDescriptorRefused.store(throughProc);
}

}  // namespace storage_detail
