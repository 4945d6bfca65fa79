#include "storage/Xattr.h"

#include <sys/xattr.h>

#include <cerrno>

namespace storage_detail {

namespace {

status_t XattrStatus(int err) {
  if (err == ENODATA) return B_ENTRY_NOT_FOUND;
  if (err == ENOTSUP) return B_UNSUPPORTED;
  if (err == E2BIG || err == ERANGE) return B_BAD_VALUE;
  return status_from_errno(err);
}

ssize_t GetX(int fd, bool pathOnly, const char* name, void* buffer, size_t size) {
  if (pathOnly) return getxattr(ProcFdPath(fd).c_str(), name, buffer, size);
  return fgetxattr(fd, name, buffer, size);
}

}  // namespace

std::string ProcFdPath(int fd) {
  return "/proc/self/fd/" + std::to_string(fd);
}

status_t ReadXattr(int fd, bool pathOnly, const char* name, std::string* out) {
  char small[4096];
  ssize_t n = GetX(fd, pathOnly, name, small, sizeof small);
  if (n >= 0) {
    out->assign(small, static_cast<size_t>(n));
    return B_OK;
  }
  // Larger than the first try: ask for the size, which may change again before the next read.
  for (int attempt = 0; attempt < 4 && errno == ERANGE; attempt++) {
    const ssize_t size = GetX(fd, pathOnly, name, nullptr, 0);
    if (size < 0) break;
    out->resize(static_cast<size_t>(size));
    n = GetX(fd, pathOnly, name, out->data(), out->size());
    if (n >= 0) {
      out->resize(static_cast<size_t>(n));
      return B_OK;
    }
  }
  return XattrStatus(errno);
}

status_t ReadXattrAtPath(const char* path, const char* name, std::string* out) {
  char small[4096];
  ssize_t n = lgetxattr(path, name, small, sizeof small);
  if (n >= 0) {
    out->assign(small, static_cast<size_t>(n));
    return B_OK;
  }
  for (int attempt = 0; attempt < 4 && errno == ERANGE; attempt++) {
    const ssize_t size = lgetxattr(path, name, nullptr, 0);
    if (size < 0) break;
    out->resize(static_cast<size_t>(size));
    n = lgetxattr(path, name, out->data(), out->size());
    if (n >= 0) {
      out->resize(static_cast<size_t>(n));
      return B_OK;
    }
  }
  return XattrStatus(errno);
}

status_t WriteXattr(int fd, bool pathOnly, const char* name, const std::string& value) {
  const int result = pathOnly
                         ? setxattr(ProcFdPath(fd).c_str(), name, value.data(), value.size(), 0)
                         : fsetxattr(fd, name, value.data(), value.size(), 0);
  return result == 0 ? B_OK : XattrStatus(errno);
}

status_t RemoveXattr(int fd, bool pathOnly, const char* name) {
  const int result = pathOnly ? removexattr(ProcFdPath(fd).c_str(), name) : fremovexattr(fd, name);
  if (result == 0 || errno == ENODATA) return B_OK;
  return XattrStatus(errno);
}

}  // namespace storage_detail
