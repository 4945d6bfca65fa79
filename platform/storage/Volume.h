#pragma once
// BVolume: the device that holds a file, and where that device's attribute indexes live.
//
// Linux file systems have no attribute index, so the storage layer keeps its own (see
// docs/ARCHITECTURE.md): one SQLite database per indexed tree, found from any directory inside
// that tree.

#include <string>

#include "app/SupportDefs.h"

class BDirectory;

class BVolume {
 public:
  BVolume();
  explicit BVolume(dev_t device);
  // The volume of the tree that holds `dir`: the nearest ancestor on the same device that has
  // an index store, or, when none has, `dir` itself (where fs_create_index will put one).
  explicit BVolume(const BDirectory* dir);
  status_t SetTo(dev_t device);
  status_t SetTo(const BDirectory* dir);
  // As SetTo(dir), for the directory at an absolute path.
  status_t SetToDirectoryPath(const char* path);
  status_t InitCheck() const;
  dev_t Device() const { return device_; }
  // The directory whose tree the volume's index covers ("" when only a device is known).
  const char* IndexRoot() const { return root_.c_str(); }
  bool KnowsAttr() const { return true; }
  bool KnowsQuery() const { return !root_.empty(); }
  bool operator==(const BVolume& other) const;

 private:
  dev_t device_ = 0;
  std::string root_;
  status_t status_ = B_NO_INIT;
};
