#include "packets/OutboundPacket.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

OutboundPacket::~OutboundPacket() {
  Close();
}

status_t OutboundPacket::Open(const char* path, bool* created) {
  Close();
  if (path == nullptr || created == nullptr) return B_BAD_VALUE;
  const int fd = open(path, O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return status_from_errno(errno);
  struct stat info;
  if (fstat(fd, &info) != 0) {
    const status_t error = status_from_errno(errno);
    close(fd);
    return error;
  }
  *created = info.st_size == 0;
  if (info.st_size >= 2) {
    // A finished packet ends with its two-byte terminator, which new messages replace. Bytes
    // that are not zero there are the end of a message: cutting them would damage it.
    unsigned char tail[2] = {1, 1};
    if (pread(fd, tail, 2, info.st_size - 2) == 2 && tail[0] == 0 && tail[1] == 0) {
      if (ftruncate(fd, info.st_size - 2) != 0) {
        const status_t error = status_from_errno(errno);
        close(fd);
        return error;
      }
    }
  }
  fd_ = fd;
  path_ = path;
  return B_OK;
}

status_t OutboundPacket::Append(std::string_view bytes) {
  if (fd_ < 0) return B_NO_INIT;
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? status_from_errno(errno) : B_IO_ERROR;
    done += static_cast<size_t>(n);
  }
  return B_OK;
}

status_t OutboundPacket::Finish() {
  if (fd_ < 0) return B_NO_INIT;
  status_t status = Append(std::string_view("\0\0", 2));
  if (close(fd_) != 0 && status == B_OK) status = status_from_errno(errno);
  fd_ = -1;
  return status;
}

void OutboundPacket::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}
