#pragma once
// BDirectory: an open directory, its entries, and creation of files and directories in it.

#include <dirent.h>

#include "storage/Entry.h"
#include "storage/Node.h"

class BFile;

class BDirectory : public BNode {
 public:
  BDirectory();
  BDirectory(const entry_ref* ref);
  BDirectory(const BEntry* entry);
  BDirectory(const char* path);
  BDirectory(const BDirectory* dir, const char* path);
  // An independent copy: its own descriptor and its own read position.
  BDirectory(const BDirectory& other);
  BDirectory& operator=(const BDirectory& other);
  ~BDirectory() override;

  status_t SetTo(const entry_ref* ref);
  status_t SetTo(const BEntry* entry);
  status_t SetTo(const char* path);
  status_t SetTo(const BDirectory* dir, const char* path);
  status_t GetEntry(BEntry* entry) const;  // the directory's own entry
  const char* Path() const;                // absolute path, or null

  // Looks up a relative path inside this directory (links not followed by default).
  status_t FindEntry(const char* path, BEntry* entry, bool traverse = false) const;
  bool Contains(const char* path, int32 nodeFlags = 0) const;
  // The status of an entry of this directory, looked up from the open directory itself (a link
  // at the end is not followed), so that it costs no walk of the directory's path.
  status_t GetStatFor(const char* path, struct stat* st) const;
  // The creation time of an entry of this directory as BStatable::GetCreationTime gives it,
  // looked up from the open directory (a link at the end is not followed).
  status_t GetCreationTimeFor(const char* path, time_t* crtime) const;
  // Reads one attribute of an entry of this directory without opening the entry (a link at
  // the end is not followed): one read of its attributes, with BNode::ReadAttr's results. For
  // walks that look at one attribute of many files.
  ssize_t ReadAttrFor(const char* path, const char* name, type_code type, void* buffer,
                      size_t length) const;

  // Each entry once ("." and ".." left out), then B_ENTRY_NOT_FOUND; Rewind starts again.
  status_t GetNextEntry(BEntry* entry, bool traverse = false);
  status_t GetNextRef(entry_ref* ref);
  // The next entry's name only, as GetNextEntry would list it: for walks over many entries
  // that need no reference.
  status_t GetNextName(std::string* name);
  // The same with the entry's type as the listing tells it (DT_REG, DT_DIR, DT_LNK, ... of
  // <dirent.h>; DT_UNKNOWN where the file system does not say), which spares a walk a stat.
  status_t GetNextName(std::string* name, unsigned char* type);
  int32 GetNextDirents(struct dirent* buffer, size_t length, int32 count = INT32_MAX);
  status_t Rewind();
  int32 CountEntries() const;

  status_t CreateFile(const char* path, BFile* file, bool failIfExists = false);
  status_t CreateDirectory(const char* path, BDirectory* dir);
  // An open, unnamed file in this directory (O_TMPFILE); see BFile::Publish.
  status_t CreateUnnamedFile(BFile* file);

  bool IsRootDirectory() const;

 private:
  // The next listed entry of dir_ (opened on the first call), "." and ".." left out.
  status_t NextListed(const struct dirent** entry);

  DIR* dir_ = nullptr;
  node_ref listed_;  // this directory's node, taken when dir_ is opened for the listing
};

status_t create_directory(const char* path, mode_t mode);  // with parents
