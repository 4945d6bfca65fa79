// How an index stands against its tree, and building its rows again from the files: the stale
// mark, the pending records of operations in progress, the root's identity and the walk.

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>
#include <tuple>

#include "storage/IndexRowCheck.h"
#include "storage/IndexSql.h"
#include "storage/IndexStore.h"
#include "storage/IndexWalk.h"
#include "storage/PathUtils.h"

namespace storage_detail {

namespace {

// Trees marked stale by this process; the mark file tells other processes, but may itself fail
// to be made on a full disk.
std::mutex g_staleLock;
std::vector<std::string> g_staleRoots;

bool InProcessStale(const std::string& root) {
  std::lock_guard<std::mutex> lock(g_staleLock);
  return std::find(g_staleRoots.begin(), g_staleRoots.end(), root) != g_staleRoots.end();
}

void ForgetInProcessStale(const std::string& root) {
  std::lock_guard<std::mutex> lock(g_staleLock);
  g_staleRoots.erase(std::remove(g_staleRoots.begin(), g_staleRoots.end(), root),
                     g_staleRoots.end());
}

std::atomic<uint64> g_recordSerial{0};

}  // namespace

void IndexStore::MarkStale() {
  {
    std::lock_guard<std::mutex> lock(g_staleLock);
    if (std::find(g_staleRoots.begin(), g_staleRoots.end(), root_) == g_staleRoots.end())
      g_staleRoots.push_back(root_);
  }
  const int fd = open(JoinPath(root_, kStaleMarkName).c_str(),
                      O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd >= 0) close(fd);
}

bool IndexStore::IsStale() const {
  if (InProcessStale(root_)) return true;
  struct stat st;
  return lstat(JoinPath(root_, kStaleMarkName).c_str(), &st) == 0;
}

std::vector<std::string> IndexStore::DeadPendingRecords() const {
  std::vector<std::string> dead;
  DIR* dir = opendir(root_.c_str());
  if (dir == nullptr) return dead;
  const size_t prefix = std::strlen(kPendingRecordPrefix);
  while (const struct dirent* d = readdir(dir)) {
    if (std::strncmp(d->d_name, kPendingRecordPrefix, prefix) != 0) continue;
    const std::string path = JoinPath(root_, d->d_name);
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    // Its maker holds it locked while the operation runs; the lock goes with the process.
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) dead.push_back(path);
    close(fd);
  }
  closedir(dir);
  return dead;
}

bool IndexStore::NotedRoot(int64* device, int64* inode) {
  Statement noted(db_, "SELECT key, value FROM meta WHERE key IN ('root_device', 'root_inode')");
  if (noted.Status() != B_OK) return false;
  bool haveDevice = false, haveInode = false;
  while (sqlite3_step(noted.get()) == SQLITE_ROW) {
    const std::string key = ColumnText(noted.get(), 0);
    const int64 value = sqlite3_column_int64(noted.get(), 1);
    if (key == "root_device") {
      *device = value;
      haveDevice = true;
    } else {
      *inode = value;
      haveInode = true;
    }
  }
  return haveDevice && haveInode;
}

status_t IndexStore::NoteRoot(dev_t device, ino_t inode) {
  Statement note(db_, "INSERT OR REPLACE INTO meta(key, value) VALUES(?, ?)");
  if (note.Status() != B_OK) return note.Status();
  const std::pair<const char*, int64> values[] = {{"root_device", static_cast<int64>(device)},
                                                  {"root_inode", static_cast<int64>(inode)}};
  for (const auto& [key, value] : values) {
    sqlite3_reset(note.get());
    note.BindText(1, key);
    note.BindInt(2, value);
    const status_t status = note.Run();
    if (status != B_OK) return status;
  }
  return B_OK;
}

IndexState IndexStore::State() {
  struct stat st;
  if (stat(root_.c_str(), &st) != 0) return IndexState::kMoved;
  int64 device = -1, inode = -1;
  bool noted;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    noted = NotedRoot(&device, &inode);
  }
  // Rows name files by device and inode: under another root (a copy restored from a backup,
  // the same files with new inodes) none of them names its file any more.
  if (noted && (device != static_cast<int64>(st.st_dev) || inode != static_cast<int64>(st.st_ino)))
    return IndexState::kMoved;
  // A database that notes no root (of an earlier version, or made by another tool) is built
  // once to be sure of it.
  if (!noted || IsStale() || !DeadPendingRecords().empty()) return IndexState::kStale;
  return IndexState::kCurrent;
}

status_t IndexStore::Refresh(IndexState* state, const IndexProgress& progress) {
  const IndexState found = State();
  if (state != nullptr) *state = found;
  return found == IndexState::kCurrent ? B_OK : Rebuild(progress);
}

status_t IndexStore::ReplaceRows(const std::vector<PendingRow>& walked) {
  // Rows the walk did not give: written meanwhile for a change in the middle, or for a file
  // that could not be read. Each stays unless its file tells for sure that it is wrong.
  std::set<std::tuple<std::string, dev_t, ino_t>> seen;
  for (const PendingRow& row : walked) seen.emplace(row.name, row.device, row.inode);
  std::vector<PendingRow> keep;
  {
    Statement old(db_, "SELECT name, device, inode, path FROM entries");
    if (old.Status() != B_OK) return old.Status();
    int rc;
    while ((rc = sqlite3_step(old.get())) == SQLITE_ROW) {
      PendingRow row;
      row.name = ColumnText(old.get(), 0);
      row.device = static_cast<dev_t>(sqlite3_column_int64(old.get(), 1));
      row.inode = static_cast<ino_t>(sqlite3_column_int64(old.get(), 2));
      row.path = ColumnText(old.get(), 3);
      if (seen.count({row.name, row.device, row.inode}) != 0) continue;
      if (row.path.empty() || row.path[0] == '/' || Relative(JoinPath(root_, row.path)) != row.path)
        continue;
      const Row file{row.device, row.inode, row.path};
      const RowFile found = CheckRowFile(root_, file, row.name, &row.value);
      if (found == RowFile::kGone) continue;
      if (found == RowFile::kUnsure) {
        // Its old value stays as it was.
        Statement value(db_,
                        "SELECT value FROM entries WHERE name = ? AND device = ? AND inode = ?");
        value.BindText(1, row.name);
        value.BindInt(2, static_cast<int64>(row.device));
        value.BindInt(3, static_cast<int64>(row.inode));
        if (sqlite3_step(value.get()) != SQLITE_ROW) continue;
        if (sqlite3_column_type(value.get(), 0) == SQLITE_INTEGER) {
          row.value.isInteger = true;
          row.value.integer = sqlite3_column_int64(value.get(), 0);
        } else {
          row.value.bytes = ColumnText(value.get(), 0);
        }
      }
      row.present = true;
      keep.push_back(std::move(row));
    }
    if (rc != SQLITE_DONE) return StatusFromSqlite(rc);
  }
  status_t status = Exec("DELETE FROM entries");
  if (status != B_OK) return status;
  Statement put(db_,
                "INSERT OR REPLACE INTO entries(name, device, inode, path, value)"
                " VALUES(?, ?, ?, ?, ?)");
  if (put.Status() != B_OK) return put.Status();
  for (const std::vector<PendingRow>* list :
       {&walked, static_cast<const std::vector<PendingRow>*>(&keep)}) {
    for (const PendingRow& row : *list) {
      sqlite3_reset(put.get());
      put.BindText(1, row.name);
      put.BindInt(2, static_cast<int64>(row.device));
      put.BindInt(3, static_cast<int64>(row.inode));
      put.BindText(4, row.path);
      put.BindValue(5, row.value);
      status = put.Run();
      if (status != B_OK) return status;
    }
  }
  return B_OK;
}

status_t IndexStore::Rebuild(const IndexProgress& progress) {
  if (UpdatesFailForTesting()) return B_IO_ERROR;
  const bool wasStale = IsStale();
  const std::vector<std::string> deadRecords = DeadPendingRecords();
  // Marks made from here on are for changes the walk may not see: they stay.
  unlink(JoinPath(root_, kStaleMarkName).c_str());
  ForgetInProcessStale(root_);
  auto fail = [&](status_t status) {
    if (wasStale || !deadRecords.empty()) MarkStale();
    return status;
  };

  std::vector<std::string> names;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const status_t status = RefreshNames();
    if (status != B_OK) return fail(status);
    for (const auto& entry : names_) names.push_back(entry.first);
  }
  struct stat rootSt;
  if (stat(root_.c_str(), &rootSt) != 0) return fail(status_from_errno(errno));
  // The walk takes seconds over a large store and holds nothing meanwhile: others go on
  // writing, and what they wrote is reconciled with the walk in the one transaction below.
  TreeWalk walk;
  status_t status = WalkIndexedTree(root_, names, progress, &walk);
  if (status != B_OK) return fail(status);

  std::lock_guard<std::mutex> lock(mutex_);
  status = Exec("BEGIN IMMEDIATE");
  if (status != B_OK) return fail(status);
  status = ReplaceRows(walk.rows);
  if (status == B_OK) status = NoteRoot(rootSt.st_dev, rootSt.st_ino);
  if (status == B_OK) status = Exec("COMMIT");
  if (status != B_OK) {
    Exec("ROLLBACK");
    return fail(status);
  }
  changes_++;
  for (const std::string& record : deadRecords) unlink(record.c_str());
  return B_OK;
}

PendingIndexRecord::PendingIndexRecord(const std::shared_ptr<IndexStore>& store) {
  if (!store) return;
  const std::string name =
      std::to_string(getpid()) + "-" + std::to_string(g_recordSerial.fetch_add(1));
  const std::string making = JoinPath(store->Root(), kMakingRecordPrefix + name);
  path_ = JoinPath(store->Root(), kPendingRecordPrefix + name);
  // Locked before it takes its name: one found unlocked under that name is a dead process's.
  fd_ = open(making.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd_ >= 0 && (flock(fd_, LOCK_EX) != 0 || rename(making.c_str(), path_.c_str()) != 0)) {
    unlink(making.c_str());
    close(fd_);
    fd_ = -1;
  }
  if (fd_ < 0) {
    // Without a record a crash in the middle goes unnoticed: the tree is marked instead.
    store->MarkStale();
    path_.clear();
  }
}

PendingIndexRecord::~PendingIndexRecord() {
  if (fd_ < 0) return;
  // Removed while still locked, so that nobody finds it unheld.
  unlink(path_.c_str());
  close(fd_);
}

}  // namespace storage_detail
