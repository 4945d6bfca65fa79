#include "storage/Volume.h"

#include <sys/stat.h>

#include <cerrno>

#include "storage/Directory.h"
#include "storage/IndexStore.h"
#include "storage/PathUtils.h"

BVolume::BVolume() = default;

BVolume::BVolume(dev_t device) {
  SetTo(device);
}

BVolume::BVolume(const BDirectory* dir) {
  SetTo(dir);
}

status_t BVolume::SetTo(dev_t device) {
  device_ = device;
  root_.clear();
  return status_ = B_OK;
}

status_t BVolume::SetTo(const BDirectory* dir) {
  if (dir == nullptr || dir->InitCheck() != B_OK || dir->Path() == nullptr) {
    device_ = 0;
    root_.clear();
    return status_ = B_BAD_VALUE;
  }
  return SetToDirectoryPath(dir->Path());
}

status_t BVolume::SetToDirectoryPath(const char* path) {
  device_ = 0;
  root_.clear();
  if (path == nullptr || path[0] == '\0') return status_ = B_BAD_VALUE;
  const std::string dir = storage_detail::NormalizePath(path);
  struct stat st;
  if (stat(dir.c_str(), &st) != 0) return status_ = status_from_errno(errno);
  if (!S_ISDIR(st.st_mode)) return status_ = B_NOT_A_DIRECTORY;
  device_ = st.st_dev;
  root_ = storage_detail::IndexStore::FindRoot(dir);
  if (root_.empty()) root_ = dir;
  return status_ = B_OK;
}

status_t BVolume::InitCheck() const {
  return status_;
}

bool BVolume::operator==(const BVolume& other) const {
  return status_ == other.status_ && device_ == other.device_ && root_ == other.root_;
}
