#include "store/StoreListing.h"

#include <dirent.h>
#include <sys/stat.h>

#include "storage/Directory.h"
#include "storage/Entry.h"

bool IsStoreOwnName(const char* name) {
  return name != nullptr && name[0] == '.';
}

status_t GetNextListedRef(BDirectory* dir, entry_ref* ref) {
  if (dir == nullptr || ref == nullptr) return B_BAD_VALUE;
  for (;;) {
    const status_t status = dir->GetNextRef(ref);
    if (status != B_OK || !IsStoreOwnName(ref->name.c_str())) return status;
  }
}

status_t GetNextListedName(BDirectory* dir, std::string* name) {
  unsigned char ignored;
  return GetNextListedName(dir, name, &ignored);
}

status_t GetNextListedName(BDirectory* dir, std::string* name, unsigned char* type) {
  if (dir == nullptr || name == nullptr || type == nullptr) return B_BAD_VALUE;
  for (;;) {
    const status_t status = dir->GetNextName(name, type);
    if (status != B_OK || !IsStoreOwnName(name->c_str())) return status;
  }
}

status_t GetNextListedEntry(BDirectory* dir, BEntry* entry, bool traverse) {
  if (dir == nullptr || entry == nullptr) return B_BAD_VALUE;
  entry_ref ref;
  const status_t status = GetNextListedRef(dir, &ref);
  if (status != B_OK) {
    entry->Unset();
    return status;
  }
  return entry->SetTo(dir, ref.name.c_str(), traverse);
}

bool IsListedRegularFile(const BDirectory& dir, const std::string& name, unsigned char type) {
  if (type != DT_UNKNOWN) return type == DT_REG;
  struct stat st;
  return dir.GetStatFor(name.c_str(), &st) == B_OK && S_ISREG(st.st_mode);
}
