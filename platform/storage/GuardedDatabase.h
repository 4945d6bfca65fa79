#pragma once
// The defenses of an SQLite database that comes from disk (the attribute index, the store's
// catalog): whatever its schema holds may run no code of its own and write nothing behind
// SQLite's back (defensive mode; no triggers, views or untrusted schema), and no statement may
// run without end (one past a bound of virtual-machine steps is stopped, as SQLITE_INTERRUPT).

#include "app/SupportDefs.h"

struct sqlite3;

namespace storage_detail {

// Sets the defenses and a busy time-out on an open connection; B_ERROR when SQLite refuses one.
status_t GuardDatabase(sqlite3* db, int busyTimeoutMs);
// Puts the database into write-ahead logging with normal syncs. Switching the mode needs the
// file to itself and SQLite answers a conflict at once instead of waiting, so two processes
// opening a new database together retry, for at most `busyTimeoutMs`; B_BUSY past that.
status_t UseWriteAheadLog(sqlite3* db, int busyTimeoutMs);
// The bound of steps for every guarded connection; zero or less restores the default. For tests
// of that bound.
void SetGuardedStepLimit(int64 steps);

}  // namespace storage_detail
