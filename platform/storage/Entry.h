#pragma once
// BEntry: a named entry in a directory, which may or may not exist. Unless told to traverse,
// an entry is a symbolic link itself, not what the link points to.

#include <string>

#include "app/EntryRef.h"
#include "storage/Statable.h"

class BDirectory;
class BPath;

class BEntry : public BStatable {
 public:
  BEntry();
  BEntry(const BDirectory* dir, const char* path, bool traverse = false);
  BEntry(const entry_ref* ref, bool traverse = false);
  BEntry(const char* path, bool traverse = false);
  BEntry(const BEntry& other);
  BEntry& operator=(const BEntry& other);
  ~BEntry() override;

  status_t InitCheck() const;
  bool Exists() const;
  status_t SetTo(const BDirectory* dir, const char* path, bool traverse = false);
  status_t SetTo(const entry_ref* ref, bool traverse = false);
  status_t SetTo(const char* path, bool traverse = false);
  void Unset();

  status_t GetRef(entry_ref* ref) const;
  status_t GetPath(BPath* path) const;
  status_t GetParent(BEntry* entry) const;
  status_t GetParent(BDirectory* dir) const;
  status_t GetName(char* buffer) const;  // at least B_FILE_NAME_LENGTH bytes
  const char* Name() const;

  // Renaming within the directory; without clobber an existing name gives B_FILE_EXISTS and
  // nothing is replaced (renameat2 with RENAME_NOREPLACE).
  status_t Rename(const char* newName, bool clobber = false);
  status_t MoveTo(BDirectory* dir, const char* newName = nullptr, bool clobber = false);
  // Removes the file (or empty directory). Index entries of the file are dropped.
  status_t Remove();

  status_t GetStat(struct stat* st) const override;
  bool operator==(const BEntry& other) const;
  bool operator!=(const BEntry& other) const { return !(*this == other); }

 protected:
  const char* StatPath() const override;

 private:
  // Nodes open an entry by its path as it stands, which is normalised already.
  friend class BNode;
  friend class BFile;
  status_t SetToFull(std::string full, bool traverse);
  status_t MoveToPath(const std::string& target, bool clobber);
  std::string dirPath_;
  std::string name_;
  std::string fullPath_;
  status_t status_ = B_NO_INIT;
};

// Fills a reference for a path (links not followed).
status_t get_ref_for_path(const char* path, entry_ref* ref);
