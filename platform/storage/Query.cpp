#include "storage/Query.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

#include "storage/Entry.h"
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
  // Rows an update failed to write are found by walking the tree again, before the answer.
  status = q.store->RescanIfStale();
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
    // Checked against the file as it is now; a row that an outside tool left stale is dropped.
    bool matches = false;
    bool stale = true;
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
      struct stat st;
      if (fstat(fd, &st) == 0 && st.st_ino == row.inode) {
        matches = true;
        storage_detail::FileAttrReader attrs(fd, false);
        for (const QueryPredicate::Term& term : q.predicate.Terms()) {
          type_code type = 0;
          std::string value;
          const bool ok = attrs.Read(term.name, &type, &value) == B_OK &&
                          QueryPredicate::Matches(term, type, value);
          matches = matches && ok;
          // A file that fails only a term without an index still belongs in the index.
          if (term.name == q.indexedName && ok) stale = false;
        }
      }
      close(fd);
    }
    if (matches) {
      const status_t status = q.RefFor(storage_detail::NormalizePath(path), ref);
      if (status == B_OK) return B_OK;
      continue;
    }
    if (stale && q.store) q.store->DropRow(q.indexedName, row.device, row.inode);
  }
  return B_ENTRY_NOT_FOUND;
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
  return B_OK;
}

status_t BQuery::Clear() {
  impl_ = std::make_unique<Impl>();
  return B_OK;
}
