#pragma once
// The attribute index of one directory tree: an SQLite database in the file ".mobek-index" at
// the tree's root. Rows are keyed by attribute name and the file's device and inode, and carry
// the file's path relative to the root and the attribute's value in comparable form (texts
// without their NUL, integers as numbers). Both programs and all threads share one database;
// each process keeps one connection per tree behind a mutex, in WAL mode with a busy timeout.

#include <sys/types.h>

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/SupportDefs.h"
#include "storage/AttrRecord.h"

struct sqlite3;
struct sqlite3_stmt;

namespace storage_detail {

constexpr const char* kIndexFileName = ".mobek-index";
constexpr const char* kStaleMarkName = ".mobek-index-stale";

// True for the index database and SQLite's companion files, which listings leave out.
bool IsIndexFileName(const char* name);

// An attribute value as the index compares it.
struct IndexValue {
  bool isInteger = false;
  int64 integer = 0;
  std::string bytes;  // texts without their trailing NUL, other values as they are
};
IndexValue ComparableValue(type_code type, const std::string& raw);

// Reads attributes of an open file the way BNode stores them (the packed record, or the type in
// "user.mime_type"). The record and the type are each read and decoded once, however many
// attributes are asked for.
class FileAttrReader {
 public:
  FileAttrReader(int fd, bool pathOnly) : fd_(fd), pathOnly_(pathOnly) {}
  // With the record the caller has just written to the file, which need not be read again.
  FileAttrReader(int fd, bool pathOnly, const AttrRecord* known)
      : fd_(fd), pathOnly_(pathOnly), known_(known), recordRead_(known != nullptr) {}
  // B_ENTRY_NOT_FOUND when absent.
  status_t Read(const std::string& name, type_code* type, std::string* value);

 private:
  int fd_;
  bool pathOnly_;
  const AttrRecord* known_ = nullptr;
  bool recordRead_ = false;
  status_t recordStatus_ = B_OK;
  AttrRecord record_;
  bool mimeRead_ = false;
  status_t mimeStatus_ = B_OK;
  std::string mime_;
};

class IndexStore {
 public:
  struct Row {
    dev_t device = 0;
    ino_t inode = 0;
    std::string path;  // relative to the root
  };
  // One change of one file's row for one indexed name, read from the file when it was noted.
  struct PendingRow {
    std::string name;
    dev_t device = 0;
    ino_t inode = 0;
    std::string path;      // relative to the root
    bool present = false;  // false: the file no longer carries the attribute
    IndexValue value;
  };

  ~IndexStore();

  // The number of virtual machine steps after which a statement is stopped as working on a
  // hostile file (B_BAD_DATA); zero or less restores the default. For tests of that bound.
  static void SetStepLimit(int64 steps);

  // The store of the tree rooted at `root` (one per process and root). Without `create`, a
  // missing database gives B_ENTRY_NOT_FOUND; a damaged one gives B_BAD_DATA.
  static std::shared_ptr<IndexStore> Open(const std::string& root, bool create, status_t* status);
  // The store whose tree holds directory `dir`, or null; answers are cached for a moment so
  // that writing attributes costs a map look-up.
  static std::shared_ptr<IndexStore> ForDirectory(const std::string& dir);
  static void ForgetCachedLookups();
  // The nearest directory at or above `dir`, on the same device, that holds an index; "" if none.
  static std::string FindRoot(const std::string& dir);

  const std::string& Root() const { return root_; }
  // `path` relative to the root ("" when it lies outside).
  std::string Relative(const std::string& path) const;

  status_t CreateIndex(const std::string& name, uint32 type, uint32 flags);
  status_t RemoveIndex(const std::string& name);
  status_t StatIndex(const std::string& name, uint32* type);
  bool IsIndexed(const std::string& name);
  // Those of `names` that have an index, each once; the error when the list of indexes cannot
  // be read (then nothing can be kept up to date).
  status_t IndexedAmong(const std::vector<std::string>& names, std::vector<std::string>* indexed);
  // The names of all indexes of the tree.
  status_t IndexNames(std::vector<std::string>* names);

  // Puts or drops the rows of one file for the given (indexed) names, reading the values from
  // the open file.
  status_t UpdateFile(int fd, bool pathOnly, const std::string& relPath,
                      const std::vector<std::string>& names);
  // The changes UpdateFile would make, read from the open file now and written later.
  // `known` (may be null) is the file's attribute record as just written.
  static status_t ReadRows(int fd, bool pathOnly, const AttrRecord* known,
                           const std::string& relPath, const std::vector<std::string>& names,
                           std::vector<PendingRow>* rows);
  // Writes gathered changes in one transaction: all of them or none.
  status_t ApplyRows(const std::vector<PendingRow>& rows);

  // An update that failed leaves rows missing that a query must find: the tree is marked (in
  // this process and by a file beside the database, for the others), and the next query walks
  // it again before it answers.
  void MarkStale();
  bool IsStale() const;
  // When marked, indexes the files of the tree again for every index, then clears the mark.
  status_t RescanIfStale();
  // Makes every row change fail with B_IO_ERROR while set, as a full or failing disk would.
  static void FailUpdatesForTesting(bool fail);
  status_t DropFile(dev_t device, ino_t inode);
  status_t DropRow(const std::string& name, dev_t device, ino_t inode);
  status_t MoveFile(dev_t device, ino_t inode, const std::string& newRel);
  status_t MoveTree(const std::string& oldRel, const std::string& newRel);
  status_t DropTree(const std::string& rel);
  // The rows of `name` whose value is one of `candidates`, in path order.
  status_t Find(const std::string& name, const std::vector<IndexValue>& candidates,
                std::vector<Row>* rows);

 private:
  IndexStore() = default;
  status_t Init(const std::string& root, bool create);
  status_t CheckSchema(bool* empty);
  status_t Exec(const char* sql);
  status_t RefreshNames();
  status_t IndexTree(const std::string& name, dev_t device);
  status_t PutRow(const std::string& name, dev_t device, ino_t inode, const std::string& rel,
                  const IndexValue& value);

  std::mutex mutex_;
  std::string root_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* dataVersionStmt_ = nullptr;  // asked before every write; prepared once
  int64 dataVersion_ = -1;
  sqlite3_stmt* schemaVersionStmt_ = nullptr;
  int64 schemaVersion_ = -1;
  std::unordered_map<std::string, uint32> names_;  // indexed attribute -> type
};

// For the AttrIndexBatch open on this thread: the store whose tree holds `dir`, and which of
// `names` it indexes, asked once per directory and batch. False without a batch.
bool BatchIndexedAmong(const std::string& dir, const std::vector<std::string>& names,
                       std::shared_ptr<IndexStore>* store, std::vector<std::string>* indexed,
                       status_t* status);
// Hands rows to the AttrIndexBatch open on this thread; false (rows untouched) without one.
bool DeferIndexRows(const std::shared_ptr<IndexStore>& store,
                    std::vector<IndexStore::PendingRow>* rows);

// Hooks of BNode and BEntry: keep the index of the tree in step with what they do. A failure
// marks the tree stale (see IndexStore::MarkStale) and is returned.
// `record` (may be null) is the attribute record the node has just written to the file.
status_t IndexNoteAttrs(const std::string& nodePath, int fd, bool pathOnly,
                        const std::vector<std::string>& names, const AttrRecord* record);
void IndexNoteMoved(const std::string& oldPath, const std::string& newPath, dev_t device,
                    ino_t inode, bool isDirectory);
void IndexNoteRemoved(const std::string& path, dev_t device, ino_t inode);

}  // namespace storage_detail
