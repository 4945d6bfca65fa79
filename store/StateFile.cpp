#include "store/StateFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

std::string ParentOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string LeafOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

status_t WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return status_from_errno(errno);
    }
    data += written;
    size -= static_cast<size_t>(written);
  }
  return B_OK;
}

// Reads to the end straight into `bytes`, sized from the file's status (a byte more to see the
// end), so that a file that grew since is still read whole, and one grown past `limit` refused.
status_t ReadAll(int fd, size_t expected, size_t limit, std::string* bytes) {
  size_t done = 0;
  bytes->resize(std::min(expected, limit) + 1);
  for (;;) {
    if (done == bytes->size()) {
      if (done > limit) return B_BAD_DATA;
      bytes->resize(std::min(std::max<size_t>(done * 2, 8192), limit) + 1);
    }
    const ssize_t got = ::read(fd, bytes->data() + done, bytes->size() - done);
    if (got < 0) {
      if (errno == EINTR) continue;
      return status_from_errno(errno);
    }
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  if (done > limit) return B_BAD_DATA;
  bytes->resize(done);
  return B_OK;
}

}  // namespace

status_t LoadWholeFile(const std::string& path, size_t limit, bool followLinks,
                       std::string* bytes) {
  if (bytes == nullptr) return B_BAD_VALUE;
  bytes->clear();
  const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | (followLinks ? 0 : O_NOFOLLOW);
  const int fd = ::open(path.c_str(), flags);
  if (fd < 0) return status_from_errno(errno);
  struct stat st;
  status_t status = B_OK;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<uintmax_t>(st.st_size) > limit) {
    status = B_BAD_DATA;
  } else {
    status = ReadAll(fd, static_cast<size_t>(st.st_size), limit, bytes);
  }
  ::close(fd);
  if (status != B_OK) bytes->clear();
  return status;
}

status_t SaveWholeFile(const std::string& path, std::string_view bytes) {
  // The file is written under a temporary name and renamed over the old one, so a crash leaves
  // either the old content or the new one, never half a file; mkstemp creates it owner-only.
  std::string temporary = ParentOf(path) + "/." + LeafOf(path) + ".XXXXXX";
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) return status_from_errno(errno);

  status_t status = B_OK;
  if (::fchmod(fd, S_IRUSR | S_IWUSR) != 0) status = status_from_errno(errno);
  if (status == B_OK) status = WriteAll(fd, bytes.data(), bytes.size());
  if (status == B_OK && ::fsync(fd) != 0) status = status_from_errno(errno);
  if (::close(fd) != 0 && status == B_OK) status = status_from_errno(errno);
  if (status == B_OK && ::rename(temporary.c_str(), path.c_str()) != 0) {
    status = status_from_errno(errno);
  }
  if (status != B_OK) {
    ::unlink(temporary.c_str());
    return status;
  }
  // Make the rename itself durable; a failure here leaves a correct file, so it is not reported.
  const int dirFd = ::open(ParentOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
  return B_OK;
}

status_t LoadFlattenedFile(const std::string& path, off_t maxBytes, BMessage* message) {
  if (message == nullptr) return B_BAD_VALUE;
  message->MakeEmpty();
  std::string data;
  status_t status =
      LoadWholeFile(path, static_cast<size_t>(std::max<off_t>(maxBytes, 0)), true, &data);
  if (status == B_OK) status = message->Unflatten(data.data(), static_cast<ssize_t>(data.size()));
  if (status != B_OK) message->MakeEmpty();
  return status;
}

status_t SaveFlattenedFile(const std::string& path, const BMessage& message) {
  const std::vector<char> data = message.Flatten();
  if (data.empty()) return B_NO_MEMORY;
  return SaveWholeFile(path, std::string_view(data.data(), data.size()));
}
