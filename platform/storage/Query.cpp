#include "storage/Query.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

#include "storage/Entry.h"
#include "storage/IndexRowCheck.h"
#include "storage/IndexStore.h"
#include "storage/PathUtils.h"
#include "storage/QueryPredicate.h"
#include "storage/Volume.h"

using storage_detail::IndexStore;

struct BQuery::Impl {
  bool hasVolume = false;
  std::string root;
  std::string predicateText;
  bool hasPredicate = false;
  QueryPredicate predicate;
  std::shared_ptr<IndexStore> store;
  std::string indexedName;
  std::vector<IndexStore::Row> rows;
  size_t next = 0;
  bool fetched = false;
  // Rows come in path order, so most share the directory of the one before.
  std::string lastDir;
  struct stat lastDirStat = {};
  std::vector<Unreadable> unreadable;

  // Checks a row against the file as it is now: true when the file carries what the predicate
  // asks for. A row goes only when its file is gone or no longer carries the indexed value,
  // told for sure (see IndexRowCheck.h); a file that cannot be opened or read (no permission
  // for a while, a failing network share, a damaged attribute record) keeps its row and is
  // listed, and a file that stands at the row's path under another inode (a copy put in its
  // place) gets its row anew.
  bool Check(const std::string& path, const IndexStore::Row& row) {
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      const int error = errno;
      if (error != ENOENT && error != ENOTDIR && error != ELOOP) {
        unreadable.push_back({path, status_from_errno(error)});
      } else if (storage_detail::GoneAfterOperations(root, path)) {
        store->DropRowAt(indexedName, row.device, row.inode, row.path);
      }
      return false;
    }
    const bool matches = CheckOpen(fd, path, row);
    close(fd);  // lets go of a lock that Settle took
    return matches;
  }

  bool CheckOpen(int fd, const std::string& path, const IndexStore::Row& row) {
    struct stat st;
    if (fstat(fd, &st) != 0) {
      unreadable.push_back({path, status_from_errno(errno)});
      return false;
    }
    const bool sameFile = st.st_ino == row.inode && st.st_dev == row.device;
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
      if (!storage_detail::OperationsInFlight(root))
        store->DropRowAt(indexedName, row.device, row.inode, row.path);
      return false;
    }
    if (!sameFile) {
      // Another file in the row's place: the old row goes, the file is indexed as it is.
      if (storage_detail::OperationsInFlight(root)) return false;
      store->DropRowAt(indexedName, row.device, row.inode, row.path);
      store->UpdateFile(fd, false, row.path, {indexedName});
    }
    storage_detail::SettledAttrReader attrs(fd);
    bool indexedMatches = false;
    bool all = true;
    status_t failed = B_OK;
    auto evaluate = [&] {
      indexedMatches = false;
      all = true;
      failed = B_OK;
      for (const QueryPredicate::Term& term : predicate.Terms()) {
        type_code type = 0;
        std::string value;
        const status_t read = attrs.Read(term.name, &type, &value);
        if (read != B_OK && read != B_ENTRY_NOT_FOUND) {
          failed = read;
          return;
        }
        const bool ok = read == B_OK && QueryPredicate::Matches(term, type, value);
        if (term.name == indexedName) indexedMatches = ok;
        all = all && ok;
      }
    };
    evaluate();
    // What a writer in the middle of its change shows is not taken for its end: the file is
    // read again under its lock before its row goes.
    if (failed == B_OK && !indexedMatches && sameFile) {
      if (!attrs.Settle()) return false;
      evaluate();
    }
    if (failed != B_OK) {
      unreadable.push_back({path, failed});
      return false;
    }
    // A file that fails only a term without an index still belongs in the index.
    if (!indexedMatches && sameFile) store->DropRowAt(indexedName, row.device, row.inode, row.path);
    return all;
  }

  // The reference of the file at `path` (normal, absolute), looking at its directory only when
  // it is not the one looked at last.
  status_t RefFor(const std::string& path, entry_ref* ref) {
    const std::string dir = storage_detail::ParentOf(path);
    if (dir != lastDir) {
      struct stat st;
      if (stat(dir.c_str(), &st) != 0) return status_from_errno(errno);
      if (!S_ISDIR(st.st_mode)) return B_NOT_A_DIRECTORY;
      lastDir = dir;
      lastDirStat = st;
    }
    *ref = entry_ref(lastDirStat.st_dev, lastDirStat.st_ino, storage_detail::LeafOf(path).c_str(),
                     dir);
    return B_OK;
  }
};

BQuery::BQuery() : impl_(std::make_unique<Impl>()) {}

BQuery::~BQuery() = default;

status_t BQuery::SetVolume(const BVolume* volume) {
  if (volume == nullptr || volume->InitCheck() != B_OK) return B_BAD_VALUE;
  if (impl_->fetched) return B_NOT_ALLOWED;
  impl_->hasVolume = true;
  impl_->root = volume->IndexRoot();
  return B_OK;
}

status_t BQuery::SetPredicate(const char* predicate) {
  if (predicate == nullptr) return B_BAD_VALUE;
  if (impl_->fetched) return B_NOT_ALLOWED;
  impl_->predicateText = predicate;
  impl_->hasPredicate = true;
  return B_OK;
}

status_t BQuery::Fetch() {
  Impl& q = *impl_;
  if (!q.hasVolume || !q.hasPredicate) return B_NO_INIT;
  if (q.fetched) return B_NOT_ALLOWED;
  if (q.predicate.Parse(q.predicateText.c_str()) != B_OK) return B_BAD_VALUE;
  q.rows.clear();
  q.next = 0;
  q.fetched = true;
  // A volume known only by its device has no index to ask.
  if (q.root.empty()) return B_OK;
  status_t status;
  q.store = IndexStore::Open(q.root, false, &status);
  if (!q.store) return status == B_ENTRY_NOT_FOUND ? B_OK : status;
  // Rows an update failed to write, or that name files by inodes they no longer have (a tree
  // restored from a backup), are made again from the files before the answer.
  status = q.store->Refresh(nullptr, {});
  if (status != B_OK) return status;
  // The rows come from the first term whose attribute has an index; the file itself is checked
  // against every term. Without any index the query finds nothing.
  for (const QueryPredicate::Term& term : q.predicate.Terms()) {
    uint32 type = 0;
    status = q.store->StatIndex(term.name, &type);
    if (status == B_ENTRY_NOT_FOUND) continue;
    if (status != B_OK) return status;
    q.indexedName = term.name;
    return q.store->Find(term.name, QueryPredicate::Candidates(term), &q.rows);
  }
  return B_OK;
}

status_t BQuery::GetNextRef(entry_ref* ref) {
  if (ref == nullptr) return B_BAD_VALUE;
  Impl& q = *impl_;
  if (!q.fetched) return B_NO_INIT;
  while (q.next < q.rows.size()) {
    const IndexStore::Row& row = q.rows[q.next++];
    const std::string path = storage_detail::JoinPath(q.root, row.path);
    // A row naming something outside the tree (a hostile or damaged index) is never followed.
    if (row.path.empty() || row.path[0] == '/' || q.store->Relative(path) != row.path) {
      q.store->DropRow(q.indexedName, row.device, row.inode);
      continue;
    }
    if (!q.Check(path, row)) continue;
    const status_t status = q.RefFor(storage_detail::NormalizePath(path), ref);
    if (status == B_OK) return B_OK;
    q.unreadable.push_back({path, status});
  }
  return B_ENTRY_NOT_FOUND;
}

const std::vector<BQuery::Unreadable>& BQuery::UnreadableFiles() const {
  return impl_->unreadable;
}

status_t BQuery::GetNextEntry(BEntry* entry, bool traverse) {
  if (entry == nullptr) return B_BAD_VALUE;
  entry_ref ref;
  const status_t status = GetNextRef(&ref);
  if (status != B_OK) {
    entry->Unset();
    return status;
  }
  return entry->SetTo(&ref, traverse);
}

status_t BQuery::Rewind() {
  if (!impl_->fetched) return B_NO_INIT;
  impl_->next = 0;
  impl_->unreadable.clear();
  return B_OK;
}

status_t BQuery::Clear() {
  impl_ = std::make_unique<Impl>();
  return B_OK;
}
