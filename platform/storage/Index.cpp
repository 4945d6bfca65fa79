#include "storage/Index.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "storage/IndexStore.h"
#include "storage/PathUtils.h"
#include "storage/StorageDefs.h"
#include "storage/Volume.h"

using storage_detail::IndexStore;
using storage_detail::kIndexFileName;

namespace {

bool IsValidIndexName(const char* name) {
  return name != nullptr && name[0] != '\0' &&
         std::strlen(name) < static_cast<size_t>(B_ATTR_NAME_LENGTH);
}

status_t CheckArguments(const BVolume& volume, const char* name) {
  if (volume.InitCheck() != B_OK) return B_NO_INIT;
  if (volume.IndexRoot()[0] == '\0') return B_UNSUPPORTED;
  if (!IsValidIndexName(name)) return B_BAD_VALUE;
  return B_OK;
}

// Removes the database of the tree and SQLite's companion files. `anyKind` takes whatever
// stands there but a folder that holds something; otherwise only a regular file goes.
status_t RemoveDatabase(const std::string& root, bool anyKind) {
  const std::string file = storage_detail::JoinPath(root, kIndexFileName);
  struct stat st;
  if (lstat(file.c_str(), &st) != 0) return errno == ENOENT ? B_OK : status_from_errno(errno);
  if (S_ISDIR(st.st_mode)) {
    if (!anyKind) return B_BAD_DATA;
    if (rmdir(file.c_str()) != 0) return errno == ENOTEMPTY ? B_IS_A_DIRECTORY : B_BAD_DATA;
  } else if (!S_ISREG(st.st_mode) && !anyKind) {
    return B_BAD_DATA;
  } else if (unlink(file.c_str()) != 0) {
    return status_from_errno(errno);
  }
  for (const char* suffix : {"-wal", "-shm", "-journal"}) unlink((file + suffix).c_str());
  IndexStore::ForgetCachedLookups();
  return B_OK;
}

}  // namespace

status_t fs_create_index(const BVolume& volume, const char* name, uint32 type, uint32 flags,
                         const IndexProgress& progress) {
  status_t status = CheckArguments(volume, name);
  if (status != B_OK) return status;
  std::shared_ptr<IndexStore> store = IndexStore::Open(volume.IndexRoot(), true, &status);
  if (!store && status == B_BAD_DATA) {
    // The index holds nothing that the files' own attributes cannot give again, and creating
    // an index walks the tree anyway: a damaged database is replaced by a new one.
    if (RemoveDatabase(volume.IndexRoot(), false) == B_OK)
      store = IndexStore::Open(volume.IndexRoot(), true, &status);
  }
  if (!store) return status;
  status = store->CreateIndex(name, type, flags, progress);
  // Writers that found no index here a moment ago must look again.
  IndexStore::ForgetCachedLookups();
  return status;
}

status_t fs_remove_index(const BVolume& volume, const char* name) {
  status_t status = CheckArguments(volume, name);
  if (status != B_OK) return status;
  std::shared_ptr<IndexStore> store = IndexStore::Open(volume.IndexRoot(), false, &status);
  if (!store) return status;
  return store->RemoveIndex(name);
}

status_t fs_stat_index(const BVolume& volume, const char* name, uint32* type) {
  status_t status = CheckArguments(volume, name);
  if (status != B_OK) return status;
  std::shared_ptr<IndexStore> store = IndexStore::Open(volume.IndexRoot(), false, &status);
  if (!store) return status;
  return store->StatIndex(name, type);
}

IndexState fs_index_state(const BVolume& volume, const char* name) {
  status_t status = CheckArguments(volume, name);
  if (status != B_OK) return IndexState::kMissing;
  std::shared_ptr<IndexStore> store = IndexStore::Open(volume.IndexRoot(), false, &status);
  if (!store) return status == B_ENTRY_NOT_FOUND ? IndexState::kMissing : IndexState::kUnusable;
  status = store->StatIndex(name, nullptr);
  if (status == B_ENTRY_NOT_FOUND) return IndexState::kMissing;
  if (status != B_OK) return IndexState::kUnusable;
  return store->State();
}

status_t fs_refresh_index(const BVolume& volume, IndexState* found, const IndexProgress& progress) {
  if (found != nullptr) *found = IndexState::kMissing;
  if (volume.InitCheck() != B_OK) return B_NO_INIT;
  if (volume.IndexRoot()[0] == '\0') return B_UNSUPPORTED;
  status_t status;
  std::shared_ptr<IndexStore> store = IndexStore::Open(volume.IndexRoot(), false, &status);
  if (!store) {
    if (found != nullptr && status != B_ENTRY_NOT_FOUND) *found = IndexState::kUnusable;
    return status;
  }
  return store->Refresh(found, progress);
}

status_t fs_rebuild_index(const char* root, const char* name, uint32 type,
                          const IndexProgress& progress) {
  if (root == nullptr || root[0] != '/' || !IsValidIndexName(name)) return B_BAD_VALUE;
  const std::string dir = storage_detail::NormalizePath(root);
  struct stat st;
  if (stat(dir.c_str(), &st) != 0) return status_from_errno(errno);
  if (!S_ISDIR(st.st_mode)) return B_NOT_A_DIRECTORY;
  status_t status;
  std::shared_ptr<IndexStore> store = IndexStore::Open(dir, false, &status);
  if (!store && status != B_ENTRY_NOT_FOUND) {
    // Asked for by the user: whatever stands in the database's place goes.
    status = RemoveDatabase(dir, true);
    if (status != B_OK) return status;
  }
  if (!store) store = IndexStore::Open(dir, true, &status);
  if (!store) return status;
  uint32 existing = 0;
  status = store->StatIndex(name, &existing);
  if (status == B_ENTRY_NOT_FOUND) {
    status = store->CreateIndex(name, type, 0, progress);
  } else if (status == B_OK) {
    status = store->Rebuild(progress);
  }
  IndexStore::ForgetCachedLookups();
  return status;
}
