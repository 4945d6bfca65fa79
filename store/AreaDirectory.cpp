#include "store/AreaDirectory.h"

#include <sys/stat.h>

#include "storage/Directory.h"
#include "storage/Entry.h"
#include "store/MailStore.h"

status_t OpenAreaDirectory(const char* name, bool create, BDirectory* dir) {
  if (MailDir == nullptr) return B_NO_INIT;
  if (name == nullptr || name[0] == '\0') return B_BAD_VALUE;
  // Two rounds: a directory that another thread created between our look-up and our creation
  // is found by the second look-up.
  status_t status = B_ERROR;
  for (int round = 0; round < 2; ++round) {
    BEntry entry(MailDir, name);
    status = entry.InitCheck();
    struct stat st;
    if (status == B_OK && entry.GetStat(&st) == B_OK) {
      // A file or a link of that name is no area; saying so keeps it apart from a duplicate.
      if (!S_ISDIR(st.st_mode)) return B_NOT_A_DIRECTORY;
      status = dir->SetTo(&entry);
      if (status == B_OK) return B_OK;
      if (!create) return status;
    } else if (!create) {
      return status == B_OK ? B_ENTRY_NOT_FOUND : status;
    }
    status = MailDir->CreateDirectory(name, dir);
    if (status != B_FILE_EXISTS) return status;
  }
  return status;
}
