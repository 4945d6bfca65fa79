#pragma once
// The attribute index of one directory tree: an SQLite database in the file ".mobek-index" at
// the tree's root. Rows are keyed by attribute name and the file's device and inode, and carry
// the file's path relative to the root and the attribute's value in comparable form (texts
// without their NUL, integers as numbers). Both programs and all threads share one database;
// each process keeps one connection per tree behind a mutex, in WAL mode with a busy timeout.

#include <sys/types.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/SupportDefs.h"
#include "storage/AttrRecord.h"
#include "storage/Index.h"

struct sqlite3;
struct sqlite3_stmt;

namespace storage_detail {

constexpr const char* kIndexFileName = ".mobek-index";
constexpr const char* kStaleMarkName = ".mobek-index-stale";
// "<prefix><pid>-<n>": one per operation that changes where an indexed file is, made and locked
// before it and removed after it. One that nobody holds locked is the record of a process that
// died in the middle: the next use of the index walks the tree again.
constexpr const char* kPendingRecordPrefix = ".mobek-index-pending-";
// Where a pending record is made and locked before it takes its name, so that nobody finds it
// under that name unheld and takes its maker for dead.
constexpr const char* kMakingRecordPrefix = ".mobek-index-making-";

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
  // The file type the file is about to carry (`has` false: none), instead of the one it has.
  void SetKnownMime(bool has, const std::string& mime);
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
  // The store whose tree holds directory `dir`, or null; a store found is remembered for a
  // moment, so that writing attributes costs a map look-up.
  static std::shared_ptr<IndexStore> ForDirectory(const std::string& dir);
  static void ForgetCachedLookups();
  // The nearest directory at or above `dir`, on the same device, that holds an index; "" if none.
  static std::string FindRoot(const std::string& dir);

  const std::string& Root() const { return root_; }
  // `path` relative to the root ("" when it lies outside).
  std::string Relative(const std::string& path) const;

  // Adds the index and indexes the files that carry the attribute; an index that is there is
  // only refreshed (see Refresh).
  status_t CreateIndex(const std::string& name, uint32 type, uint32 flags,
                       const IndexProgress& progress);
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
  // The changes UpdateFile would make, read through `attrs` from the open file `fd`.
  static status_t ReadRows(int fd, FileAttrReader& attrs, const std::string& relPath,
                           const std::vector<std::string>& names, std::vector<PendingRow>* rows);
  // Writes gathered changes in one transaction: all of them or none.
  status_t ApplyRows(const std::vector<PendingRow>& rows);

  // An update that failed leaves rows missing that a query must find: the tree is marked (in
  // this process and by a file beside the database, for the others), and the next query walks
  // it again before it answers.
  void MarkStale();
  bool IsStale() const;
  // kCurrent, kStale (marked, or a pending record that nobody holds) or kMoved (the root is not
  // the directory the rows were made for: another device or inode, as after a restore).
  IndexState State();
  // Rebuild when State() is not kCurrent; *state (may be null) tells what was found.
  status_t Refresh(IndexState* state, const IndexProgress& progress);
  // Indexes the files of the tree again for every index, in one walk, and notes the root's
  // identity; clears the stale mark and the pending records of dead processes.
  status_t Rebuild(const IndexProgress& progress);
  // Makes every row change fail with B_IO_ERROR while set, as a full or failing disk would.
  static void FailUpdatesForTesting(bool fail);
  static bool UpdatesFailForTesting();
  status_t DropFile(dev_t device, ino_t inode);
  status_t DropRow(const std::string& name, dev_t device, ino_t inode);
  // Drops the row only while it still names `path`: a row that a rename moved meanwhile stays.
  status_t DropRowAt(const std::string& name, dev_t device, ino_t inode, const std::string& path);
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
  // The identity of the root noted in the database: false when none is noted.
  bool NotedRoot(int64* device, int64* inode);
  status_t NoteRoot(dev_t device, ino_t inode);
  // Replaces every row by those a walk gave, keeping the others whose file is not known for
  // sure to lack them. Within a transaction.
  status_t ReplaceRows(const std::vector<PendingRow>& walked);
  // The pending records beside the database that nobody holds locked any more.
  std::vector<std::string> DeadPendingRecords() const;

  std::mutex mutex_;
  std::string root_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* dataVersionStmt_ = nullptr;  // asked before every write; prepared once
  int64 dataVersion_ = -1;
  sqlite3_stmt* schemaVersionStmt_ = nullptr;
  int64 schemaVersion_ = -1;
  std::unordered_map<std::string, uint32> names_;  // indexed attribute -> type
  // Counts the row changes of this process (for tests and traces).
  std::atomic<uint64> changes_{0};
};

// A pending record for one operation on the tree of `store` (see kPendingRecordPrefix): made
// and locked by the constructor, removed by the destructor. Without a store it does nothing.
class PendingIndexRecord {
 public:
  explicit PendingIndexRecord(const std::shared_ptr<IndexStore>& store);
  ~PendingIndexRecord();
  PendingIndexRecord(const PendingIndexRecord&) = delete;
  PendingIndexRecord& operator=(const PendingIndexRecord&) = delete;

 private:
  std::string path_;
  int fd_ = -1;
};

// For the AttrIndexBatch open on this thread: the store whose tree holds `dir`, and which of
// `names` it indexes, asked once per directory and batch. False without a batch.
bool BatchIndexedAmong(const std::string& dir, const std::vector<std::string>& names,
                       std::shared_ptr<IndexStore>* store, std::vector<std::string>* indexed,
                       status_t* status);
// Hands rows to the AttrIndexBatch open on this thread; false (rows untouched) without one.
bool DeferIndexRows(const std::shared_ptr<IndexStore>& store,
                    std::vector<IndexStore::PendingRow>* rows);
// Forgets rows the open batch holds for the files and names of `rows`, which were written
// since: a removal gathered earlier must not undo them at the commit.
void DropDeferredIndexRows(const std::shared_ptr<IndexStore>& store,
                           const std::vector<IndexStore::PendingRow>& rows);

// Hooks of BNode, BFile and BEntry: keep the index of the tree in step with what they do. A
// failure marks the tree stale (see IndexStore::MarkStale) and is returned.
//
// No crash between a change and its rows may leave a file that carries an indexed value
// without its row: rows that a change adds are written before it, rows it removes after it.
// A row whose file does not carry its value is harmless, as queries check every row against
// its file.
class IndexedAttrChange {
 public:
  // Before attributes of the file open as `fd` at `nodePath` change to `record` (the whole
  // record the file is about to carry, or null when it keeps its own) and the type `mime`
  // (`mimeChanges` false: it keeps its own; `mime` null: it loses it): writes the rows the
  // change adds for those of `names` that are indexed.
  IndexedAttrChange(const std::string& nodePath, int fd, bool pathOnly,
                    const std::vector<std::string>& names, const AttrRecord* record,
                    bool mimeChanges, const std::string* mime);
  // After the change reached the file (`written`), the rows it removes; after a failed one, the
  // rows as the file has them now. Returns the first index failure of the change.
  status_t Done(bool written);

 private:
  std::shared_ptr<IndexStore> store_;
  std::string rel_;
  int fd_;
  bool pathOnly_;
  std::vector<std::string> indexed_;
  std::vector<IndexStore::PendingRow> removed_;
  status_t status_ = B_OK;
};
// For a file that has no name yet and gets `newPath` next: writes its rows under that path,
// read from the complete file, and gives the pending record to hold until the file has its
// name. B_OK also when nothing there is indexed.
status_t IndexNoteBeforeLink(const std::string& newPath, int fd,
                             const std::vector<std::string>& names,
                             std::unique_ptr<PendingIndexRecord>* pending);
// The file got no name after all: its rows go again.
void IndexNoteLinkFailed(const std::string& newPath, int fd);
// Around a rename: the pending record of the tree (or trees) it changes, taken by the
// caller while the rename runs; the rows follow in IndexNoteMoved.
std::vector<std::unique_ptr<PendingIndexRecord>> IndexNoteMoving(const std::string& oldPath,
                                                                 const std::string& newPath);
void IndexNoteMoved(const std::string& oldPath, const std::string& newPath, dev_t device,
                    ino_t inode, bool isDirectory);

// The steps between an indexed change and its rows at which a test stops a real process, to
// show that no crash leaves a file that carries an indexed value without its row.
enum class IndexStep {
  kRowsAdded,      // the rows a change adds are written; the change is not on the file yet
  kChangeWritten,  // the attributes are on the file (or the file has its name); rows follow
  kMoved,          // a rename is done; the rows still name the old path
};
using IndexStepHook = void (*)(IndexStep step);
void SetIndexStepHookForTesting(IndexStepHook hook);
void NoteIndexStep(IndexStep step);
void IndexNoteRemoved(const std::string& path, dev_t device, ino_t inode);

}  // namespace storage_detail
