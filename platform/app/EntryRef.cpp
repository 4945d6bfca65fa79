#include "app/EntryRef.h"

#include <cstring>

std::string entry_ref::Path() const {
  if (!IsValid()) return std::string();
  if (directoryPath == "/") return "/" + name;
  return directoryPath + "/" + name;
}

status_t entry_ref::set_name(const char* leaf) {
  if (leaf == nullptr || leaf[0] == '\0' || strchr(leaf, '/') != nullptr) return B_BAD_VALUE;
  name = leaf;
  return B_OK;
}
