#include "store/AreaDirectory.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "storage/Directory.h"
#include "store/MailStore.h"

status_t OpenAreaDirectory(const char* name, bool create, BDirectory* dir) {
  if (MailDir == nullptr || MailDir->Path() == nullptr) return B_NO_INIT;
  if (name == nullptr || name[0] == '\0' || std::strchr(name, '/') != nullptr) return B_BAD_VALUE;
  const std::string path = std::string(MailDir->Path()) + "/" + name;
  // Two rounds: a directory that another thread created between our look-up and our creation
  // is found by the second look-up.
  status_t status = B_ERROR;
  for (int round = 0; round < 2; ++round) {
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0) {
      // A file or a link of that name is no area; saying so keeps it apart from a duplicate.
      if (!S_ISDIR(st.st_mode)) return B_NOT_A_DIRECTORY;
      status = dir->SetTo(MailDir, name);
      if (status == B_OK || !create) return status;
    } else if (!create) {
      return status_from_errno(errno);
    }
    status = MailDir->CreateDirectory(name, dir);
    if (status != B_FILE_EXISTS) return status;
  }
  return status;
}
