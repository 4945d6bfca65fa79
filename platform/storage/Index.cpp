#include "storage/Index.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "storage/IndexStore.h"
#include "storage/PathUtils.h"
#include "storage/StorageDefs.h"
#include "storage/Volume.h"

using storage_detail::IndexStore;
using storage_detail::kIndexFileName;

namespace {

status_t CheckArguments(const BVolume& volume, const char* name) {
  if (volume.InitCheck() != B_OK) return B_NO_INIT;
  if (volume.IndexRoot()[0] == '\0') return B_UNSUPPORTED;
  if (name == nullptr || name[0] == '\0' ||
      std::strlen(name) >= static_cast<size_t>(B_ATTR_NAME_LENGTH))
    return B_BAD_VALUE;
  return B_OK;
}

}  // namespace

status_t fs_create_index(const BVolume& volume, const char* name, uint32 type, uint32 flags) {
  status_t status = CheckArguments(volume, name);
  if (status != B_OK) return status;
  std::shared_ptr<IndexStore> store = IndexStore::Open(volume.IndexRoot(), true, &status);
  if (!store && status == B_BAD_DATA) {
    // The index holds nothing that the files' own attributes cannot give again, and creating
    // an index walks the tree anyway: a damaged database is replaced by a new one.
    const std::string file = storage_detail::JoinPath(volume.IndexRoot(), kIndexFileName);
    struct stat st;
    if (lstat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      for (const char* suffix : {"", "-wal", "-shm", "-journal"}) unlink((file + suffix).c_str());
      store = IndexStore::Open(volume.IndexRoot(), true, &status);
    }
  }
  if (!store) return status;
  status = store->CreateIndex(name, type, flags);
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
