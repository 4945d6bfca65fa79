// The hooks through which BNode, BFile and BEntry keep the index of a tree in step with the
// files: rows a change adds go in before it, rows it removes after it.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

#include "storage/AttrRecord.h"
#include "storage/IndexStore.h"
#include "storage/PathUtils.h"
#include "storage/StorageDefs.h"
#include "storage/Xattr.h"

namespace storage_detail {

namespace {

std::atomic<IndexStepHook> g_stepHook{nullptr};

}  // namespace

void SetIndexStepHookForTesting(IndexStepHook hook) {
  g_stepHook.store(hook);
}

void NoteIndexStep(IndexStep step) {
  const IndexStepHook hook = g_stepHook.load(std::memory_order_relaxed);
  if (hook != nullptr) hook(step);
}

IndexedAttrChange::IndexedAttrChange(const std::string& nodePath, int fd, bool pathOnly,
                                     const std::vector<std::string>& names,
                                     const AttrRecord* record, bool mimeChanges,
                                     const std::string* mime)
    : fd_(fd), pathOnly_(pathOnly) {
  const std::string dir = ParentOf(nodePath);
  status_t status = B_OK;
  // Inside a batch the store and its indexes are looked up once, not for every file.
  if (!BatchIndexedAmong(dir, names, &store_, &indexed_, &status)) {
    store_ = IndexStore::ForDirectory(dir);
    if (store_) status = store_->IndexedAmong(names, &indexed_);
  }
  if (store_) rel_ = store_->Relative(nodePath);
  if (rel_.empty()) {
    store_.reset();
    return;
  }
  if (status == B_OK && !indexed_.empty()) {
    FileAttrReader attrs(fd, pathOnly, record);
    if (mimeChanges) attrs.SetKnownMime(mime != nullptr, mime != nullptr ? *mime : std::string());
    std::vector<IndexStore::PendingRow> rows;
    status = IndexStore::ReadRows(fd, attrs, rel_, indexed_, &rows);
    std::vector<IndexStore::PendingRow> added;
    for (IndexStore::PendingRow& row : rows)
      (row.present ? added : removed_).push_back(std::move(row));
    if (status == B_OK && !added.empty()) {
      // Written at once even inside a batch, and what the batch held for them is forgotten.
      status = store_->ApplyRows(added);
      DropDeferredIndexRows(store_, added);
      NoteIndexStep(IndexStep::kRowsAdded);
    }
  }
  if (status != B_OK) {
    // Marked before the change, so the walk of the next query finds what the rows miss.
    status_ = status;
    store_->MarkStale();
  }
}

status_t IndexedAttrChange::Done(bool written) {
  if (store_ && written) NoteIndexStep(IndexStep::kChangeWritten);
  // A change that did not reach the file leaves rows that say more than the file carries,
  // which queries find out for themselves.
  if (!store_ || !written || removed_.empty() || status_ != B_OK) return status_;
  if (!DeferIndexRows(store_, &removed_)) {
    status_ = store_->ApplyRows(removed_);
    if (status_ != B_OK) store_->MarkStale();
  }
  return status_;
}

status_t IndexNoteBeforeLink(const std::string& newPath, int fd,
                             const std::vector<std::string>& names,
                             std::unique_ptr<PendingIndexRecord>* pending) {
  std::shared_ptr<IndexStore> store = IndexStore::ForDirectory(ParentOf(newPath));
  if (!store || names.empty()) return B_OK;
  const std::string rel = store->Relative(newPath);
  if (rel.empty()) return B_OK;
  std::vector<std::string> indexed;
  status_t status = store->IndexedAmong(names, &indexed);
  if (status == B_OK && !indexed.empty()) {
    // Until the file has its name its rows name a path where nothing is yet; the record keeps
    // queries from taking them for stale.
    *pending = std::make_unique<PendingIndexRecord>(store);
    FileAttrReader attrs(fd, false);
    std::vector<IndexStore::PendingRow> rows;
    status = IndexStore::ReadRows(fd, attrs, rel, indexed, &rows);
    if (status == B_OK) status = store->ApplyRows(rows);
    if (status == B_OK) NoteIndexStep(IndexStep::kRowsAdded);
  }
  if (status != B_OK) store->MarkStale();
  return status;
}

void IndexNoteLinkFailed(const std::string& newPath, int fd) {
  std::shared_ptr<IndexStore> store = IndexStore::ForDirectory(ParentOf(newPath));
  struct stat st;
  if (store && fstat(fd, &st) == 0) store->DropFile(st.st_dev, st.st_ino);
}

std::vector<std::unique_ptr<PendingIndexRecord>> IndexNoteMoving(const std::string& oldPath,
                                                                 const std::string& newPath) {
  std::vector<std::unique_ptr<PendingIndexRecord>> records;
  std::shared_ptr<IndexStore> from = IndexStore::ForDirectory(ParentOf(oldPath));
  std::shared_ptr<IndexStore> to = IndexStore::ForDirectory(ParentOf(newPath));
  if (from) records.push_back(std::make_unique<PendingIndexRecord>(from));
  if (to && to != from) records.push_back(std::make_unique<PendingIndexRecord>(to));
  return records;
}

void IndexNoteMoved(const std::string& oldPath, const std::string& newPath, dev_t device,
                    ino_t inode, bool isDirectory) {
  NoteIndexStep(IndexStep::kMoved);
  std::shared_ptr<IndexStore> from = IndexStore::ForDirectory(ParentOf(oldPath));
  std::shared_ptr<IndexStore> to = IndexStore::ForDirectory(ParentOf(newPath));
  if (from && from == to) {
    const std::string oldRel = from->Relative(oldPath);
    const std::string newRel = from->Relative(newPath);
    if (oldRel.empty() || newRel.empty()) return;
    const status_t status =
        isDirectory ? from->MoveTree(oldRel, newRel) : from->MoveFile(device, inode, newRel);
    // A row left at the old name is dropped by the next query as stale: the walk brings it back.
    if (status != B_OK) from->MarkStale();
    return;
  }
  if (from) {
    if (isDirectory) {
      from->DropTree(from->Relative(oldPath));
    } else {
      from->DropFile(device, inode);
    }
  }
  // A folder brought in from elsewhere holds files nobody told the index of.
  if (to && isDirectory) to->MarkStale();
  if (to && !isDirectory) {
    const std::string rel = to->Relative(newPath);
    const int fd = open(newPath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 || rel.empty()) {
      if (fd >= 0) close(fd);
      return;
    }
    std::vector<std::string> names;
    std::string bytes;
    AttrRecord record;
    if (ReadXattr(fd, false, AttrRecord::kXattrName, &bytes) == B_OK &&
        record.Decode(bytes.data(), bytes.size()) == B_OK) {
      for (const AttrRecord::Entry& entry : record.Entries())
        if (to->IsIndexed(entry.name)) names.push_back(entry.name);
    }
    if (to->IsIndexed(B_MIME_TYPE_ATTR)) names.emplace_back(B_MIME_TYPE_ATTR);
    if (!names.empty() && to->UpdateFile(fd, false, rel, names) != B_OK) to->MarkStale();
    close(fd);
  }
}

void IndexNoteRemoved(const std::string& path, dev_t device, ino_t inode) {
  std::shared_ptr<IndexStore> store = IndexStore::ForDirectory(ParentOf(path));
  if (store) store->DropFile(device, inode);
}

}  // namespace storage_detail
