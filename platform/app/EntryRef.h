#pragma once
// A file reference: the device and directory inode of the directory that holds an entry, and
// the entry's name. Linux cannot open a directory by inode, so a reference also carries the
// path of that directory as it was when the reference was made; the storage layer resolves a
// reference by that path and checks that the device and inode still match.

#include <string>

#include "app/SupportDefs.h"

struct entry_ref {
  dev_t device = 0;
  ino_t directory = 0;
  std::string name;
  std::string directoryPath;  // absolute, normalised; not part of equality

  entry_ref() = default;
  entry_ref(dev_t dev, ino_t dir, const char* leaf, std::string dirPath = {})
      : device(dev), directory(dir), name(leaf ? leaf : ""), directoryPath(std::move(dirPath)) {}

  bool IsValid() const { return !name.empty() && !directoryPath.empty(); }
  // The full path this reference names ("" for an invalid one).
  std::string Path() const;
  status_t set_name(const char* leaf);

  bool operator==(const entry_ref& other) const {
    return device == other.device && directory == other.directory && name == other.name;
  }
  bool operator!=(const entry_ref& other) const { return !(*this == other); }
};
