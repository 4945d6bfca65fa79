#include "packets/OutboundPacket.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace {

std::atomic<off_t> g_sizeLimit{-1};

}  // namespace

void OutboundPacket::SetSizeLimitForTesting(off_t bytes) {
  g_sizeLimit.store(bytes);
}

OutboundPacket::~OutboundPacket() {
  Close();
}

status_t OutboundPacket::Open(const char* path, bool* created) {
  Close();
  if (path == nullptr || created == nullptr) return B_BAD_VALUE;
  const int fd = open(path, O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return status_from_errno(errno);
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    const status_t error = S_ISREG(info.st_mode) ? status_from_errno(errno) : B_FILE_ERROR;
    close(fd);
    return error;
  }
  *created = info.st_size == 0;
  off_t size = info.st_size;
  hadTerminator_ = false;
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
      size -= 2;
      hadTerminator_ = true;
    }
  }
  fd_ = fd;
  path_ = path;
  size_ = size;
  openedSize_ = size;
  return B_OK;
}

status_t OutboundPacket::WriteAll(std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    size_t chunk = bytes.size() - done;
    const off_t limit = g_sizeLimit.load();
    if (limit >= 0) {
      const off_t room = limit - size_ - static_cast<off_t>(done);
      if (room <= 0) return B_DEVICE_FULL;
      if (static_cast<off_t>(chunk) > room) chunk = static_cast<size_t>(room);
    }
    const ssize_t n = write(fd_, bytes.data() + done, chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? status_from_errno(errno) : B_IO_ERROR;
    done += static_cast<size_t>(n);
  }
  return B_OK;
}

status_t OutboundPacket::CutTo(off_t size) {
  while (ftruncate(fd_, size) != 0) {
    if (errno != EINTR) return status_from_errno(errno);
  }
  return B_OK;
}

status_t OutboundPacket::Append(std::string_view bytes) {
  if (fd_ < 0) return B_NO_INIT;
  const status_t status = WriteAll(bytes);
  if (status != B_OK) {
    // Whatever part reached the file is cut off again; the file ends where it ended.
    CutTo(size_);
    return status;
  }
  size_ += static_cast<off_t>(bytes.size());
  return B_OK;
}

status_t OutboundPacket::Finish() {
  if (fd_ < 0) return B_NO_INIT;
  status_t status = Append(std::string_view("\0\0", 2));
  if (status != B_OK) {
    // Without room for two bytes nothing of this opening is trusted to reach the mailer whole:
    // the file goes back to what it was, and its messages keep waiting here.
    CutTo(openedSize_);
    size_ = openedSize_;
    if (hadTerminator_) Append(std::string_view("\0\0", 2));
  }
  if (fsync(fd_) != 0 && status == B_OK) status = status_from_errno(errno);
  if (close(fd_) != 0 && status == B_OK) status = status_from_errno(errno);
  fd_ = -1;
  return status;
}

status_t OutboundPacket::CutBack(off_t size) {
  if (fd_ < 0) return B_NO_INIT;
  if (size < openedSize_ || size > size_) return B_BAD_VALUE;
  const status_t status = CutTo(size);
  if (status == B_OK) size_ = size;
  return status;
}

void OutboundPacket::Abandon() {
  if (fd_ < 0) return;
  if (CutTo(openedSize_) == B_OK) {
    size_ = openedSize_;
    if (hadTerminator_) Append(std::string_view("\0\0", 2));
  }
  Close();
}

void OutboundPacket::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

void OutboundPacket::Remove() {
  Close();
  if (!path_.empty()) unlink(path_.c_str());
}
