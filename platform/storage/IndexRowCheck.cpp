#include "storage/IndexRowCheck.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "storage/PathUtils.h"

namespace storage_detail {

bool OperationsInFlight(const std::string& root) {
  DIR* dir = opendir(root.c_str());
  if (dir == nullptr) return false;
  const size_t prefix = std::strlen(kPendingRecordPrefix);
  bool inFlight = false;
  while (const struct dirent* d = readdir(dir)) {
    if (std::strncmp(d->d_name, kPendingRecordPrefix, prefix) != 0) continue;
    const int fd =
        open(JoinPath(root, d->d_name).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    inFlight = flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    close(fd);
    if (inFlight) break;
  }
  closedir(dir);
  return inFlight;
}

bool SettledAttrReader::Settle() {
  if (flock(fd_, LOCK_SH | LOCK_NB) != 0) return false;
  // Held until the file is closed: no write can start between this read and what the caller
  // does with it.
  reader_ = FileAttrReader(fd_, false);
  return true;
}

bool GoneAfterOperations(const std::string& root, const std::string& path) {
  if (OperationsInFlight(root)) return false;
  struct stat st;
  return lstat(path.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

RowFile CheckRowFile(const std::string& root, const IndexStore::Row& row, const std::string& name,
                     IndexValue* value) {
  const std::string path = JoinPath(root, row.path);
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno != ENOENT && errno != ENOTDIR && errno != ELOOP) return RowFile::kUnsure;
    return GoneAfterOperations(root, path) ? RowFile::kGone : RowFile::kUnsure;
  }
  RowFile found = RowFile::kUnsure;
  struct stat st;
  if (fstat(fd, &st) == 0) {
    if (st.st_ino != row.inode || st.st_dev != row.device ||
        (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))) {
      found = OperationsInFlight(root) ? RowFile::kUnsure : RowFile::kGone;
    } else {
      SettledAttrReader attrs(fd);
      type_code type = 0;
      std::string raw;
      status_t read = attrs.Read(name, &type, &raw);
      if (read == B_ENTRY_NOT_FOUND) read = attrs.Settle() ? attrs.Read(name, &type, &raw) : B_BUSY;
      if (read == B_OK) {
        *value = ComparableValue(type, raw);
        found = RowFile::kCarries;
      } else if (read == B_ENTRY_NOT_FOUND) {
        found = RowFile::kGone;
      }
    }
  }
  close(fd);
  return found;
}

}  // namespace storage_detail
