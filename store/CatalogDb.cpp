#include "store/CatalogDb.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "app/Errors.h"
#include "storage/GuardedDatabase.h"
#include "storage/IndexSql.h"
#include "store/CatalogText.h"
#include "store/FidoMessage.h"

namespace {

constexpr int kBusyTimeoutMs = 10000;
constexpr int64 kFormatVersion = 2;

// What the catalog must hold, and nothing besides (see IndexStore for why): the tables, their
// automatic indexes and the full-text table with the shadow tables SQLite makes for it.
struct SchemaObject {
  const char* type;
  const char* name;
  const char* table;
  const char* rest;  // the CREATE statement after the name; null for automatic and shadow ones
  bool virtualTable = false;
};
constexpr SchemaObject kSchema[] = {
    {"table", "meta", "meta", "(key TEXT PRIMARY KEY, value INTEGER NOT NULL)"},
    {"index", "sqlite_autoindex_meta_1", "meta", nullptr},
    {"table", "areas", "areas",
     "(id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE, messages INTEGER NOT NULL,"
     " fresh INTEGER NOT NULL, dir_inode INTEGER NOT NULL, dir_mtime INTEGER NOT NULL,"
     " counted INTEGER NOT NULL)"},
    {"index", "sqlite_autoindex_areas_1", "areas", nullptr},
    // A message that went keeps its row under the area -id (as its words stay in the index
    // until it is built anew), so its id is never given to another message.
    {"table", "messages", "messages",
     "(id INTEGER PRIMARY KEY, area INTEGER NOT NULL, name TEXT NOT NULL, inode INTEGER NOT NULL,"
     " flags INTEGER NOT NULL, written INTEGER NOT NULL, sender TEXT NOT NULL,"
     " recipient TEXT NOT NULL, subject TEXT NOT NULL, indexed INTEGER NOT NULL,"
     " UNIQUE(area, name))"},
    {"index", "sqlite_autoindex_messages_1", "messages", nullptr},
    {"table", "writers", "writers",
     "(pid INTEGER NOT NULL, started INTEGER NOT NULL, PRIMARY KEY(pid, started))"},
    {"index", "sqlite_autoindex_writers_1", "writers", nullptr},
    // Only the words, not the texts (the files hold those). Case and Latin diacritics do not
    // count; Cyrillic letters stay themselves (й is no и).
    {"table", "texts", "texts",
     " USING fts5(sender, recipient, subject, body, content='', columnsize=0,"
     " tokenize='unicode61 remove_diacritics 2')",
     true},
    {"table", "texts_data", "texts_data", nullptr},
    {"table", "texts_idx", "texts_idx", nullptr},
    {"table", "texts_config", "texts_config", nullptr},
};
constexpr size_t kSchemaSize = sizeof kSchema / sizeof kSchema[0];

std::string CreateStatement(const SchemaObject& object) {
  if (object.virtualTable) return std::string("CREATE VIRTUAL TABLE ") + object.name + object.rest;
  return std::string(std::strcmp(object.type, "table") == 0 ? "CREATE TABLE " : "CREATE INDEX ") +
         object.name + object.rest;
}

status_t FromSqlite(int code) {
  return storage_detail::StatusFromSqlite(code);
}

using KeptStatements = std::unordered_map<const char*, sqlite3_stmt*>;

// A prepared statement that finalizes itself; every value goes in as a parameter.
class Sql {
 public:
  Sql(sqlite3* db, const char* text) {
    status_ = FromSqlite(sqlite3_prepare_v2(db, text, -1, &stmt_, nullptr));
  }
  // The statement of `text` (a literal) that the connection keeps in `kept`, prepared at its
  // first use and reset after each; one still running gets a statement of its own.
  Sql(sqlite3* db, KeptStatements* kept, const char* text) {
    sqlite3_stmt*& slot = (*kept)[text];
    if (slot == nullptr) {
      status_ =
          FromSqlite(sqlite3_prepare_v3(db, text, -1, SQLITE_PREPARE_PERSISTENT, &slot, nullptr));
    }
    if (slot != nullptr && !sqlite3_stmt_busy(slot)) {
      stmt_ = slot;
      kept_ = true;
    } else if (status_ == B_OK) {
      status_ = FromSqlite(sqlite3_prepare_v2(db, text, -1, &stmt_, nullptr));
    }
  }
  ~Sql() {
    if (!kept_) {
      sqlite3_finalize(stmt_);
      return;
    }
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    // The connection's bound of steps counts per use, not over every use of the statement.
    sqlite3_stmt_status(stmt_, SQLITE_STMTSTATUS_VM_STEP, 1);
  }
  Sql(const Sql&) = delete;
  Sql& operator=(const Sql&) = delete;

  status_t Status() const { return status_; }
  Sql& Text(int i, const std::string& text) {
    sqlite3_bind_text(stmt_, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Sql& Int(int i, int64 value) {
    sqlite3_bind_int64(stmt_, i, value);
    return *this;
  }
  // The next row: true while there is one; a failure ends the rows and is kept for Status().
  bool Step() {
    if (status_ != B_OK) return false;
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) status_ = FromSqlite(rc);
    return false;
  }
  status_t Run() {
    Step();
    return status_;
  }
  int64 ColumnInt(int column) const { return sqlite3_column_int64(stmt_, column); }
  std::string ColumnText(int column) const {
    const unsigned char* text = sqlite3_column_text(stmt_, column);
    const int size = sqlite3_column_bytes(stmt_, column);
    return text != nullptr && size > 0
               ? std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(size))
               : std::string();
  }
  bool ColumnIsNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

 private:
  sqlite3_stmt* stmt_ = nullptr;
  bool kept_ = false;
  status_t status_ = B_OK;
};

std::string JoinRoot(const std::string& root) {
  return root == "/" ? std::string("/") + kCatalogFileName : root + "/" + kCatalogFileName;
}

bool IsFresh(uint16 flags) {
  return (flags & MSGF_NEW) != 0;
}

}  // namespace

bool IsCatalogFileName(const char* name) {
  const size_t base = std::strlen(kCatalogFileName);
  if (std::strncmp(name, kCatalogFileName, base) != 0) return false;
  const char* rest = name + base;
  return *rest == '\0' || std::strcmp(rest, "-wal") == 0 || std::strcmp(rest, "-shm") == 0 ||
         std::strcmp(rest, "-journal") == 0;
}

CatalogDb::~CatalogDb() {
  Close();
}

void CatalogDb::Close() {
  for (const auto& [text, stmt] : kept_) sqlite3_finalize(stmt);
  kept_.clear();
  if (db_ != nullptr) sqlite3_close_v2(db_);
  db_ = nullptr;
}

status_t CatalogDb::Open(const std::string& root, bool create, bool* fresh) {
  bool ignored = false;
  if (fresh == nullptr) fresh = &ignored;
  status_t status = OpenFile(root, create, fresh);
  if (status != B_BAD_DATA || !create) return status;
  // Whatever stands there is not a catalog of ours: it is only a copy of what the files say,
  // so it goes and a new one is read from them.
  const std::string file = JoinRoot(root);
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) unlink((file + suffix).c_str());
  return OpenFile(root, true, fresh);
}

status_t CatalogDb::OpenFile(const std::string& root, bool create, bool* fresh) {
  *fresh = false;
  root_ = root;
  const std::string file = JoinRoot(root);
  struct stat st;
  if (lstat(file.c_str(), &st) != 0) {
    if (errno != ENOENT || !create) return status_from_errno(errno);
    // The catalog lists the user's mail: it is the user's alone.
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0 && errno != EEXIST) return status_from_errno(errno);
    if (fd >= 0) close(fd);
  } else if (!S_ISREG(st.st_mode)) {
    return B_BAD_DATA;  // a link or anything else in its place is never opened
  }
  const int rc =
      sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  status_t status = rc == SQLITE_OK ? Configure() : FromSqlite(rc);
  bool empty = false;
  if (status == B_OK) status = CheckSchema(&empty);
  if (status == B_OK && empty && !create) status = B_BAD_DATA;
  if (status == B_OK && empty) status = CreateSchema(fresh);
  if (status == B_OK) {
    Sql format(db_, "SELECT value FROM meta WHERE key = 'format'");
    status = format.Step() && format.ColumnInt(0) == kFormatVersion ? B_OK : B_BAD_DATA;
  }
  if (status == B_OK) return B_OK;
  sqlite3_close_v2(db_);
  db_ = nullptr;
  return status;
}

status_t CatalogDb::Configure() {
  // The file may come from anywhere.
  if (storage_detail::GuardDatabase(db_, kBusyTimeoutMs) != B_OK) return B_ERROR;
  return storage_detail::UseWriteAheadLog(db_, kBusyTimeoutMs);
}

// B_OK when the schema is exactly ours, or (with `*empty`) when the file holds none yet.
status_t CatalogDb::CheckSchema(bool* empty) {
  *empty = false;
  Sql rows(db_, "SELECT type, name, tbl_name, rootpage, sql FROM sqlite_schema");
  bool seen[kSchemaSize] = {};
  size_t count = 0;
  while (rows.Step()) {
    const std::string type = rows.ColumnText(0);
    const std::string name = rows.ColumnText(1);
    size_t i = 0;
    while (i < kSchemaSize && (type != kSchema[i].type || name != kSchema[i].name)) i++;
    if (i == kSchemaSize || seen[i]) return B_BAD_DATA;
    const SchemaObject& object = kSchema[i];
    // A virtual table has no pages of its own; every other object has.
    const bool pagesRight = object.virtualTable ? rows.ColumnInt(3) == 0 : rows.ColumnInt(3) > 0;
    if (rows.ColumnText(2) != object.table || !pagesRight) return B_BAD_DATA;
    const bool isIndex = std::strcmp(object.type, "index") == 0;
    if (object.rest != nullptr) {
      if (rows.ColumnText(4) != CreateStatement(object)) return B_BAD_DATA;
    } else if (isIndex != rows.ColumnIsNull(4)) {
      return B_BAD_DATA;  // automatic indexes have no statement, shadow tables have one
    }
    seen[i] = true;
    count++;
  }
  if (rows.Status() != B_OK) return rows.Status();
  if (count == 0) {
    *empty = true;
    return B_OK;
  }
  return count == kSchemaSize ? B_OK : B_BAD_DATA;
}

status_t CatalogDb::CreateSchema(bool* created) {
  *created = false;
  status_t status = Exec("BEGIN IMMEDIATE");
  if (status != B_OK) return status;
  // Another process (the reader and mobek-exchange both write) may have made it meanwhile.
  bool empty = false;
  status = CheckSchema(&empty);
  if (status != B_OK || !empty) {
    Rollback();
    return status;
  }
  *created = true;
  for (const SchemaObject& object : kSchema) {
    if (object.rest == nullptr || status != B_OK) continue;
    status = Exec(CreateStatement(object).c_str());
  }
  if (status == B_OK) {
    Sql format(db_, "INSERT INTO meta(key, value) VALUES('format', ?1)");
    status = format.Int(1, kFormatVersion).Run();
  }
  if (status == B_OK) status = Exec("COMMIT");
  if (status != B_OK) {
    Rollback();
    return status;
  }
  status = CheckSchema(&empty);
  return status == B_OK && empty ? B_BAD_DATA : status;
}

status_t CatalogDb::Exec(const char* sql) {
  return FromSqlite(sqlite3_exec(db_, sql, nullptr, nullptr, nullptr));
}

status_t CatalogDb::Begin() {
  return Exec("BEGIN IMMEDIATE");
}

status_t CatalogDb::Commit() {
  return Exec("COMMIT");
}

void CatalogDb::Rollback() {
  if (db_ != nullptr && !sqlite3_get_autocommit(db_)) Exec("ROLLBACK");
}

status_t CatalogDb::AreaId(const std::string& name, bool create, int64* id) {
  {
    Sql find(db_, &kept_, "SELECT id FROM areas WHERE name = ?1");
    if (find.Text(1, name).Step()) {
      *id = find.ColumnInt(0);
      return B_OK;
    }
    if (find.Status() != B_OK) return find.Status();
  }
  if (!create) return B_ENTRY_NOT_FOUND;
  Sql insert(db_,
             "INSERT INTO areas(name, messages, fresh, dir_inode, dir_mtime, counted)"
             " VALUES(?1, 0, 0, 0, 0, 0)");
  const status_t status = insert.Text(1, name).Run();
  if (status == B_OK) *id = sqlite3_last_insert_rowid(db_);
  return status;
}

status_t CatalogDb::AreaCounts(std::vector<AreaCount>* counts) {
  counts->clear();
  Sql rows(db_, "SELECT name, messages, fresh, counted FROM areas");
  while (rows.Step()) {
    counts->push_back(
        {rows.ColumnText(0), rows.ColumnInt(1), rows.ColumnInt(2), rows.ColumnInt(3) != 0});
  }
  return rows.Status();
}

status_t CatalogDb::AreaCountOf(int64 area, AreaCount* count) {
  Sql row(db_, &kept_, "SELECT name, messages, fresh, counted FROM areas WHERE id = ?1");
  if (!row.Int(1, area).Step()) return row.Status() != B_OK ? row.Status() : B_ENTRY_NOT_FOUND;
  *count = {row.ColumnText(0), row.ColumnInt(1), row.ColumnInt(2), row.ColumnInt(3) != 0};
  return B_OK;
}

status_t CatalogDb::Recount(int64 area, ino_t dirInode, int64 dirMtime) {
  Sql counts(db_,
             "SELECT count(*), coalesce(sum((flags & ?2) != 0), 0) FROM messages WHERE area = ?1");
  if (!counts.Int(1, area).Int(2, MSGF_NEW).Step()) return counts.Status();
  Sql update(db_,
             "UPDATE areas SET messages = ?2, fresh = ?3, dir_inode = ?4, dir_mtime = ?5,"
             " counted = 1 WHERE id = ?1");
  return update.Int(1, area)
      .Int(2, counts.ColumnInt(0))
      .Int(3, counts.ColumnInt(1))
      .Int(4, static_cast<int64>(dirInode))
      .Int(5, dirMtime)
      .Run();
}

status_t CatalogDb::AreaDirectory(int64 area, ino_t* dirInode, int64* dirMtime, bool* counted) {
  Sql row(db_, &kept_, "SELECT dir_inode, dir_mtime, counted FROM areas WHERE id = ?1");
  if (!row.Int(1, area).Step()) return row.Status() != B_OK ? row.Status() : B_ENTRY_NOT_FOUND;
  *dirInode = static_cast<ino_t>(row.ColumnInt(0));
  *dirMtime = row.ColumnInt(1);
  *counted = row.ColumnInt(2) != 0;
  return B_OK;
}

status_t CatalogDb::AreaNames(std::vector<std::string>* names) {
  names->clear();
  Sql rows(db_, "SELECT name FROM areas");
  while (rows.Step()) names->push_back(rows.ColumnText(0));
  return rows.Status();
}

status_t CatalogDb::DropArea(int64 area) {
  Sql messages(db_, "UPDATE messages SET area = -id WHERE area = ?1");
  status_t status = messages.Int(1, area).Run();
  drops_ += sqlite3_changes(db_);
  if (status == B_OK) {
    Sql areas(db_, "DELETE FROM areas WHERE id = ?1");
    status = areas.Int(1, area).Run();
  }
  return status;
}

status_t CatalogDb::FindRow(int64 area, const std::string& name, CatalogRow* row, bool* found) {
  Sql find(db_, &kept_,
           "SELECT id, inode, flags, indexed FROM messages WHERE area = ?1 AND name = ?2");
  *found = find.Int(1, area).Text(2, name).Step();
  if (*found) {
    row->id = find.ColumnInt(0);
    row->inode = static_cast<ino_t>(find.ColumnInt(1));
    row->flags = static_cast<uint16>(find.ColumnInt(2));
    row->indexed = find.ColumnInt(3) != 0;
  }
  return find.Status();
}

status_t CatalogDb::RowNames(int64 area, std::vector<std::string>* names) {
  names->clear();
  Sql rows(db_, "SELECT name FROM messages WHERE area = ?1");
  rows.Int(1, area);
  while (rows.Step()) names->push_back(rows.ColumnText(0));
  return rows.Status();
}

status_t CatalogDb::AddToCounts(int64 area, int64 messages, int64 fresh) {
  if (messages == 0 && fresh == 0) return B_OK;
  Sql update(db_, &kept_,
             "UPDATE areas SET messages = messages + ?2, fresh = fresh + ?3 WHERE id = ?1");
  return update.Int(1, area).Int(2, messages).Int(3, fresh).Run();
}

status_t CatalogDb::PutMessage(int64 area, const std::string& name, ino_t inode,
                               const FidoMessage& msg, const CatalogRow& row) {
  status_t status = B_OK;
  if (row.id != 0) {
    // Another file under the name (a message replaced as a whole): its words go too.
    status = DropMessage(area, row);
    if (status != B_OK) return status;
  }
  const int64 id = NewMessageId(msg.written);
  if (id == 0) return B_ERROR;
  Sql insert(db_, &kept_,
             "INSERT INTO messages(id, area, name, inode, flags, written, sender, recipient,"
             " subject, indexed) VALUES(?6, ?1, ?2, ?3, ?4, ?5, ?7, ?8, ?9, 0)");
  status = insert.Int(1, area)
               .Text(2, name)
               .Int(3, static_cast<int64>(inode))
               .Int(4, msg.flags)
               .Int(5, static_cast<int64>(msg.written))
               .Int(6, id)
               .Text(7, msg.from)
               .Text(8, msg.to)
               .Text(9, msg.subject)
               .Run();
  if (status == B_OK) status = IndexWords(id, msg);
  if (status != B_OK) return status;
  return AddToCounts(area, 1, IsFresh(msg.flags) ? 1 : 0);
}

status_t CatalogDb::IndexWords(int64 id, const FidoMessage& msg) {
  Sql text(db_, &kept_,
           "INSERT INTO texts(rowid, sender, recipient, subject, body) VALUES(?1, ?2, ?3, ?4, ?5)");
  status_t status = text.Int(1, id)
                        .Text(2, msg.from)
                        .Text(3, msg.to)
                        .Text(4, msg.subject)
                        .Text(5, IndexedBody(msg.body))
                        .Run();
  if (status != B_OK) return status;
  Sql mark(db_, &kept_, "UPDATE messages SET indexed = 1 WHERE id = ?1");
  return mark.Int(1, id).Run();
}

status_t CatalogDb::GoneAndLive(int64* gone, int64* live) {
  Sql count(db_,
            "SELECT count(*) FILTER (WHERE area < 0), count(*) FILTER (WHERE area > 0)"
            " FROM messages");
  if (!count.Step()) return count.Status() != B_OK ? count.Status() : B_ERROR;
  *gone = count.ColumnInt(0);
  *live = count.ColumnInt(1);
  return B_OK;
}

status_t CatalogDb::ForgetWords() {
  status_t status = Exec("INSERT INTO texts(texts) VALUES('delete-all')");
  if (status == B_OK) status = Exec("DELETE FROM messages WHERE area < 0");
  if (status == B_OK) status = Exec("UPDATE messages SET indexed = 0");
  return status;
}

int64 CatalogDb::NewMessageId(time_t written) {
  // Ids grow with the time a message was written, so the full-text index, walked by id from
  // the top, gives the newest matches first whatever order the files were read in.
  constexpr int64 kPerSecond = int64(1) << 16;
  constexpr int64 kLatest = (int64(1) << 46) - 1;
  const int64 second = std::min<int64>(std::max<int64>(written, 0), kLatest);
  const int64 first = second * kPerSecond + 1;
  Sql last(db_, &kept_, "SELECT max(id) FROM messages WHERE id >= ?1 AND id < ?2");
  if (!last.Int(1, first).Int(2, first + kPerSecond - 1).Step()) return 0;
  if (last.ColumnIsNull(0)) return first;
  const int64 next = last.ColumnInt(0) + 1;
  if (next < first + kPerSecond - 1) return next;
  // More messages of that second than its ids: one beyond every id there is.
  Sql top(db_, "SELECT coalesce(max(id), 0) + 1 FROM messages");
  return top.Step() ? top.ColumnInt(0) : 0;
}

status_t CatalogDb::SetFlags(int64 area, const CatalogRow& row, uint16 flags) {
  if (flags == row.flags) return B_OK;
  Sql update(db_, &kept_, "UPDATE messages SET flags = ?2 WHERE id = ?1");
  const status_t status = update.Int(1, row.id).Int(2, flags).Run();
  if (status != B_OK) return status;
  return AddToCounts(area, 0, int64(IsFresh(flags)) - int64(IsFresh(row.flags)));
}

status_t CatalogDb::DropMessage(int64 area, const CatalogRow& row) {
  Sql message(db_, &kept_, "UPDATE messages SET area = -id WHERE id = ?1");
  const status_t status = message.Int(1, row.id).Run();
  if (status != B_OK) return status;
  drops_++;
  return AddToCounts(area, -1, IsFresh(row.flags) ? -1 : 0);
}

status_t CatalogDb::AddWriter(int64 pid, int64 started) {
  Sql insert(db_, "INSERT OR IGNORE INTO writers(pid, started) VALUES(?1, ?2)");
  return insert.Int(1, pid).Int(2, started).Run();
}

status_t CatalogDb::DropWriter(int64 pid, int64 started) {
  Sql drop(db_, "DELETE FROM writers WHERE pid = ?1 AND started = ?2");
  return drop.Int(1, pid).Int(2, started).Run();
}

status_t CatalogDb::Writers(std::vector<std::pair<int64, int64>>* writers) {
  writers->clear();
  Sql rows(db_, "SELECT pid, started FROM writers");
  while (rows.Step()) writers->emplace_back(rows.ColumnInt(0), rows.ColumnInt(1));
  return rows.Status();
}

status_t CatalogDb::Search(const std::string& match, const std::string& area, size_t limit,
                           std::vector<Hit>* hits) {
  hits->clear();
  // The full-text table is walked newest first and each match joined to its message, so the
  // search stops after `limit` hits however many messages match.
  const char* const all =
      "SELECT a.name, m.name, m.sender, m.recipient, m.subject, m.written, m.flags"
      " FROM texts JOIN messages m ON m.id = texts.rowid JOIN areas a ON a.id = m.area"
      " WHERE texts MATCH ?1 ORDER BY texts.rowid DESC LIMIT ?2";
  const char* const one =
      "SELECT a.name, m.name, m.sender, m.recipient, m.subject, m.written, m.flags"
      " FROM texts JOIN messages m ON m.id = texts.rowid JOIN areas a ON a.id = m.area"
      " WHERE texts MATCH ?1 AND a.name = ?3 ORDER BY texts.rowid DESC LIMIT ?2";
  Sql rows(db_, area.empty() ? all : one);
  rows.Text(1, match).Int(2, static_cast<int64>(limit));
  if (!area.empty()) rows.Text(3, area);
  while (rows.Step()) {
    Hit hit;
    hit.area = rows.ColumnText(0);
    hit.name = rows.ColumnText(1);
    hit.from = rows.ColumnText(2);
    hit.to = rows.ColumnText(3);
    hit.subject = rows.ColumnText(4);
    hit.written = rows.ColumnInt(5);
    hit.flags = static_cast<uint16>(rows.ColumnInt(6));
    hits->push_back(std::move(hit));
  }
  return rows.Status();
}
