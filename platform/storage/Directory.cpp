#include "storage/Directory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "storage/AttrRecord.h"
#include "storage/File.h"
#include "storage/IndexStore.h"
#include "storage/Path.h"
#include "storage/PathUtils.h"
#include "storage/Xattr.h"

using storage_detail::JoinPath;
using storage_detail::kMimeXattr;
using storage_detail::NormalizePath;
using storage_detail::ProcFdPath;

namespace {

// Entries that directory listings leave out: the two links and the index's own files.
bool IsHidden(const char* name) {
  if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return true;
  return storage_detail::IsIndexFileName(name);
}

bool MatchesFlavor(const struct stat& st, int32 flags) {
  if (flags == 0) return true;
  if (S_ISREG(st.st_mode)) return flags & B_FILE_NODE;
  if (S_ISDIR(st.st_mode)) return flags & B_DIRECTORY_NODE;
  if (S_ISLNK(st.st_mode)) return flags & B_SYMLINK_NODE;
  return false;
}

}  // namespace

BDirectory::BDirectory() = default;

BDirectory::BDirectory(const entry_ref* ref) {
  SetTo(ref);
}

BDirectory::BDirectory(const BEntry* entry) {
  SetTo(entry);
}

BDirectory::BDirectory(const char* path) {
  SetTo(path);
}

BDirectory::BDirectory(const BDirectory* dir, const char* path) {
  SetTo(dir, path);
}

BDirectory::BDirectory(const BDirectory& other) : BNode() {
  *this = other;
}

BDirectory& BDirectory::operator=(const BDirectory& other) {
  if (this == &other) return *this;
  if (dir_ != nullptr) closedir(dir_);
  dir_ = nullptr;
  Unset();
  if (other.InitCheck() != B_OK) return *this;
  // A descriptor of its own on the same directory, even if it was renamed meanwhile.
  const int fd = open(ProcFdPath(other.Fd()).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    status_ = status_from_errno(errno);
    return *this;
  }
  AdoptFd(fd, other.NodePath());
  return *this;
}

BDirectory::~BDirectory() {
  if (dir_ != nullptr) closedir(dir_);
}

status_t BDirectory::SetTo(const entry_ref* ref) {
  BEntry entry(ref, true);
  if (entry.InitCheck() != B_OK) {
    SetTo(static_cast<const char*>(nullptr));
    return status_ = entry.InitCheck();
  }
  return SetTo(&entry);
}

status_t BDirectory::SetTo(const BEntry* entry) {
  if (entry == nullptr || entry->InitCheck() != B_OK) {
    SetTo(static_cast<const char*>(nullptr));
    return status_ = B_BAD_VALUE;
  }
  BPath path;
  entry->GetPath(&path);
  return SetTo(path.Path());
}

status_t BDirectory::SetTo(const char* path) {
  if (dir_ != nullptr) closedir(dir_);
  dir_ = nullptr;
  Unset();
  if (path == nullptr || path[0] == '\0') return status_ = B_BAD_VALUE;
  const std::string full = NormalizePath(path);
  if (full.empty()) return status_ = B_ENTRY_NOT_FOUND;
  return OpenPath(full.c_str(), O_RDONLY | O_DIRECTORY);
}

status_t BDirectory::SetTo(const BDirectory* dir, const char* path) {
  if (dir == nullptr || path == nullptr || dir->InitCheck() != B_OK) {
    SetTo(static_cast<const char*>(nullptr));
    return status_ = B_BAD_VALUE;
  }
  return SetTo(JoinPath(dir->NodePath(), path).c_str());
}

status_t BDirectory::GetEntry(BEntry* entry) const {
  if (entry == nullptr) return B_BAD_VALUE;
  if (InitCheck() != B_OK) return B_NO_INIT;
  return entry->SetTo(NodePath().c_str());
}

const char* BDirectory::Path() const {
  return InitCheck() == B_OK ? NodePath().c_str() : nullptr;
}

status_t BDirectory::FindEntry(const char* path, BEntry* entry, bool traverse) const {
  if (path == nullptr || entry == nullptr) return B_BAD_VALUE;
  if (InitCheck() != B_OK) return B_NO_INIT;
  status_t status = entry->SetTo(this, path, traverse);
  if (status == B_OK && !entry->Exists()) status = B_ENTRY_NOT_FOUND;
  if (status != B_OK) entry->Unset();
  return status;
}

bool BDirectory::Contains(const char* path, int32 nodeFlags) const {
  BEntry entry;
  if (FindEntry(path, &entry) != B_OK) return false;
  struct stat st;
  return entry.GetStat(&st) == B_OK && MatchesFlavor(st, nodeFlags);
}

status_t BDirectory::GetStatFor(const char* path, struct stat* st) const {
  if (path == nullptr || path[0] == '\0' || st == nullptr) return B_BAD_VALUE;
  if (InitCheck() != B_OK) return B_NO_INIT;
  return fstatat(Fd(), path, st, AT_SYMLINK_NOFOLLOW) == 0 ? B_OK : status_from_errno(errno);
}

status_t BDirectory::GetCreationTimeFor(const char* path, time_t* crtime) const {
  if (path == nullptr || path[0] == '\0' || crtime == nullptr) return B_BAD_VALUE;
  if (InitCheck() != B_OK) return B_NO_INIT;
  struct statx stx;
  if (statx(Fd(), path, AT_SYMLINK_NOFOLLOW, STATX_BTIME | STATX_MTIME | STATX_CTIME, &stx) != 0)
    return status_from_errno(errno);
  if (stx.stx_mask & STATX_BTIME) {
    *crtime = stx.stx_btime.tv_sec;
  } else {
    // As BStatable does: without a birth time the earliest time the file system keeps.
    *crtime =
        stx.stx_mtime.tv_sec < stx.stx_ctime.tv_sec ? stx.stx_mtime.tv_sec : stx.stx_ctime.tv_sec;
  }
  return B_OK;
}

ssize_t BDirectory::ReadAttrFor(const char* path, const char* name, type_code /*type*/,
                                void* buffer, size_t length) const {
  if (InitCheck() != B_OK) return B_NO_INIT;
  if (path == nullptr || path[0] == '\0' || name == nullptr || name[0] == '\0' ||
      std::strlen(name) >= static_cast<size_t>(B_ATTR_NAME_LENGTH) ||
      (buffer == nullptr && length > 0))
    return B_BAD_VALUE;
  const std::string full = JoinPath(NodePath(), path);
  auto copyOut = [&](const char* bytes, size_t size) {
    const size_t copied = length < size ? length : size;
    if (copied > 0) std::memcpy(buffer, bytes, copied);
    return static_cast<ssize_t>(copied);
  };
  if (std::strcmp(name, B_MIME_TYPE_ATTR) == 0) {
    std::string mime;
    const status_t status = storage_detail::ReadXattrAtPath(full.c_str(), kMimeXattr, &mime);
    if (status == B_OK) return copyOut(mime.c_str(), mime.size() + 1);  // with its NUL
    if (status != B_ENTRY_NOT_FOUND) return status;
  }
  // Most records fit the first read; a larger one is read whole.
  char small[4096];
  std::string large;
  const char* bytes = small;
  ssize_t size = lgetxattr(full.c_str(), AttrRecord::kXattrName, small, sizeof small);
  if (size < 0) {
    if (errno != ERANGE) return errno == ENODATA ? B_ENTRY_NOT_FOUND : status_from_errno(errno);
    const status_t status =
        storage_detail::ReadXattrAtPath(full.c_str(), AttrRecord::kXattrName, &large);
    if (status != B_OK) return status;
    bytes = large.data();
    size = static_cast<ssize_t>(large.size());
  }
  std::string_view value;
  const status_t found = AttrRecord::FindValue(bytes, static_cast<size_t>(size), name, &value);
  if (found != B_OK) return found;
  return copyOut(value.data(), value.size());
}

status_t BDirectory::GetNextEntry(BEntry* entry, bool traverse) {
  if (entry == nullptr) return B_BAD_VALUE;
  entry_ref ref;
  const status_t status = GetNextRef(&ref);
  if (status != B_OK) {
    entry->Unset();
    return status;
  }
  return entry->SetTo(this, ref.name.c_str(), traverse);
}

status_t BDirectory::NextListed(const struct dirent** entry) {
  if (InitCheck() != B_OK) return B_NO_INIT;
  if (dir_ == nullptr) {
    const int fd = fcntl(Fd(), F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return status_from_errno(errno);
    // The node of an open directory never changes: one look serves the whole listing.
    struct stat st;
    if (fstat(Fd(), &st) != 0) {
      close(fd);
      return status_from_errno(errno);
    }
    dir_ = fdopendir(fd);
    if (dir_ == nullptr) {
      close(fd);
      return status_from_errno(errno);
    }
    rewinddir(dir_);
    listed_.device = st.st_dev;
    listed_.node = st.st_ino;
  }
  for (;;) {
    errno = 0;
    const struct dirent* d = readdir(dir_);
    if (d == nullptr) return errno == 0 ? B_ENTRY_NOT_FOUND : status_from_errno(errno);
    if (IsHidden(d->d_name)) continue;
    *entry = d;
    return B_OK;
  }
}

status_t BDirectory::GetNextRef(entry_ref* ref) {
  if (ref == nullptr) return B_BAD_VALUE;
  const struct dirent* d = nullptr;
  const status_t status = NextListed(&d);
  if (status != B_OK) return status;
  *ref = entry_ref(listed_.device, listed_.node, d->d_name, NodePath());
  return B_OK;
}

status_t BDirectory::GetNextName(std::string* name) {
  unsigned char ignored;
  return GetNextName(name, &ignored);
}

status_t BDirectory::GetNextName(std::string* name, unsigned char* type) {
  if (name == nullptr || type == nullptr) return B_BAD_VALUE;
  const struct dirent* d = nullptr;
  const status_t status = NextListed(&d);
  if (status != B_OK) return status;
  name->assign(d->d_name);
  *type = d->d_type;
  return B_OK;
}

int32 BDirectory::GetNextDirents(struct dirent* buffer, size_t length, int32 count) {
  if (buffer == nullptr || length < sizeof(struct dirent) || count <= 0) return 0;
  int32 copied = 0;
  while (copied < count && (copied + 1) * sizeof(struct dirent) <= length) {
    entry_ref ref;
    if (GetNextRef(&ref) != B_OK) break;
    struct dirent* out = buffer + copied;
    std::memset(out, 0, sizeof *out);
    struct stat st;
    if (fstatat(Fd(), ref.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) out->d_ino = st.st_ino;
    out->d_reclen = sizeof *out;
    std::strncpy(out->d_name, ref.name.c_str(), sizeof out->d_name - 1);
    copied++;
  }
  return copied;
}

status_t BDirectory::Rewind() {
  if (InitCheck() != B_OK) return B_NO_INIT;
  if (dir_ != nullptr) rewinddir(dir_);
  return B_OK;
}

int32 BDirectory::CountEntries() const {
  if (InitCheck() != B_OK) return B_NO_INIT;
  // Counted on a descriptor of its own so that the caller's read position stays put.
  const int fd = open(ProcFdPath(Fd()).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return status_from_errno(errno);
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    close(fd);
    return status_from_errno(errno);
  }
  int32 count = 0;
  while (const struct dirent* d = readdir(dir))
    if (!IsHidden(d->d_name)) count++;
  closedir(dir);
  return count;
}

status_t BDirectory::CreateFile(const char* path, BFile* file, bool failIfExists) {
  if (path == nullptr) return B_BAD_VALUE;
  if (InitCheck() != B_OK) return B_NO_INIT;
  const uint32 mode =
      B_READ_WRITE | B_CREATE_FILE | (failIfExists ? B_FAIL_IF_EXISTS : B_ERASE_FILE);
  BFile scratch;
  BFile* target = file != nullptr ? file : &scratch;
  return target->SetTo(JoinPath(NodePath(), path).c_str(), mode);
}

status_t BDirectory::CreateDirectory(const char* path, BDirectory* dir) {
  if (path == nullptr) return B_BAD_VALUE;
  if (InitCheck() != B_OK) return B_NO_INIT;
  const std::string full = JoinPath(NodePath(), path);
  if (mkdir(full.c_str(), 0777) != 0) return status_from_errno(errno);
  return dir != nullptr ? dir->SetTo(full.c_str()) : B_OK;
}

status_t BDirectory::CreateUnnamedFile(BFile* file) {
  if (file == nullptr) return B_BAD_VALUE;
  if (InitCheck() != B_OK) return B_NO_INIT;
  file->Unset();
  const int fd = openat(Fd(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
  if (fd < 0) {
    if (errno == EOPNOTSUPP || errno == EISDIR) return B_UNSUPPORTED;
    return status_from_errno(errno);
  }
  file->AdoptFd(fd, std::string());
  file->mode_ = B_READ_WRITE;
  file->unnamed_ = true;
  file->SetAttrsKnownEmpty();
  return B_OK;
}

bool BDirectory::IsRootDirectory() const {
  return InitCheck() == B_OK && NodePath() == "/";
}

status_t create_directory(const char* path, mode_t mode) {
  if (path == nullptr || path[0] == '\0') return B_BAD_VALUE;
  const std::string full = NormalizePath(path);
  if (full.empty()) return B_ENTRY_NOT_FOUND;
  size_t pos = 1;
  for (;;) {
    const size_t slash = full.find('/', pos);
    const std::string part = full.substr(0, slash);
    if (mkdir(part.c_str(), mode) != 0 && errno != EEXIST) return status_from_errno(errno);
    if (slash == std::string::npos) break;
    pos = slash + 1;
  }
  struct stat st;
  if (stat(full.c_str(), &st) != 0) return status_from_errno(errno);
  return S_ISDIR(st.st_mode) ? B_OK : B_NOT_A_DIRECTORY;
}
