#include "storage/File.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "storage/Directory.h"
#include "storage/Entry.h"
#include "storage/IndexStore.h"
#include "storage/PathUtils.h"
#include "storage/UnnamedLink.h"
#include "storage/Xattr.h"

using storage_detail::IsValidLeaf;
using storage_detail::JoinPath;
using storage_detail::NormalizePath;

namespace {
constexpr uint32 kKnownModes =
    O_ACCMODE | B_CREATE_FILE | B_FAIL_IF_EXISTS | B_ERASE_FILE | B_OPEN_AT_END;
}

BFile::BFile() = default;

BFile::BFile(const entry_ref* ref, uint32 openMode) {
  SetTo(ref, openMode);
}

BFile::BFile(const BEntry* entry, uint32 openMode) {
  SetTo(entry, openMode);
}

BFile::BFile(const char* path, uint32 openMode) {
  SetTo(path, openMode);
}

BFile::BFile(const BDirectory* dir, const char* path, uint32 openMode) {
  SetTo(dir, path, openMode);
}

BFile::~BFile() = default;

status_t BFile::SetTo(const entry_ref* ref, uint32 openMode) {
  Unset();
  BEntry entry(ref);
  if (entry.InitCheck() != B_OK) return status_ = entry.InitCheck();
  return SetTo(&entry, openMode);
}

status_t BFile::SetTo(const BEntry* entry, uint32 openMode) {
  Unset();
  if (entry == nullptr) return status_ = B_BAD_VALUE;
  if (entry->InitCheck() != B_OK) return status_ = B_NO_INIT;
  if ((openMode & ~kKnownModes) != 0) return status_ = B_BAD_VALUE;
  return OpenNormalized(entry->fullPath_, openMode);
}

status_t BFile::SetTo(const char* path, uint32 openMode) {
  Unset();
  unnamed_ = false;
  if (path == nullptr || path[0] == '\0' || (openMode & ~kKnownModes) != 0)
    return status_ = B_BAD_VALUE;
  const std::string full = NormalizePath(path);
  if (full.empty()) return status_ = B_ENTRY_NOT_FOUND;
  return OpenNormalized(full, openMode);
}

status_t BFile::OpenNormalized(const std::string& full, uint32 openMode) {
  unnamed_ = false;
  // Without a create flag, "fail if exists" means nothing; with it, O_EXCL guarantees that no
  // existing file is opened or truncated.
  const status_t status = OpenPath(full.c_str(), static_cast<int>(openMode));
  if (status != B_OK) return status;
  if (pathOnly_) {
    Unset();
    return status_ = B_PERMISSION_DENIED;
  }
  if ((openMode & O_ACCMODE) == O_RDONLY) {
    struct stat st;
    if (fstat(Fd(), &st) == 0 && S_ISDIR(st.st_mode)) {
      Unset();
      return status_ = B_IS_A_DIRECTORY;
    }
  }
  mode_ = openMode;
  if ((openMode & B_CREATE_FILE) && (openMode & B_FAIL_IF_EXISTS)) SetAttrsKnownEmpty();
  return B_OK;
}

status_t BFile::SetTo(const BDirectory* dir, const char* path, uint32 openMode) {
  Unset();
  if (dir == nullptr || path == nullptr || dir->InitCheck() != B_OK || dir->Path() == nullptr)
    return status_ = B_BAD_VALUE;
  return SetTo(JoinPath(dir->Path(), path).c_str(), openMode);
}

bool BFile::IsReadable() const {
  return InitCheck() == B_OK && (mode_ & O_ACCMODE) != O_WRONLY;
}

bool BFile::IsWritable() const {
  return InitCheck() == B_OK && (mode_ & O_ACCMODE) != O_RDONLY;
}

ssize_t BFile::Read(void* buffer, size_t size) {
  if (InitCheck() != B_OK) return B_NO_INIT;
  const ssize_t n = read(Fd(), buffer, size);
  return n >= 0 ? n : status_from_errno(errno);
}

ssize_t BFile::Write(const void* buffer, size_t size) {
  if (InitCheck() != B_OK) return B_NO_INIT;
  const ssize_t n = write(Fd(), buffer, size);
  return n >= 0 ? n : status_from_errno(errno);
}

ssize_t BFile::ReadAt(off_t position, void* buffer, size_t size) {
  if (InitCheck() != B_OK) return B_NO_INIT;
  if (position < 0) return B_BAD_VALUE;
  const ssize_t n = pread(Fd(), buffer, size, position);
  return n >= 0 ? n : status_from_errno(errno);
}

ssize_t BFile::WriteAt(off_t position, const void* buffer, size_t size) {
  if (InitCheck() != B_OK) return B_NO_INIT;
  if (position < 0) return B_BAD_VALUE;
  const ssize_t n = pwrite(Fd(), buffer, size, position);
  return n >= 0 ? n : status_from_errno(errno);
}

off_t BFile::Seek(off_t position, uint32 seekMode) {
  if (InitCheck() != B_OK) return B_NO_INIT;
  if (seekMode != SEEK_SET && seekMode != SEEK_CUR && seekMode != SEEK_END) return B_BAD_VALUE;
  const off_t result = lseek(Fd(), position, static_cast<int>(seekMode));
  return result >= 0 ? result : status_from_errno(errno);
}

off_t BFile::Position() const {
  if (InitCheck() != B_OK) return B_NO_INIT;
  const off_t result = lseek(Fd(), 0, SEEK_CUR);
  return result >= 0 ? result : status_from_errno(errno);
}

status_t BFile::SetSize(off_t size) {
  if (InitCheck() != B_OK) return B_NO_INIT;
  if (size < 0) return B_BAD_VALUE;
  return ftruncate(Fd(), size) == 0 ? B_OK : status_from_errno(errno);
}

status_t BFile::GetSize(off_t* size) const {
  return BStatable::GetSize(size);
}

status_t BFile::Link(const BDirectory* dir, const char* name, bool tellIndex) {
  if (InitCheck() != B_OK) return B_NO_INIT;
  if (!unnamed_) return B_NOT_ALLOWED;
  if (dir == nullptr || dir->InitCheck() != B_OK || dir->Path() == nullptr || name == nullptr ||
      !IsValidLeaf(name))
    return B_BAD_VALUE;
  const status_t flushed = FlushAttrs();
  if (flushed != B_OK) return flushed;
  const std::string path = JoinPath(dir->Path(), name);
  // The rows go in before the name: a crash in between leaves a row without its file, which
  // the next query drops, never a file that waits for export without its row.
  std::unique_ptr<storage_detail::PendingIndexRecord> pending;
  if (tellIndex) {
    const std::vector<std::string> changed = ChangedAttrNames();
    if (!changed.empty())
      SetIndexStatus(storage_detail::IndexNoteBeforeLink(path, Fd(), changed, &pending));
  }
  if (storage_detail::LinkUnnamedFile(Fd(), static_cast<const BNode*>(dir)->Fd(), name) != 0) {
    const status_t error = status_from_errno(errno);
    if (tellIndex) storage_detail::IndexNoteLinkFailed(path, Fd());
    return error;
  }
  if (pending != nullptr) storage_detail::NoteIndexStep(storage_detail::IndexStep::kChangeWritten);
  unnamed_ = false;
  SetNodePath(path);
  ForgetAttrChanges();
  return B_OK;
}

status_t BFile::Publish(const BDirectory* dir, const char* name) {
  return Link(dir, name, true);
}

status_t BFile::PublishUnindexed(const BDirectory* dir, const char* name) {
  return Link(dir, name, false);
}
