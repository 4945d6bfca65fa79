#include "storage/Statable.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "storage/PathUtils.h"
#include "storage/Volume.h"
#include "storage/Xattr.h"

BStatable::~BStatable() = default;

bool BStatable::IsFile() const {
  struct stat st;
  return GetStat(&st) == B_OK && S_ISREG(st.st_mode);
}

bool BStatable::IsDirectory() const {
  struct stat st;
  return GetStat(&st) == B_OK && S_ISDIR(st.st_mode);
}

bool BStatable::IsSymLink() const {
  struct stat st;
  return GetStat(&st) == B_OK && S_ISLNK(st.st_mode);
}

status_t BStatable::GetNodeRef(node_ref* ref) const {
  if (ref == nullptr) return B_BAD_VALUE;
  struct stat st;
  const status_t status = GetStat(&st);
  if (status != B_OK) return status;
  ref->device = st.st_dev;
  ref->node = st.st_ino;
  return B_OK;
}

status_t BStatable::GetSize(off_t* size) const {
  if (size == nullptr) return B_BAD_VALUE;
  struct stat st;
  const status_t status = GetStat(&st);
  if (status == B_OK) *size = st.st_size;
  return status;
}

status_t BStatable::GetModificationTime(time_t* mtime) const {
  if (mtime == nullptr) return B_BAD_VALUE;
  struct stat st;
  const status_t status = GetStat(&st);
  if (status == B_OK) *mtime = st.st_mtim.tv_sec;
  return status;
}

status_t BStatable::SetModificationTime(time_t mtime) {
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = mtime;
  times[1].tv_nsec = 0;
  int result;
  if (StatFd() >= 0) {
    result = futimens(StatFd(), times);
  } else if (StatPath() != nullptr) {
    result = utimensat(AT_FDCWD, StatPath(), times, AT_SYMLINK_NOFOLLOW);
  } else {
    return B_NO_INIT;
  }
  return result == 0 ? B_OK : status_from_errno(errno);
}

status_t BStatable::GetCreationTime(time_t* ctime) const {
  if (ctime == nullptr) return B_BAD_VALUE;
  struct statx stx;
  int result;
  if (StatFd() >= 0) {
    result = statx(StatFd(), "", AT_EMPTY_PATH, STATX_BTIME | STATX_MTIME | STATX_CTIME, &stx);
  } else if (StatPath() != nullptr) {
    result = statx(AT_FDCWD, StatPath(), AT_SYMLINK_NOFOLLOW,
                   STATX_BTIME | STATX_MTIME | STATX_CTIME, &stx);
  } else {
    return B_NO_INIT;
  }
  if (result != 0) return status_from_errno(errno);
  if (stx.stx_mask & STATX_BTIME) {
    *ctime = stx.stx_btime.tv_sec;
  } else {
    // No birth time on this file system: the earliest time it does keep stands in.
    *ctime =
        stx.stx_mtime.tv_sec < stx.stx_ctime.tv_sec ? stx.stx_mtime.tv_sec : stx.stx_ctime.tv_sec;
  }
  return B_OK;
}

status_t BStatable::GetChangeTime(time_t* ctime) const {
  if (ctime == nullptr) return B_BAD_VALUE;
  struct stat st;
  const status_t status = GetStat(&st);
  if (status == B_OK) *ctime = st.st_ctim.tv_sec;
  return status;
}

status_t BStatable::GetAccessTime(time_t* atime) const {
  if (atime == nullptr) return B_BAD_VALUE;
  struct stat st;
  const status_t status = GetStat(&st);
  if (status == B_OK) *atime = st.st_atim.tv_sec;
  return status;
}

status_t BStatable::GetVolume(BVolume* volume) const {
  if (volume == nullptr) return B_BAD_VALUE;
  struct stat st;
  status_t status = GetStat(&st);
  if (status != B_OK) return status;
  std::string path;
  if (StatPath() != nullptr && StatPath()[0] != '\0') {
    path = StatPath();
  } else if (StatFd() >= 0) {
    char link[4096];
    const std::string proc = storage_detail::ProcFdPath(StatFd());
    const ssize_t n = readlink(proc.c_str(), link, sizeof link - 1);
    if (n > 0 && link[0] == '/') path.assign(link, static_cast<size_t>(n));
  }
  if (path.empty()) return volume->SetTo(st.st_dev);
  // The tree of a directory includes the directory itself; a file belongs to its directory's.
  const std::string dir = S_ISDIR(st.st_mode) ? path : storage_detail::ParentOf(path);
  return volume->SetToDirectoryPath(dir.c_str());
}
