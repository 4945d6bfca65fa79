#include "storage/Path.h"

#include <cstring>

#include "app/EntryRef.h"
#include "storage/Directory.h"
#include "storage/Entry.h"
#include "storage/PathUtils.h"
#include "storage/StorageDefs.h"

using storage_detail::JoinPath;
using storage_detail::NormalizePath;

BPath::BPath() = default;

BPath::BPath(const char* dir, const char* leaf, bool normalize) {
  SetTo(dir, leaf, normalize);
}

BPath::BPath(const BDirectory* dir, const char* leaf, bool normalize) {
  SetTo(dir, leaf, normalize);
}

BPath::BPath(const BEntry* entry) {
  SetTo(entry);
}

BPath::BPath(const entry_ref* ref) {
  SetTo(ref);
}

status_t BPath::InitCheck() const {
  return status_;
}

// Paths are always normalised; `normalize` is kept for callers written for the platform, where
// it also resolved links.
status_t BPath::SetTo(const char* dir, const char* leaf, bool /*normalize*/) {
  Unset();
  if (dir == nullptr || dir[0] == '\0') return status_ = B_BAD_VALUE;
  if (leaf != nullptr && leaf[0] == '/') return status_ = B_BAD_VALUE;
  std::string path = NormalizePath(dir);
  if (path.empty()) return status_ = B_ENTRY_NOT_FOUND;
  if (leaf != nullptr && leaf[0] != '\0') path = JoinPath(path, leaf);
  if (path.size() >= static_cast<size_t>(B_PATH_NAME_LENGTH)) return status_ = B_NAME_TOO_LONG;
  path_ = std::move(path);
  return status_ = B_OK;
}

status_t BPath::SetTo(const BDirectory* dir, const char* leaf, bool normalize) {
  Unset();
  if (dir == nullptr || dir->InitCheck() != B_OK || dir->Path() == nullptr)
    return status_ = B_BAD_VALUE;
  return SetTo(dir->Path(), leaf, normalize);
}

status_t BPath::SetTo(const BEntry* entry) {
  Unset();
  if (entry == nullptr) return status_ = B_BAD_VALUE;
  return entry->GetPath(this);
}

status_t BPath::SetTo(const entry_ref* ref) {
  Unset();
  if (ref == nullptr || !ref->IsValid()) return status_ = B_BAD_VALUE;
  return SetTo(ref->directoryPath.c_str(), ref->name.c_str());
}

void BPath::Unset() {
  path_.clear();
  status_ = B_NO_INIT;
}

status_t BPath::Append(const char* path, bool /*normalize*/) {
  if (status_ != B_OK) return B_NO_INIT;
  if (path == nullptr || path[0] == '/') return B_BAD_VALUE;
  if (path[0] == '\0') return B_OK;
  std::string joined = JoinPath(path_, path);
  if (joined.size() >= static_cast<size_t>(B_PATH_NAME_LENGTH)) return B_NAME_TOO_LONG;
  path_ = std::move(joined);
  return B_OK;
}

const char* BPath::Path() const {
  return status_ == B_OK ? path_.c_str() : nullptr;
}

const char* BPath::Leaf() const {
  if (status_ != B_OK) return nullptr;
  return path_.c_str() + path_.rfind('/') + 1;
}

status_t BPath::GetParent(BPath* parent) const {
  if (parent == nullptr) return B_BAD_VALUE;
  if (status_ != B_OK) return B_NO_INIT;
  if (path_ == "/") return B_ENTRY_NOT_FOUND;
  return parent->SetTo(storage_detail::ParentOf(path_).c_str());
}

bool BPath::operator==(const BPath& other) const {
  return status_ == other.status_ && path_ == other.path_;
}

bool BPath::operator==(const char* path) const {
  if (status_ != B_OK) return path == nullptr;
  return path != nullptr && path_ == path;
}
