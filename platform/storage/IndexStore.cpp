#include "storage/IndexStore.h"

#include <fcntl.h>
#include <pthread.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "storage/AttrRecord.h"
#include "storage/GuardedDatabase.h"
#include "storage/IndexBatch.h"
#include "storage/IndexSql.h"
#include "storage/PathUtils.h"
#include "storage/StorageDefs.h"
#include "storage/Xattr.h"

namespace storage_detail {

namespace {

constexpr int kBusyTimeoutMs = 10000;
constexpr int kFormatVersion = 1;
// How long a cached answer to "which index covers this directory" is trusted; another process
// may create or remove an index meanwhile.
constexpr auto kLookupLifetime = std::chrono::seconds(1);
constexpr size_t kMaxCachedLookups = 4096;
std::atomic<bool> g_failUpdates{false};

// What the database of a tree must hold, and nothing besides: a file whose schema differs (a
// view or trigger in place of a table, another table, other columns) could make any statement
// of ours run without end or do other work than it says, so it is refused as damaged.
struct SchemaObject {
  const char* type;
  const char* name;
  const char* table;
  const char* rest;  // the CREATE statement after the object's name; null for automatic indexes
};
constexpr SchemaObject kSchema[] = {
    {"table", "meta", "meta", "(key TEXT PRIMARY KEY, value INTEGER NOT NULL)"},
    {"index", "sqlite_autoindex_meta_1", "meta", nullptr},
    {"table", "indexes", "indexes",
     "(name TEXT PRIMARY KEY, type INTEGER NOT NULL, flags INTEGER NOT NULL)"},
    {"index", "sqlite_autoindex_indexes_1", "indexes", nullptr},
    {"table", "entries", "entries",
     "(name TEXT NOT NULL, device INTEGER NOT NULL, inode INTEGER NOT NULL, path TEXT NOT NULL,"
     " value, PRIMARY KEY(name, device, inode))"},
    {"index", "sqlite_autoindex_entries_1", "entries", nullptr},
    {"index", "entries_by_value", "entries", " ON entries(name, value)"},
    {"index", "entries_by_node", "entries", " ON entries(device, inode)"},
};
constexpr size_t kSchemaSize = sizeof kSchema / sizeof kSchema[0];

// The statement as SQLite keeps it in the schema table, or with IF NOT EXISTS to create it.
std::string CreateStatement(const SchemaObject& object, bool ifNotExists) {
  std::string sql = std::strcmp(object.type, "table") == 0 ? "CREATE TABLE " : "CREATE INDEX ";
  if (ifNotExists) sql += "IF NOT EXISTS ";
  return sql + object.name + object.rest;
}

bool IsTextType(type_code type) {
  return type == B_STRING_TYPE || type == B_MIME_TYPE;
}

// What a process shares between its threads: open stores by root, and answers to "which
// store covers this directory".
struct Registry {
  struct Lookup {
    std::shared_ptr<IndexStore> store;
    std::chrono::steady_clock::time_point checked;
  };
  std::mutex mutex;
  std::unordered_map<std::string, std::weak_ptr<IndexStore>> open;
  std::unordered_map<std::string, Lookup> lookups;
};

Registry* g_registry = nullptr;

// A child of fork() must not touch its parent's connections: it starts with a registry of its
// own and leaves the inherited one alone.
void ForgetRegistryInChild() {
  g_registry = new Registry;
}

Registry& TheRegistry() {
  static const bool once = [] {
    g_registry = new Registry;
    pthread_atfork(nullptr, nullptr, ForgetRegistryInChild);
    return true;
  }();
  (void)once;
  return *g_registry;
}

}  // namespace

bool IsIndexFileName(const char* name) {
  const size_t base = std::strlen(kIndexFileName);
  if (std::strncmp(name, kIndexFileName, base) != 0) return false;
  const char* rest = name + base;
  return *rest == '\0' || std::strcmp(rest, "-wal") == 0 || std::strcmp(rest, "-shm") == 0 ||
         std::strcmp(rest, "-journal") == 0 || std::strcmp(rest, "-stale") == 0 ||
         std::strncmp(name, kPendingRecordPrefix, std::strlen(kPendingRecordPrefix)) == 0 ||
         std::strncmp(name, kMakingRecordPrefix, std::strlen(kMakingRecordPrefix)) == 0;
}

IndexValue ComparableValue(type_code type, const std::string& raw) {
  IndexValue value;
  auto integer = [&](size_t size, bool isSigned) {
    if (raw.size() != size) return false;
    uint64 u = 0;
    for (size_t i = 0; i < size; i++)
      u |= static_cast<uint64>(static_cast<unsigned char>(raw[i])) << (8 * i);
    if (isSigned && size < 8 && (u >> (8 * size - 1)) & 1) u |= ~uint64(0) << (8 * size);
    value.isInteger = true;
    value.integer = static_cast<int64>(u);
    return true;
  };
  switch (type) {
    case B_INT8_TYPE:
      if (integer(1, true)) return value;
      break;
    case B_UINT8_TYPE:
    case B_BOOL_TYPE:
      if (integer(1, false)) return value;
      break;
    case B_INT16_TYPE:
      if (integer(2, true)) return value;
      break;
    case B_UINT16_TYPE:
      if (integer(2, false)) return value;
      break;
    case B_INT32_TYPE:
      if (integer(4, true)) return value;
      break;
    case B_UINT32_TYPE:
      if (integer(4, false)) return value;
      break;
    case B_INT64_TYPE:
    case B_UINT64_TYPE:
    case B_TIME_TYPE:
      if (integer(8, true)) return value;
      break;
    default:
      break;
  }
  value.bytes = raw;
  if (IsTextType(type) && !value.bytes.empty() && value.bytes.back() == '\0')
    value.bytes.pop_back();
  return value;
}

void FileAttrReader::SetKnownMime(bool has, const std::string& mime) {
  mimeRead_ = true;
  mimeStatus_ = has ? B_OK : B_ENTRY_NOT_FOUND;
  mime_ = mime;
}

status_t FileAttrReader::Read(const std::string& name, type_code* type, std::string* value) {
  if (name == B_MIME_TYPE_ATTR) {
    if (!mimeRead_) {
      mimeRead_ = true;
      mimeStatus_ = ReadXattr(fd_, pathOnly_, kMimeXattr, &mime_);
    }
    if (mimeStatus_ == B_OK) {
      *value = mime_;
      value->push_back('\0');
      *type = B_MIME_TYPE;
      return B_OK;
    }
    if (mimeStatus_ != B_ENTRY_NOT_FOUND) return mimeStatus_;
  }
  if (!recordRead_) {
    recordRead_ = true;
    std::string bytes;
    recordStatus_ = ReadXattr(fd_, pathOnly_, AttrRecord::kXattrName, &bytes);
    if (recordStatus_ == B_OK) recordStatus_ = record_.Decode(bytes.data(), bytes.size());
  }
  if (recordStatus_ != B_OK) return recordStatus_;
  const AttrRecord::Entry* entry = (known_ != nullptr ? *known_ : record_).Find(name);
  if (entry == nullptr) return B_ENTRY_NOT_FOUND;
  *type = entry->type;
  *value = entry->value;
  return B_OK;
}

void IndexStore::SetStepLimit(int64 steps) {
  SetGuardedStepLimit(steps);
}

IndexStore::~IndexStore() {
  sqlite3_finalize(dataVersionStmt_);
  sqlite3_finalize(schemaVersionStmt_);
  if (db_ != nullptr) sqlite3_close_v2(db_);
}

std::shared_ptr<IndexStore> IndexStore::Open(const std::string& root, bool create,
                                             status_t* status) {
  status_t ignored;
  if (status == nullptr) status = &ignored;
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  auto found = registry.open.find(root);
  if (found != registry.open.end()) {
    if (std::shared_ptr<IndexStore> store = found->second.lock()) {
      *status = B_OK;
      return store;
    }
  }
  std::shared_ptr<IndexStore> store(new IndexStore);
  *status = store->Init(root, create);
  if (*status != B_OK) return nullptr;
  registry.open[root] = store;
  return store;
}

status_t IndexStore::Init(const std::string& root, bool create) {
  root_ = root;
  const std::string file = JoinPath(root, kIndexFileName);
  struct stat st;
  if (lstat(file.c_str(), &st) != 0) {
    if (errno != ENOENT || !create) return status_from_errno(errno);
    // The index lists the user's mail; it is the user's alone.
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) return status_from_errno(errno);
    if (fd >= 0) close(fd);
  } else if (!S_ISREG(st.st_mode)) {
    return B_BAD_DATA;
  }
  int rc =
      sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) return StatusFromSqlite(rc);
  // The file may come from anywhere.
  if (GuardDatabase(db_, kBusyTimeoutMs) != B_OK) return B_ERROR;
  sqlite3_extended_result_codes(db_, 0);
  bool empty = false;
  status_t status = CheckSchema(&empty);
  if (status != B_OK) return status;
  if (empty && !create) return B_BAD_DATA;
  status = UseWriteAheadLog(db_, kBusyTimeoutMs);
  if (status != B_OK) return status;
  if (empty) {
    std::string script = "BEGIN IMMEDIATE;";
    for (const SchemaObject& object : kSchema)
      if (object.rest != nullptr) script += CreateStatement(object, true) + ";";
    script += "INSERT OR IGNORE INTO meta(key, value) VALUES('format', 1);";
    // A new database describes this root, which holds no rows yet.
    struct stat rootSt;
    if (stat(root.c_str(), &rootSt) == 0) {
      script += "INSERT OR REPLACE INTO meta(key, value) VALUES('root_device', " +
                std::to_string(static_cast<int64>(rootSt.st_dev)) + ");";
      script += "INSERT OR REPLACE INTO meta(key, value) VALUES('root_inode', " +
                std::to_string(static_cast<int64>(rootSt.st_ino)) + ");";
    }
    script += "COMMIT;";
    status = Exec(script.c_str());
    if (status != B_OK) {
      Exec("ROLLBACK");
      return status;
    }
    status = CheckSchema(&empty);
    if (status != B_OK) return status;
    if (empty) return B_BAD_DATA;
  }
  Statement format(db_, "SELECT value FROM meta WHERE key = 'format'");
  if (format.Status() != B_OK) return B_BAD_DATA;
  rc = sqlite3_step(format.get());
  if (rc != SQLITE_ROW) return rc == SQLITE_DONE ? B_BAD_DATA : StatusFromSqlite(rc);
  if (sqlite3_column_int64(format.get(), 0) != kFormatVersion) return B_BAD_DATA;
  return RefreshNames();
}

// B_OK when the schema is exactly ours, or (with `*empty` set) when the file holds no schema yet;
// B_BAD_DATA for anything else.
status_t IndexStore::CheckSchema(bool* empty) {
  *empty = false;
  Statement rows(db_, "SELECT type, name, tbl_name, rootpage, sql FROM sqlite_schema");
  if (rows.Status() != B_OK) return B_BAD_DATA;
  bool seen[kSchemaSize] = {};
  size_t count = 0;
  int rc;
  while ((rc = sqlite3_step(rows.get())) == SQLITE_ROW) {
    const std::string type = ColumnText(rows.get(), 0);
    const std::string name = ColumnText(rows.get(), 1);
    size_t i = 0;
    while (i < kSchemaSize && (type != kSchema[i].type || name != kSchema[i].name)) i++;
    if (i == kSchemaSize || seen[i]) return B_BAD_DATA;
    const SchemaObject& object = kSchema[i];
    const bool hasSql = sqlite3_column_type(rows.get(), 4) != SQLITE_NULL;
    // Views, triggers and virtual tables have no pages of their own.
    if (ColumnText(rows.get(), 2) != object.table || sqlite3_column_int64(rows.get(), 3) <= 0 ||
        hasSql != (object.rest != nullptr) ||
        (hasSql && ColumnText(rows.get(), 4) != CreateStatement(object, false)))
      return B_BAD_DATA;
    seen[i] = true;
    count++;
  }
  if (rc != SQLITE_DONE) return StatusFromSqlite(rc);
  if (count == 0) {
    *empty = true;
    return B_OK;
  }
  return count == kSchemaSize ? B_OK : B_BAD_DATA;
}

status_t IndexStore::Exec(const char* sql) {
  return StatusFromSqlite(sqlite3_exec(db_, sql, nullptr, nullptr, nullptr));
}

// Reloads the list of indexes when another connection has changed the database.
status_t IndexStore::RefreshNames() {
  if (dataVersionStmt_ == nullptr) {
    const int rc = sqlite3_prepare_v2(db_, "PRAGMA data_version", -1, &dataVersionStmt_, nullptr);
    if (rc != SQLITE_OK) return StatusFromSqlite(rc);
  }
  const int rc = sqlite3_step(dataVersionStmt_);
  const int64 current = rc == SQLITE_ROW ? sqlite3_column_int64(dataVersionStmt_, 0) : -1;
  sqlite3_reset(dataVersionStmt_);
  // Run before every write, it would otherwise count up to the step bound over a long import.
  sqlite3_stmt_status(dataVersionStmt_, SQLITE_STMTSTATUS_VM_STEP, 1);
  if (rc != SQLITE_ROW) return StatusFromSqlite(rc == SQLITE_DONE ? SQLITE_CORRUPT : rc);
  if (current == dataVersion_) return B_OK;
  // Another connection has written: if it changed the schema, the schema must still be ours.
  if (schemaVersionStmt_ == nullptr) {
    const int prepared =
        sqlite3_prepare_v2(db_, "PRAGMA schema_version", -1, &schemaVersionStmt_, nullptr);
    if (prepared != SQLITE_OK) return StatusFromSqlite(prepared);
  }
  const int schemaRc = sqlite3_step(schemaVersionStmt_);
  const int64 schema = schemaRc == SQLITE_ROW ? sqlite3_column_int64(schemaVersionStmt_, 0) : -1;
  sqlite3_reset(schemaVersionStmt_);
  sqlite3_stmt_status(schemaVersionStmt_, SQLITE_STMTSTATUS_VM_STEP, 1);
  if (schemaRc != SQLITE_ROW) return StatusFromSqlite(schemaRc);
  if (schema != schemaVersion_) {
    bool empty = false;
    const status_t checked = CheckSchema(&empty);
    if (checked != B_OK) return checked;
    if (empty) return B_BAD_DATA;
    schemaVersion_ = schema;
  }
  Statement names(db_, "SELECT name, type FROM indexes");
  if (names.Status() != B_OK) return names.Status();
  std::unordered_map<std::string, uint32> loaded;
  int step;
  while ((step = sqlite3_step(names.get())) == SQLITE_ROW)
    loaded[ColumnText(names.get(), 0)] = static_cast<uint32>(sqlite3_column_int64(names.get(), 1));
  if (step != SQLITE_DONE) return StatusFromSqlite(step);
  names_ = std::move(loaded);
  dataVersion_ = current;
  return B_OK;
}

std::string IndexStore::Relative(const std::string& path) const {
  if (root_ == "/") return path.size() > 1 ? path.substr(1) : std::string();
  if (path.size() <= root_.size() + 1 || path.compare(0, root_.size(), root_) != 0 ||
      path[root_.size()] != '/')
    return {};
  return path.substr(root_.size() + 1);
}

bool IndexStore::IsIndexed(const std::string& name) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (RefreshNames() != B_OK) return false;
  return names_.count(name) != 0;
}

status_t IndexStore::IndexedAmong(const std::vector<std::string>& names,
                                  std::vector<std::string>* indexed) {
  indexed->clear();
  std::lock_guard<std::mutex> lock(mutex_);
  const status_t status = RefreshNames();
  if (status != B_OK) return status;
  for (const std::string& name : names) {
    if (names_.count(name) == 0) continue;
    bool seen = false;
    for (const std::string& earlier : *indexed) seen = seen || earlier == name;
    if (!seen) indexed->push_back(name);
  }
  return B_OK;
}

status_t IndexStore::IndexNames(std::vector<std::string>* names) {
  names->clear();
  std::lock_guard<std::mutex> lock(mutex_);
  const status_t status = RefreshNames();
  if (status != B_OK) return status;
  for (const auto& entry : names_) names->push_back(entry.first);
  return B_OK;
}

status_t IndexStore::StatIndex(const std::string& name, uint32* type) {
  std::lock_guard<std::mutex> lock(mutex_);
  const status_t status = RefreshNames();
  if (status != B_OK) return status;
  auto found = names_.find(name);
  if (found == names_.end()) return B_ENTRY_NOT_FOUND;
  if (type != nullptr) *type = found->second;
  return B_OK;
}

status_t IndexStore::CreateIndex(const std::string& name, uint32 type, uint32 flags,
                                 const IndexProgress& progress) {
  bool added = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    status_t status = RefreshNames();
    if (status != B_OK) return status;
    if (names_.count(name) == 0) {
      Statement insert(db_, "INSERT OR IGNORE INTO indexes(name, type, flags) VALUES(?, ?, ?)");
      insert.BindText(1, name);
      insert.BindInt(2, type);
      insert.BindInt(3, flags);
      status = insert.Run();
      if (status != B_OK) return status;
      changes_++;
      names_[name] = type;
      added = true;
    }
  }
  // Files that carry the attribute already are indexed now. An index that was there is built
  // again only when it is out of date: walking a large store costs seconds.
  if (!added) return Refresh(nullptr, progress);
  const status_t status = Rebuild(progress);
  if (status != B_OK) {
    // Without its rows the index would answer as if nothing carried the attribute.
    std::lock_guard<std::mutex> lock(mutex_);
    Statement drop(db_, "DELETE FROM indexes WHERE name = ?");
    drop.BindText(1, name);
    drop.Run();
    names_.erase(name);
  }
  return status;
}

status_t IndexStore::RemoveIndex(const std::string& name) {
  std::lock_guard<std::mutex> lock(mutex_);
  status_t status = RefreshNames();
  if (status != B_OK) return status;
  if (names_.count(name) == 0) return B_ENTRY_NOT_FOUND;
  status = Exec("BEGIN IMMEDIATE");
  if (status != B_OK) return status;
  {
    Statement drop(db_, "DELETE FROM indexes WHERE name = ?");
    drop.BindText(1, name);
    status = drop.Run();
  }
  if (status == B_OK) {
    Statement rows(db_, "DELETE FROM entries WHERE name = ?");
    rows.BindText(1, name);
    status = rows.Run();
  }
  if (status == B_OK) status = Exec("COMMIT");
  if (status != B_OK) {
    Exec("ROLLBACK");
    return status;
  }
  changes_++;
  names_.erase(name);
  return B_OK;
}

status_t IndexStore::ReadRows(int fd, FileAttrReader& attrs, const std::string& relPath,
                              const std::vector<std::string>& names,
                              std::vector<PendingRow>* rows) {
  struct stat st;
  if (fstat(fd, &st) != 0) return status_from_errno(errno);
  for (const std::string& name : names) {
    PendingRow row;
    row.name = name;
    row.device = st.st_dev;
    row.inode = st.st_ino;
    row.path = relPath;
    type_code type = 0;
    std::string value;
    row.present = attrs.Read(name, &type, &value) == B_OK;
    if (row.present) row.value = ComparableValue(type, value);
    rows->push_back(std::move(row));
  }
  return B_OK;
}

status_t IndexStore::ApplyRows(const std::vector<PendingRow>& rows) {
  if (rows.empty()) return B_OK;
  if (g_failUpdates.load()) return B_IO_ERROR;
  std::lock_guard<std::mutex> lock(mutex_);
  changes_++;
  status_t status = Exec("BEGIN IMMEDIATE");
  if (status != B_OK) return status;
  {
    Statement put(db_,
                  "INSERT OR REPLACE INTO entries(name, device, inode, path, value)"
                  " VALUES(?, ?, ?, ?, ?)");
    Statement drop(db_, "DELETE FROM entries WHERE name = ? AND device = ? AND inode = ?");
    status = put.Status() != B_OK ? put.Status() : drop.Status();
    for (size_t i = 0; status == B_OK && i < rows.size(); i++) {
      const PendingRow& row = rows[i];
      Statement& statement = row.present ? put : drop;
      sqlite3_reset(statement.get());
      statement.BindText(1, row.name);
      statement.BindInt(2, static_cast<int64>(row.device));
      statement.BindInt(3, static_cast<int64>(row.inode));
      if (row.present) {
        statement.BindText(4, row.path);
        statement.BindValue(5, row.value);
      }
      status = statement.Run();
    }
  }
  if (status == B_OK) status = Exec("COMMIT");
  if (status != B_OK) Exec("ROLLBACK");
  return status;
}

status_t IndexStore::UpdateFile(int fd, bool pathOnly, const std::string& relPath,
                                const std::vector<std::string>& names) {
  std::vector<PendingRow> rows;
  FileAttrReader attrs(fd, pathOnly);
  const status_t status = ReadRows(fd, attrs, relPath, names, &rows);
  return status != B_OK ? status : ApplyRows(rows);
}

void IndexStore::FailUpdatesForTesting(bool fail) {
  g_failUpdates.store(fail);
}

bool IndexStore::UpdatesFailForTesting() {
  return g_failUpdates.load();
}

status_t IndexStore::DropFile(dev_t device, ino_t inode) {
  std::lock_guard<std::mutex> lock(mutex_);
  changes_++;
  Statement drop(db_, "DELETE FROM entries WHERE device = ? AND inode = ?");
  drop.BindInt(1, static_cast<int64>(device));
  drop.BindInt(2, static_cast<int64>(inode));
  return drop.Run();
}

status_t IndexStore::DropRow(const std::string& name, dev_t device, ino_t inode) {
  std::lock_guard<std::mutex> lock(mutex_);
  changes_++;
  Statement drop(db_, "DELETE FROM entries WHERE name = ? AND device = ? AND inode = ?");
  drop.BindText(1, name);
  drop.BindInt(2, static_cast<int64>(device));
  drop.BindInt(3, static_cast<int64>(inode));
  return drop.Run();
}

status_t IndexStore::DropRowAt(const std::string& name, dev_t device, ino_t inode,
                               const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  changes_++;
  Statement drop(db_,
                 "DELETE FROM entries WHERE name = ? AND device = ? AND inode = ? AND path = ?");
  drop.BindText(1, name);
  drop.BindInt(2, static_cast<int64>(device));
  drop.BindInt(3, static_cast<int64>(inode));
  drop.BindText(4, path);
  return drop.Run();
}

status_t IndexStore::MoveFile(dev_t device, ino_t inode, const std::string& newRel) {
  std::lock_guard<std::mutex> lock(mutex_);
  changes_++;
  Statement move(db_, "UPDATE entries SET path = ? WHERE device = ? AND inode = ?");
  move.BindText(1, newRel);
  move.BindInt(2, static_cast<int64>(device));
  move.BindInt(3, static_cast<int64>(inode));
  return move.Run();
}

status_t IndexStore::MoveTree(const std::string& oldRel, const std::string& newRel) {
  std::lock_guard<std::mutex> lock(mutex_);
  changes_++;
  Statement move(db_,
                 "UPDATE entries SET path = ?2 || substr(path, length(?1) + 1)"
                 " WHERE substr(path, 1, length(?1) + 1) = ?1 || '/'");
  move.BindText(1, oldRel);
  move.BindText(2, newRel);
  return move.Run();
}

status_t IndexStore::DropTree(const std::string& rel) {
  std::lock_guard<std::mutex> lock(mutex_);
  changes_++;
  Statement drop(
      db_, "DELETE FROM entries WHERE path = ?1 OR substr(path, 1, length(?1) + 1) = ?1 || '/'");
  drop.BindText(1, rel);
  return drop.Run();
}

status_t IndexStore::Find(const std::string& name, const std::vector<IndexValue>& candidates,
                          std::vector<Row>* rows) {
  rows->clear();
  std::lock_guard<std::mutex> lock(mutex_);
  for (const IndexValue& candidate : candidates) {
    Statement find(db_,
                   "SELECT device, inode, path FROM entries WHERE name = ? AND value = ?"
                   " ORDER BY path");
    if (find.Status() != B_OK) return find.Status();
    find.BindText(1, name);
    find.BindValue(2, candidate);
    int rc;
    while ((rc = sqlite3_step(find.get())) == SQLITE_ROW) {
      Row row;
      row.device = static_cast<dev_t>(sqlite3_column_int64(find.get(), 0));
      row.inode = static_cast<ino_t>(sqlite3_column_int64(find.get(), 1));
      row.path = ColumnText(find.get(), 2);
      rows->push_back(std::move(row));
    }
    // A query stopped part way answers nothing rather than a part that looks whole.
    if (rc != SQLITE_DONE) {
      rows->clear();
      return StatusFromSqlite(rc);
    }
  }
  return B_OK;
}

std::string IndexStore::FindRoot(const std::string& dir) {
  struct stat st;
  if (stat(dir.c_str(), &st) != 0) return {};
  const dev_t device = st.st_dev;
  std::string current = dir;
  for (;;) {
    struct stat dirSt;
    if (stat(current.c_str(), &dirSt) != 0 || dirSt.st_dev != device) return {};
    struct stat fileSt;
    if (lstat(JoinPath(current, kIndexFileName).c_str(), &fileSt) == 0 && S_ISREG(fileSt.st_mode))
      return current;
    if (current == "/") return {};
    current = ParentOf(current);
  }
}

std::shared_ptr<IndexStore> IndexStore::ForDirectory(const std::string& dir) {
  Registry& registry = TheRegistry();
  const auto now = std::chrono::steady_clock::now();
  {
    std::lock_guard<std::mutex> lock(registry.mutex);
    auto found = registry.lookups.find(dir);
    if (found != registry.lookups.end() && now - found->second.checked < kLookupLifetime)
      return found->second.store;
  }
  const std::string root = FindRoot(dir);
  std::shared_ptr<IndexStore> store;
  if (!root.empty()) store = Open(root, false, nullptr);
  // "No index here" is not remembered: an index made a moment later by another program must
  // hear of the very next write, or that file would wait for export unfound.
  if (!store) return store;
  std::lock_guard<std::mutex> lock(registry.mutex);
  if (registry.lookups.size() >= kMaxCachedLookups) registry.lookups.clear();
  registry.lookups[dir] = Registry::Lookup{store, now};
  return store;
}

void IndexStore::ForgetCachedLookups() {
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  registry.lookups.clear();
}

}  // namespace storage_detail
