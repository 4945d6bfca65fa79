#pragma once
// BPath: an absolute, normalised path ("." and ".." resolved textually, no double slashes).

#include <string>

#include "app/SupportDefs.h"

class BDirectory;
class BEntry;
struct entry_ref;

class BPath {
 public:
  BPath();
  BPath(const char* dir, const char* leaf = nullptr, bool normalize = false);
  BPath(const BDirectory* dir, const char* leaf, bool normalize = false);
  BPath(const BEntry* entry);
  BPath(const entry_ref* ref);
  BPath(const BPath& other) = default;
  BPath& operator=(const BPath& other) = default;

  status_t InitCheck() const;
  status_t SetTo(const char* dir, const char* leaf = nullptr, bool normalize = false);
  status_t SetTo(const BDirectory* dir, const char* leaf, bool normalize = false);
  status_t SetTo(const BEntry* entry);
  status_t SetTo(const entry_ref* ref);
  void Unset();
  // Appends a relative path; an absolute one gives B_BAD_VALUE.
  status_t Append(const char* path, bool normalize = false);

  const char* Path() const;  // null when not initialised
  const char* Leaf() const;
  status_t GetParent(BPath* parent) const;  // B_ENTRY_NOT_FOUND for "/"
  bool operator==(const BPath& other) const;
  bool operator==(const char* path) const;

 private:
  std::string path_;
  status_t status_ = B_NO_INIT;
};
