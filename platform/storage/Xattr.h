#pragma once
// Whole-value access to a file's extended attributes through an open descriptor (or, for a
// descriptor opened for its status only, through its /proc path).

#include <string>

#include "app/SupportDefs.h"

namespace storage_detail {

// The freedesktop name under which desktop tools look for a file's type.
constexpr const char* kMimeXattr = "user.mime_type";

std::string ProcFdPath(int fd);
// B_ENTRY_NOT_FOUND when the file has no attribute of that name.
status_t ReadXattr(int fd, bool pathOnly, const char* name, std::string* out);
// The same through a path, without following a link at its end.
status_t ReadXattrAtPath(const char* path, const char* name, std::string* out);
status_t WriteXattr(int fd, bool pathOnly, const char* name, const std::string& value);
// Removing a missing attribute is B_OK.
status_t RemoveXattr(int fd, bool pathOnly, const char* name);

}  // namespace storage_detail
