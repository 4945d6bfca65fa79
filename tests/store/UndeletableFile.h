#pragma once
// Keeps a file from being deleted while it lives, as a folder the user may not write does: its
// folder is made read-only, and where that does not stop the process (root), the file is made
// immutable. Held() says whether a removal now fails.

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

class UndeletableFile {
 public:
  explicit UndeletableFile(const std::string& path)
      : path_(path), folder_(std::filesystem::path(path).parent_path().string()) {
    struct stat st;
    if (::stat(folder_.c_str(), &st) != 0) return;
    folderMode_ = st.st_mode & 07777;
    if (::geteuid() != 0) {
      held_ = ::chmod(folder_.c_str(), folderMode_ & ~0222u) == 0;
      return;
    }
    immutable_ = SetImmutable(true);
    held_ = immutable_;
  }
  ~UndeletableFile() {
    if (immutable_) SetImmutable(false);
    if (held_ && !immutable_) ::chmod(folder_.c_str(), folderMode_);
  }
  UndeletableFile(const UndeletableFile&) = delete;
  UndeletableFile& operator=(const UndeletableFile&) = delete;

  bool Held() const { return held_; }

 private:
  bool SetImmutable(bool on) const {
    const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
      flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
      done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
  }

  std::string path_;
  std::string folder_;
  mode_t folderMode_ = 0;
  bool held_ = false;
  bool immutable_ = false;
};
