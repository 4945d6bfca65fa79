#include "packets/OutboundPacket.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

#include "packets/PacketTail.h"

namespace {

std::atomic<off_t> g_sizeLimit{-1};

}  // namespace

void OutboundPacket::SetSizeLimitForTesting(off_t bytes) {
  g_sizeLimit.store(bytes);
}

OutboundPacket::~OutboundPacket() {
  Close();
}

namespace {

// Renames a damaged packet to "<name>.bad" (".bad.2" and on when taken), a name no mailer
// sends, without replacing anything.
status_t SetAside(const std::string& path, std::string* newPath) {
  for (int n = 1; n < 1000; n++) {
    const std::string candidate = path + ".bad" + (n == 1 ? "" : "." + std::to_string(n));
    if (renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, candidate.c_str(), RENAME_NOREPLACE) == 0) {
      *newPath = candidate;
      return B_OK;
    }
    if (errno == EEXIST) continue;
    if (errno != EINVAL) return status_from_errno(errno);
    // A file system without the no-replace flag: a hard link never replaces either.
    if (link(path.c_str(), candidate.c_str()) == 0) {
      unlink(path.c_str());
      *newPath = candidate;
      return B_OK;
    }
    if (errno != EEXIST) return status_from_errno(errno);
  }
  return B_FILE_EXISTS;
}

int OpenPacketFile(const char* path, int extraFlags, status_t* error) {
  const int fd =
      open(path, O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW | extraFlags, 0644);
  if (fd < 0) {
    *error = status_from_errno(errno);
    return -1;
  }
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    *error = S_ISREG(info.st_mode) ? status_from_errno(errno) : B_FILE_ERROR;
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

status_t OutboundPacket::Open(const char* path, Opened* opened) {
  Close();
  if (path == nullptr || opened == nullptr) return B_BAD_VALUE;
  *opened = Opened();
  status_t error = B_OK;
  int fd = OpenPacketFile(path, 0, &error);
  if (fd < 0) return error;
  struct stat info;
  fstat(fd, &info);
  PacketTail tail;
  error = WalkPacketTail(fd, info.st_size, &tail);
  if (error != B_OK) {
    close(fd);
    return error;
  }
  if (tail.shape == PacketTail::Shape::kForeign) {
    // Neither to append to nor to cut: the mailer's peer would refuse the packet with every
    // message in it. It stays for a person to look at, and a new one is started.
    close(fd);
    error = SetAside(path, &opened->setAside);
    if (error != B_OK) return error;
    fd = OpenPacketFile(path, O_EXCL, &error);
    if (fd < 0) return error;
    tail = PacketTail();
  }
  // A packet without a whole message holds nothing worth keeping: it starts over.
  const off_t end = tail.messages > 0 ? tail.end : 0;
  if (tail.shape == PacketTail::Shape::kTorn) opened->cut = info.st_size - end;
  if (end != info.st_size && tail.shape != PacketTail::Shape::kEmpty) {
    while (ftruncate(fd, end) != 0) {
      if (errno == EINTR) continue;
      error = status_from_errno(errno);
      close(fd);
      return error;
    }
  }
  opened->created = end == 0;
  if (!opened->created) opened->held = std::move(tail.keys);
  fd_ = fd;
  path_ = path;
  size_ = end;
  openedSize_ = end;
  heldMessages_ = tail.messages > 0;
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

status_t OutboundPacket::Terminate() {
  if (fd_ < 0) return B_NO_INIT;
  return Append(std::string_view("\0\0", 2));
}

status_t OutboundPacket::SyncAndClose() {
  if (fd_ < 0) return B_NO_INIT;
  status_t status = fsync(fd_) == 0 ? B_OK : status_from_errno(errno);
  if (close(fd_) != 0 && status == B_OK) status = status_from_errno(errno);
  fd_ = -1;
  return status;
}

status_t OutboundPacket::Finish() {
  if (fd_ < 0) return B_NO_INIT;
  const status_t status = Terminate();
  if (status != B_OK) {
    // Without room for two bytes nothing of this opening is trusted to reach the mailer whole:
    // the file goes back to what it was, and its messages keep waiting here.
    PutBack();
    const status_t synced = SyncAndClose();
    (void)synced;
    return status;
  }
  return SyncAndClose();
}

void OutboundPacket::PutBack() {
  if (CutTo(openedSize_) != B_OK) return;
  size_ = openedSize_;
  if (heldMessages_) Append(std::string_view("\0\0", 2));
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
  PutBack();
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
