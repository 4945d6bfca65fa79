#include "storage/Entry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "storage/Directory.h"
#include "storage/IndexStore.h"
#include "storage/Path.h"
#include "storage/PathUtils.h"
#include "storage/StorageDefs.h"

using storage_detail::IsValidLeaf;
using storage_detail::JoinPath;
using storage_detail::LeafOf;
using storage_detail::NormalizePath;
using storage_detail::ParentOf;

namespace {

constexpr int kMaxLinkHops = 32;

// Follows symbolic links at the end of `path` until it names something else (or nothing).
status_t ResolveLinks(std::string* path) {
  for (int hop = 0; hop < kMaxLinkHops; hop++) {
    struct stat st;
    if (lstat(path->c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return B_OK;
    char target[4096];
    const ssize_t n = readlink(path->c_str(), target, sizeof target - 1);
    if (n <= 0) return status_from_errno(errno);
    target[n] = '\0';
    *path = target[0] == '/' ? NormalizePath(target) : JoinPath(ParentOf(*path), target);
  }
  return B_LINK_LIMIT;
}

}  // namespace

BEntry::BEntry() = default;

BEntry::BEntry(const BDirectory* dir, const char* path, bool traverse) {
  SetTo(dir, path, traverse);
}

BEntry::BEntry(const entry_ref* ref, bool traverse) {
  SetTo(ref, traverse);
}

BEntry::BEntry(const char* path, bool traverse) {
  SetTo(path, traverse);
}

BEntry::BEntry(const BEntry& other) = default;

BEntry& BEntry::operator=(const BEntry& other) = default;

BEntry::~BEntry() = default;

status_t BEntry::InitCheck() const {
  return status_;
}

bool BEntry::Exists() const {
  struct stat st;
  return status_ == B_OK && lstat(fullPath_.c_str(), &st) == 0;
}

status_t BEntry::SetTo(const BDirectory* dir, const char* path, bool traverse) {
  Unset();
  if (dir == nullptr || dir->InitCheck() != B_OK || dir->Path() == nullptr || path == nullptr)
    return status_ = B_BAD_VALUE;
  return SetToFull(JoinPath(dir->Path(), path), traverse);
}

status_t BEntry::SetTo(const entry_ref* ref, bool traverse) {
  Unset();
  if (ref == nullptr || !ref->IsValid() || !IsValidLeaf(ref->name)) return status_ = B_BAD_VALUE;
  const std::string dir = NormalizePath(ref->directoryPath);
  struct stat st;
  if (stat(dir.c_str(), &st) != 0) return status_ = status_from_errno(errno);
  if (!S_ISDIR(st.st_mode)) return status_ = B_NOT_A_DIRECTORY;
  // The path must still name the directory the reference was made in. Device numbers of some
  // file systems change between boots, so only the directory's inode is compared.
  if (ref->directory != 0 && st.st_ino != ref->directory) return status_ = B_ENTRY_NOT_FOUND;
  // A valid leaf in a normalised directory: the joined path is normal as it stands.
  std::string full = dir == "/" ? dir + ref->name : dir + "/" + ref->name;
  if (traverse) return SetToFull(std::move(full), true);
  // The directory was looked at just now, so the entry needs no second look-up.
  if (full.size() >= static_cast<size_t>(B_PATH_NAME_LENGTH)) return status_ = B_NAME_TOO_LONG;
  dirPath_ = dir;
  name_ = ref->name;
  fullPath_ = std::move(full);
  return status_ = B_OK;
}

status_t BEntry::SetTo(const char* path, bool traverse) {
  Unset();
  if (path == nullptr || path[0] == '\0') return status_ = B_BAD_VALUE;
  std::string full = NormalizePath(path);
  if (full.empty()) return status_ = B_ENTRY_NOT_FOUND;
  return SetToFull(std::move(full), traverse);
}

status_t BEntry::SetToFull(std::string full, bool traverse) {
  if (full.size() >= static_cast<size_t>(B_PATH_NAME_LENGTH)) return status_ = B_NAME_TOO_LONG;
  if (traverse) {
    const status_t status = ResolveLinks(&full);
    if (status != B_OK) return status_ = status;
  }
  std::string dir = ParentOf(full);
  std::string name = LeafOf(full);
  if (name.size() >= static_cast<size_t>(B_FILE_NAME_LENGTH)) return status_ = B_NAME_TOO_LONG;
  struct stat st;
  if (stat(dir.c_str(), &st) != 0) return status_ = status_from_errno(errno);
  if (!S_ISDIR(st.st_mode)) return status_ = B_NOT_A_DIRECTORY;
  dirPath_ = std::move(dir);
  name_ = std::move(name);
  fullPath_ = std::move(full);
  return status_ = B_OK;
}

void BEntry::Unset() {
  dirPath_.clear();
  name_.clear();
  fullPath_.clear();
  status_ = B_NO_INIT;
}

status_t BEntry::GetRef(entry_ref* ref) const {
  if (ref == nullptr) return B_BAD_VALUE;
  if (status_ != B_OK) return B_NO_INIT;
  if (name_.empty()) return B_ENTRY_NOT_FOUND;  // the root has no directory to be named in
  struct stat st;
  if (stat(dirPath_.c_str(), &st) != 0) return status_from_errno(errno);
  *ref = entry_ref(st.st_dev, st.st_ino, name_.c_str(), dirPath_);
  return B_OK;
}

status_t BEntry::GetPath(BPath* path) const {
  if (path == nullptr) return B_BAD_VALUE;
  if (status_ != B_OK) {
    path->Unset();
    return B_NO_INIT;
  }
  return path->SetTo(fullPath_.c_str());
}

status_t BEntry::GetParent(BEntry* entry) const {
  if (entry == nullptr) return B_BAD_VALUE;
  if (status_ != B_OK) return B_NO_INIT;
  if (fullPath_ == "/") return B_ENTRY_NOT_FOUND;
  return entry->SetTo(dirPath_.c_str());
}

status_t BEntry::GetParent(BDirectory* dir) const {
  if (dir == nullptr) return B_BAD_VALUE;
  if (status_ != B_OK) return B_NO_INIT;
  if (fullPath_ == "/") return B_ENTRY_NOT_FOUND;
  return dir->SetTo(dirPath_.c_str());
}

status_t BEntry::GetName(char* buffer) const {
  if (buffer == nullptr) return B_BAD_VALUE;
  if (status_ != B_OK) {
    buffer[0] = '\0';
    return B_NO_INIT;
  }
  std::snprintf(buffer, B_FILE_NAME_LENGTH, "%s", name_.c_str());
  return B_OK;
}

const char* BEntry::Name() const {
  return status_ == B_OK ? name_.c_str() : nullptr;
}

status_t BEntry::Rename(const char* newName, bool clobber) {
  if (status_ != B_OK) return B_NO_INIT;
  if (newName == nullptr || !IsValidLeaf(newName)) return B_BAD_VALUE;
  return MoveToPath(dirPath_ + (dirPath_ == "/" ? "" : "/") + newName, clobber);
}

status_t BEntry::MoveTo(BDirectory* dir, const char* newName, bool clobber) {
  if (status_ != B_OK) return B_NO_INIT;
  const std::string targetDir = dir != nullptr && dir->Path() != nullptr ? dir->Path() : dirPath_;
  if (dir != nullptr && dir->InitCheck() != B_OK) return B_BAD_VALUE;
  const std::string leaf = newName != nullptr ? newName : name_;
  if (!IsValidLeaf(leaf)) return B_BAD_VALUE;
  return MoveToPath(JoinPath(targetDir, leaf), clobber);
}

status_t BEntry::MoveToPath(const std::string& target, bool clobber) {
  struct stat st;
  if (lstat(fullPath_.c_str(), &st) != 0) return status_from_errno(errno);
  if (target == fullPath_) return B_OK;
  // Held until the rows follow the rename: a crash in between is found by the next query.
  const auto pending = storage_detail::IndexNoteMoving(fullPath_, target);
  int result = renameat2(AT_FDCWD, fullPath_.c_str(), AT_FDCWD, target.c_str(),
                         clobber ? 0 : RENAME_NOREPLACE);
  if (result != 0 && errno == EINVAL && !clobber && !S_ISDIR(st.st_mode)) {
    // A file system without the no-replace flag: a hard link never replaces either.
    if (link(fullPath_.c_str(), target.c_str()) != 0) return status_from_errno(errno);
    result = unlink(fullPath_.c_str());
  }
  if (result != 0) return status_from_errno(errno);
  storage_detail::IndexNoteMoved(fullPath_, target, st.st_dev, st.st_ino, S_ISDIR(st.st_mode));
  SetToFull(target, false);
  return B_OK;
}

status_t BEntry::Remove() {
  if (status_ != B_OK) return B_NO_INIT;
  struct stat st;
  if (lstat(fullPath_.c_str(), &st) != 0) return status_from_errno(errno);
  const int result = S_ISDIR(st.st_mode) ? rmdir(fullPath_.c_str()) : unlink(fullPath_.c_str());
  if (result != 0) return status_from_errno(errno);
  storage_detail::IndexNoteRemoved(fullPath_, st.st_dev, st.st_ino);
  return B_OK;
}

status_t BEntry::GetStat(struct stat* st) const {
  if (st == nullptr) return B_BAD_VALUE;
  if (status_ != B_OK) return B_NO_INIT;
  return lstat(fullPath_.c_str(), st) == 0 ? B_OK : status_from_errno(errno);
}

bool BEntry::operator==(const BEntry& other) const {
  if (status_ != B_OK || other.status_ != B_OK) return status_ == other.status_;
  return fullPath_ == other.fullPath_;
}

const char* BEntry::StatPath() const {
  return status_ == B_OK ? fullPath_.c_str() : nullptr;
}

status_t get_ref_for_path(const char* path, entry_ref* ref) {
  if (path == nullptr || ref == nullptr) return B_BAD_VALUE;
  BEntry entry(path);
  const status_t status = entry.InitCheck();
  if (status != B_OK) return status;
  return entry.GetRef(ref);
}
