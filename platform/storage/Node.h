#pragma once
// BNode: an open file or directory and its named, typed attributes.
//
// Attributes keep their names and four-character type codes exactly. Writing replaces any
// earlier value of that name; reading copies at most the buffer's size and returns the count;
// a missing attribute gives B_ENTRY_NOT_FOUND, never a count; removing a missing one is B_OK.
// See docs/ARCHITECTURE.md for how attributes map onto Linux extended attributes.

#include <string>
#include <vector>

#include "app/EntryRef.h"
#include "storage/Statable.h"
#include "storage/StorageDefs.h"

class BDirectory;
class BEntry;

class BNode : public BStatable {
 public:
  BNode();
  BNode(const entry_ref* ref);
  BNode(const BEntry* entry);
  BNode(const char* path);
  BNode(const BDirectory* dir, const char* path);
  BNode(const BNode&) = delete;
  BNode& operator=(const BNode&) = delete;
  ~BNode() override;

  status_t InitCheck() const;
  status_t SetTo(const entry_ref* ref);
  status_t SetTo(const BEntry* entry);
  status_t SetTo(const char* path);
  status_t SetTo(const BDirectory* dir, const char* path);
  void Unset();

  // `offset` must be 0 (the platform's partial attribute access is not used).
  ssize_t WriteAttr(const char* name, type_code type, off_t offset, const void* buffer,
                    size_t length);
  ssize_t ReadAttr(const char* name, type_code type, off_t offset, void* buffer,
                   size_t length) const;
  status_t RemoveAttr(const char* name);
  status_t GetAttrInfo(const char* name, attr_info* info) const;
  // Walks the attribute names; B_ENTRY_NOT_FOUND after the last one.
  status_t GetNextAttrName(char* buffer);  // at least B_ATTR_NAME_LENGTH bytes
  status_t RewindAttrs();
  // Convenience: all names, in the order they were first written.
  status_t GetAttrNames(std::vector<std::string>* names) const;

  status_t GetStat(struct stat* st) const override;
  status_t SetModificationTime(time_t mtime) override;
  const char* StatPath() const override { return path_.empty() ? nullptr : path_.c_str(); }
  int Dup() const;  // a new descriptor of the node, or a negative status
  status_t Sync();  // fsync
  // Starts writing the file's data to disk and returns at once (a later sync finds less to do);
  // it makes nothing durable by itself.
  status_t StartWriteBack();

  // While a batch is open, attribute writes are gathered in memory and reach the file in one
  // step when the batch ends (or the node is closed). Reads see the gathered values, and take
  // the file's attributes from one read of the file, so a reader of many attributes gains from
  // a batch too. Outside a batch every read and write sees the file's attributes as they are
  // now.
  //
  // A damaged attribute record on the file makes every read, write and removal of the
  // attributes it holds fail with B_BAD_DATA, so that a write never silently drops the other
  // attributes; the file type ("BEOS:TYPE") is kept apart and stays usable.
  void BeginAttrBatch();
  status_t EndAttrBatch();

  // How the attribute index took the last attribute change written to the file: B_OK, or the
  // error of an update that failed. Such a failure does not fail the write itself (the
  // attribute is on the file); it marks the index stale, so the next query walks the tree
  // again before it answers.
  status_t IndexStatus() const;

 protected:
  int Fd() const { return fd_; }
  int StatFd() const override { return fd_; }
  status_t OpenPath(const char* path, int flags);
  status_t AdoptFd(int fd, std::string path);
  // For a node created by us just now: it has no attributes yet, so none need to be read.
  void SetAttrsKnownEmpty();
  // Writes gathered attribute changes to the file (and the index, once the file has a name).
  status_t FlushAttrs();
  // Forgets which attributes changed, so that no later flush tells the index of them.
  void ForgetAttrChanges();
  // The attributes written or removed since the index last heard of them.
  std::vector<std::string> ChangedAttrNames() const;
  void SetIndexStatus(status_t status);
  const std::string& NodePath() const { return path_; }
  void SetNodePath(std::string path) { path_ = std::move(path); }

 private:
  struct AttrCache;
  AttrCache* Cache() const;
  status_t LoadRecord() const;
  status_t LoadMime() const;
  void StartAccess() const;
  int fd_ = -1;
  bool pathOnly_ = false;  // opened for its status only (no read permission, or a link)
  std::string path_;       // empty for a file that has no name yet
  status_t status_ = B_NO_INIT;
  mutable AttrCache* attrs_ = nullptr;  // made on first use; owned
  size_t attrCursor_ = 0;
  int batchDepth_ = 0;
  friend class BFile;
  friend class BDirectory;
};
