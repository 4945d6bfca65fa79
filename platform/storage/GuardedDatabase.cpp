#include "storage/GuardedDatabase.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "storage/IndexSql.h"

namespace storage_detail {

namespace {

// The progress handler looks at the running statements every this many virtual machine steps.
constexpr int kProgressInterval = 1000;
// No statement of ours comes near this many steps (a query of a million matching files takes a
// few tens of millions); one that runs past it is working on a hostile file and is stopped.
constexpr int64 kDefaultStepLimit = int64(1) << 30;
std::atomic<int64> g_stepLimit{kDefaultStepLimit};

int BoundStatements(void* context) {
  sqlite3* db = static_cast<sqlite3*>(context);
  const int64 limit = g_stepLimit.load(std::memory_order_relaxed);
  for (sqlite3_stmt* stmt = sqlite3_next_stmt(db, nullptr); stmt != nullptr;
       stmt = sqlite3_next_stmt(db, stmt)) {
    if (sqlite3_stmt_busy(stmt) && sqlite3_stmt_status(stmt, SQLITE_STMTSTATUS_VM_STEP, 0) > limit)
      return 1;
  }
  return 0;
}

}  // namespace

status_t GuardDatabase(sqlite3* db, int busyTimeoutMs) {
  const struct {
    int option;
    int value;
  } kConfig[] = {
      {SQLITE_DBCONFIG_DEFENSIVE, 1},
      {SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0},
      {SQLITE_DBCONFIG_ENABLE_TRIGGER, 0},
      {SQLITE_DBCONFIG_ENABLE_VIEW, 0},
  };
  for (const auto& config : kConfig) {
    int now = -1;
    if (sqlite3_db_config(db, config.option, config.value, &now) != SQLITE_OK ||
        now != config.value)
      return B_ERROR;
  }
  sqlite3_progress_handler(db, kProgressInterval, BoundStatements, db);
  sqlite3_busy_timeout(db, busyTimeoutMs);
  return B_OK;
}

status_t UseWriteAheadLog(sqlite3* db, int busyTimeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(busyTimeoutMs);
  auto pause = std::chrono::milliseconds(1);
  for (;;) {
    const int rc = sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) break;
    if ((rc & 0xff) != SQLITE_BUSY || std::chrono::steady_clock::now() >= deadline)
      return StatusFromSqlite(rc);
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::milliseconds(50));
  }
  return StatusFromSqlite(sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr));
}

void SetGuardedStepLimit(int64 steps) {
  g_stepLimit.store(steps > 0 ? steps : kDefaultStepLimit, std::memory_order_relaxed);
}

}  // namespace storage_detail
