// An index file from outside whose schema is not the kit's own (views or triggers in place of
// its tables, other tables, other columns) is refused as damaged: queries and attribute writes
// answer at once, and creating the index builds a sound one. A statement that runs past the
// step bound is stopped.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "TempDir.h"
#include "storage/Directory.h"
#include "storage/Index.h"
#include "storage/IndexStore.h"
#include "storage/Node.h"
#include "storage/Path.h"
#include "storage/Query.h"
#include "storage/Volume.h"

namespace {

constexpr const char* kExport = "Fido:Export";
constexpr const char* kPredicate = "Fido:Export = 'A'";
constexpr auto kTimeout = std::chrono::seconds(30);

void Flag(const std::string& path) {
  BNode node(path.c_str());
  ASSERT_EQ(B_OK, node.InitCheck()) << path;
  ASSERT_EQ(2, node.WriteAttr(kExport, 'CSTR', 0, "A", 2)) << path;
}

std::set<std::string> RunQuery(const std::string& root, status_t* fetched) {
  BDirectory dir(root.c_str());
  BVolume volume(&dir);
  BQuery query;
  query.SetVolume(&volume);
  query.SetPredicate(kPredicate);
  *fetched = query.Fetch();
  std::set<std::string> found;
  entry_ref ref;
  while (query.GetNextRef(&ref) == B_OK) {
    BPath path(&ref);
    found.insert(std::string(path.Path()).substr(root.size() + 1));
  }
  return found;
}

status_t CreateIndex(const std::string& root) {
  BDirectory dir(root.c_str());
  BVolume volume(&dir);
  return fs_create_index(volume, kExport, 'CSTR', 0);
}

status_t StatIndex(const std::string& root) {
  BDirectory dir(root.c_str());
  BVolume volume(&dir);
  return fs_stat_index(volume, kExport);
}

// Runs `work` on a thread of its own. A hang cannot be stopped from outside the thread, so it
// fails the test and ends the process rather than leave the suite waiting.
void WithinTimeout(const char* what, const std::function<void()>& work) {
  std::packaged_task<void()> task(work);
  std::future<void> done = task.get_future();
  std::thread(std::move(task)).detach();
  if (done.wait_for(kTimeout) != std::future_status::ready) {
    ADD_FAILURE() << what << ": still running after " << kTimeout.count() << " s";
    std::fflush(stdout);
    std::_Exit(EXIT_FAILURE);
  }
  done.get();
}

void WriteDatabase(const std::string& file, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(SQLITE_OK, sqlite3_open(file.c_str(), &db));
  char* error = nullptr;
  const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
  EXPECT_EQ(SQLITE_OK, rc) << (error != nullptr ? error : "");
  sqlite3_free(error);
  sqlite3_close(db);
}

// "type name" of every object in the file's schema, and whether its index list names kExport.
std::set<std::string> SchemaOf(const std::string& file, bool* lists) {
  std::set<std::string> objects;
  *lists = false;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT type || ' ' || name FROM sqlite_schema", -1, &stmt,
                           nullptr) == SQLITE_OK) {
      while (sqlite3_step(stmt) == SQLITE_ROW)
        objects.insert(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    }
    sqlite3_finalize(stmt);
    stmt = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT 1 FROM indexes WHERE name = 'Fido:Export'", -1, &stmt,
                           nullptr) == SQLITE_OK)
      *lists = sqlite3_step(stmt) == SQLITE_ROW;
    sqlite3_finalize(stmt);
  }
  sqlite3_close(db);
  return objects;
}

// The tables as another tool would write them, each with its rows.
const std::string kMeta =
    "CREATE TABLE meta(key TEXT PRIMARY KEY, value INTEGER NOT NULL);"
    "INSERT INTO meta VALUES('format', 1);";
const std::string kIndexes =
    "CREATE TABLE indexes(name TEXT PRIMARY KEY, type INTEGER NOT NULL,"
    " flags INTEGER NOT NULL);"
    "INSERT INTO indexes VALUES('Fido:Export', 1129534546, 0);";
const std::string kEntriesIndexes =
    "CREATE INDEX entries_by_value ON entries(name, value);"
    "CREATE INDEX entries_by_node ON entries(device, inode);";
const std::string kEntries =
    "CREATE TABLE entries(name TEXT NOT NULL, device INTEGER NOT NULL, inode INTEGER NOT NULL,"
    " path TEXT NOT NULL, value, PRIMARY KEY(name, device, inode));" +
    kEntriesIndexes;
const std::string kEndless = " WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) ";

TEST(IndexSchemaTest, AForeignSchemaIsRefusedAtOnceAndCreatingTheIndexRebuildsIt) {
  struct Case {
    const char* what;
    std::string sql;
    bool refused;
  };
  const std::vector<Case> cases = {
      {"the same tables written by another tool", kMeta + kIndexes + kEntries, false},
      {"an endless view in place of indexes",
       kMeta + "CREATE VIEW indexes(name, type, flags) AS" + kEndless +
           "SELECT 'Fido:Export' || x, 1129534546, 0 FROM c;" + kEntries,
       true},
      {"an endless view in place of entries",
       kMeta + kIndexes + "CREATE VIEW entries(name, device, inode, path, value) AS" + kEndless +
           "SELECT 'Fido:Export', 1, x, 'AREA/' || x, CAST('A' AS BLOB) FROM c;",
       true},
      {"an endless view in place of meta",
       "CREATE VIEW meta(key, value) AS" + kEndless + "SELECT 'key' || x, 1 FROM c;" + kIndexes +
           kEntries,
       true},
      {"a trigger on entries that drops every index",
       kMeta + kIndexes + kEntries +
           "CREATE TRIGGER wipe AFTER INSERT ON entries BEGIN DELETE FROM indexes; END;",
       true},
      {"another table", kMeta + kIndexes + kEntries + "CREATE TABLE notes(text);", true},
      {"a table without one of its columns",
       kMeta + kIndexes +
           "CREATE TABLE entries(name TEXT NOT NULL, device INTEGER NOT NULL,"
           " inode INTEGER NOT NULL, value, PRIMARY KEY(name, device, inode));" +
           kEntriesIndexes,
       true},
      {"a column that compares otherwise",
       kMeta + kIndexes +
           "CREATE TABLE entries(name TEXT NOT NULL COLLATE NOCASE, device INTEGER NOT NULL,"
           " inode INTEGER NOT NULL, path TEXT NOT NULL, value, PRIMARY KEY(name, device,"
           " inode));" +
           kEntriesIndexes,
       true},
  };

  // What the kit itself makes, to compare the rebuilt files with.
  TempDir made;
  made.Write("AREA/1");
  ASSERT_EQ(B_OK, CreateIndex(made.Path()));
  bool lists = false;
  const std::set<std::string> ours = SchemaOf(made / ".mobek-index", &lists);
  ASSERT_TRUE(lists);
  ASSERT_FALSE(ours.empty());

  for (const Case& c : cases) {
    TempDir dir;
    Flag(dir.Write("AREA/1"));
    dir.Write("AREA/2");
    WriteDatabase(dir / ".mobek-index", c.sql);
    WithinTimeout(c.what, [&] {
      status_t fetched = B_OK;
      const std::set<std::string> found = RunQuery(dir.Path(), &fetched);
      if (c.refused) {
        EXPECT_EQ(B_BAD_DATA, fetched) << c.what;
        EXPECT_TRUE(found.empty()) << c.what;
        EXPECT_EQ(B_BAD_DATA, StatIndex(dir.Path())) << c.what;
      } else {
        EXPECT_EQ(B_OK, fetched) << c.what;
        EXPECT_EQ(B_OK, StatIndex(dir.Path())) << c.what;
      }
      // The attribute is written whatever the index is.
      BNode node((dir / "AREA/2").c_str());
      EXPECT_EQ(2, node.WriteAttr(kExport, 'CSTR', 0, "A", 2)) << c.what;
      // Creating the index takes in the files that carry the attribute, into a sound file.
      EXPECT_EQ(B_OK, CreateIndex(dir.Path())) << c.what;
      Flag(dir.Write("AREA/3"));
      EXPECT_EQ((std::set<std::string>{"AREA/1", "AREA/2", "AREA/3"}),
                RunQuery(dir.Path(), &fetched))
          << c.what;
      EXPECT_EQ(B_OK, fetched) << c.what;
    });
    bool listed = false;
    EXPECT_EQ(ours, SchemaOf(dir / ".mobek-index", &listed)) << c.what;
    EXPECT_TRUE(listed) << c.what;
  }
}

TEST(IndexSchemaTest, AStatementPastTheStepBoundIsStopped) {
  TempDir dir;
  constexpr int kFiles = 300;
  std::set<std::string> all;
  for (int i = 0; i < kFiles; i++) {
    const std::string leaf = "AREA/" + std::to_string(i);
    Flag(dir.Write(leaf));
    all.insert(leaf);
  }
  ASSERT_EQ(B_OK, CreateIndex(dir.Path()));
  struct Case {
    const char* what;
    int64 limit;
    status_t fetched;
    size_t found;
  };
  // A query of every file takes thousands of steps: far past the first bound, far below the
  // second and the default.
  const Case cases[] = {
      {"a bound of a hundred steps", 100, B_BAD_DATA, 0},
      {"a bound of ten million steps", 10000000, B_OK, all.size()},
      {"the default bound", 0, B_OK, all.size()},
  };
  for (const Case& c : cases) {
    storage_detail::IndexStore::SetStepLimit(c.limit);
    status_t fetched = B_ERROR;
    const std::set<std::string> found = RunQuery(dir.Path(), &fetched);
    EXPECT_EQ(c.fetched, fetched) << c.what;
    EXPECT_EQ(c.found, found.size()) << c.what;
    if (c.found != 0) {
      EXPECT_EQ(all, found) << c.what;
    }
  }
  storage_detail::IndexStore::SetStepLimit(0);
  // The store stopped once is still sound afterwards.
  Flag(dir.Write("AREA/late"));
  status_t fetched = B_ERROR;
  EXPECT_EQ(all.size() + 1, RunQuery(dir.Path(), &fetched).size());
  EXPECT_EQ(B_OK, fetched);
}

}  // namespace
