#include "store/StateFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

status_t ReadAll(int fd, off_t maxBytes, std::vector<char>* data) {
  char chunk[8192];
  for (;;) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0) {
      if (errno == EINTR) continue;
      return status_from_errno(errno);
    }
    if (got == 0) return B_OK;
    if (data->size() + static_cast<size_t>(got) > static_cast<size_t>(maxBytes)) {
      return B_BAD_DATA;
    }
    data->insert(data->end(), chunk, chunk + got);
  }
}

}  // namespace

status_t LoadFlattenedFile(const std::string& path, off_t maxBytes, BMessage* message) {
  if (message == nullptr) return B_BAD_VALUE;
  message->MakeEmpty();
  // Not blocking on open, so that a pipe put in the file's place cannot hang the reader.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return status_from_errno(errno);
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return B_BAD_DATA;
  }
  std::vector<char> data;
  status_t status = ReadAll(fd, maxBytes, &data);
  ::close(fd);
  if (status == B_OK) status = message->Unflatten(data.data(), static_cast<ssize_t>(data.size()));
  if (status != B_OK) message->MakeEmpty();
  return status;
}

status_t SaveFlattenedFile(const std::string& path, const BMessage& message) {
  const std::vector<char> data = message.Flatten();
  if (data.empty()) return B_NO_MEMORY;

  // The file is written under a temporary name and renamed over the old one, so a crash leaves
  // either the old content or the new one, never half a file; mkstemp creates it owner-only.
  std::string temporary = ParentOf(path) + "/." + LeafOf(path) + ".XXXXXX";
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) return status_from_errno(errno);

  status_t status = B_OK;
  if (::fchmod(fd, S_IRUSR | S_IWUSR) != 0) status = status_from_errno(errno);
  if (status == B_OK) status = WriteAll(fd, data.data(), data.size());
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
