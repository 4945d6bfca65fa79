#pragma once
// The SQL side of the attribute index, shared by its source files: SQLite's results as status
// codes, and prepared statements that finalize themselves.

#include <sqlite3.h>

#include <string>

#include "app/SupportDefs.h"
#include "storage/IndexStore.h"

namespace storage_detail {

inline status_t StatusFromSqlite(int code) {
  switch (code & 0xff) {
    case SQLITE_OK:
    case SQLITE_DONE:
    case SQLITE_ROW:
      return B_OK;
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
    case SQLITE_FORMAT:
    case SQLITE_SCHEMA:
    case SQLITE_ERROR:
    case SQLITE_MISMATCH:
    case SQLITE_INTERRUPT:  // only the step bound interrupts, and only over a hostile file
      return B_BAD_DATA;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return B_BUSY;
    case SQLITE_NOMEM:
      return B_NO_MEMORY;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
      return B_PERMISSION_DENIED;
    case SQLITE_FULL:
      return B_DEVICE_FULL;
    case SQLITE_CANTOPEN:
      return B_ENTRY_NOT_FOUND;
    case SQLITE_IOERR:
      return B_IO_ERROR;
    default:
      return B_ERROR;
  }
}

// A prepared statement that finalizes itself.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) {
    status_ = StatusFromSqlite(sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr));
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  status_t Status() const { return status_; }
  sqlite3_stmt* get() const { return stmt_; }
  void BindText(int i, const std::string& text) {
    sqlite3_bind_text(stmt_, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  }
  void BindInt(int i, int64 v) { sqlite3_bind_int64(stmt_, i, v); }
  void BindValue(int i, const IndexValue& value) {
    if (value.isInteger) {
      sqlite3_bind_int64(stmt_, i, value.integer);
    } else if (value.bytes.empty()) {
      sqlite3_bind_zeroblob(stmt_, i, 0);
    } else {
      sqlite3_bind_blob(stmt_, i, value.bytes.data(), static_cast<int>(value.bytes.size()),
                        SQLITE_TRANSIENT);
    }
  }
  // Runs a statement that returns no rows.
  status_t Run() {
    if (status_ != B_OK) return status_;
    const int rc = sqlite3_step(stmt_);
    return rc == SQLITE_DONE || rc == SQLITE_ROW ? B_OK : StatusFromSqlite(rc);
  }

 private:
  sqlite3_stmt* stmt_ = nullptr;
  status_t status_ = B_OK;
};

inline std::string ColumnText(sqlite3_stmt* stmt, int column) {
  const void* bytes = sqlite3_column_blob(stmt, column);
  const int size = sqlite3_column_bytes(stmt, column);
  if (bytes == nullptr || size <= 0) return {};
  return std::string(static_cast<const char*>(bytes), static_cast<size_t>(size));
}

}  // namespace storage_detail
