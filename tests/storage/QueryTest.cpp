// The attribute index and queries: with and without an index, indexing what exists, keeping in
// step with writes, dropping what outside tools left stale, damage, and other writers.

#include <gtest/gtest.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "TempDir.h"
#include "storage/Directory.h"
#include "storage/Entry.h"
#include "storage/File.h"
#include "storage/Index.h"
#include "storage/IndexStore.h"
#include "storage/Node.h"
#include "storage/Path.h"
#include "storage/Query.h"
#include "storage/Volume.h"

extern char** environ;

namespace {

constexpr const char* kExport = "Fido:Export";
constexpr const char* kPredicate = "Fido:Export = 'A'";

void Flag(const std::string& path, const char* value = "A") {
  BNode node(path.c_str());
  ASSERT_EQ(B_OK, node.InitCheck()) << path;
  ASSERT_GT(node.WriteAttr(kExport, 'CSTR', 0, value, strlen(value) + 1), 0) << path;
}

// The paths, relative to `root`, of everything the query yields.
std::multiset<std::string> RunQuery(const std::string& root, const char* predicate,
                                    status_t* fetched = nullptr) {
  BDirectory dir(root.c_str());
  BVolume volume(&dir);
  BQuery query;
  query.SetVolume(&volume);
  query.SetPredicate(predicate);
  const status_t status = query.Fetch();
  if (fetched != nullptr) *fetched = status;
  std::multiset<std::string> found;
  entry_ref ref;
  while (query.GetNextRef(&ref) == B_OK) {
    BPath path(&ref);
    found.insert(std::string(path.Path()).substr(root.size() + 1));
  }
  return found;
}

status_t CreateIndex(const std::string& root, const char* name = kExport, uint32 type = 'CSTR') {
  BDirectory dir(root.c_str());
  BVolume volume(&dir);
  return fs_create_index(volume, name, type, 0);
}

int64 CountRows(const std::string& root) {
  sqlite3* db = nullptr;
  int64 count = -1;
  if (sqlite3_open_v2((root + "/.mobek-index").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) ==
      SQLITE_OK) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM entries", -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW)
      count = sqlite3_column_int64(stmt, 0);
    sqlite3_finalize(stmt);
  }
  sqlite3_close(db);
  return count;
}

class QueryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* leaf : {"NET/1", "NET/2", "AREA.A/1", "AREA.A/deep/3"}) Flag(dir.Write(leaf));
    Flag(dir.Write("AREA.A/2"), "B");
    dir.Write("AREA.A/plain");
  }
  TempDir dir;
  const std::multiset<std::string> flagged = {"NET/1", "NET/2", "AREA.A/1", "AREA.A/deep/3"};
};

TEST_F(QueryTest, WithoutAnIndexAQueryFindsNothing) {
  status_t fetched = B_ERROR;
  EXPECT_TRUE(RunQuery(dir.Path(), kPredicate, &fetched).empty());
  EXPECT_EQ(B_OK, fetched);
  ASSERT_EQ(B_OK, CreateIndex(dir.Path(), "Fido:Other"));
  EXPECT_TRUE(RunQuery(dir.Path(), kPredicate, &fetched).empty());
  EXPECT_EQ(B_OK, fetched);
  BDirectory root(dir.Path().c_str());
  BVolume volume(&root);
  EXPECT_EQ(B_ENTRY_NOT_FOUND, fs_stat_index(volume, kExport));
}

TEST_F(QueryTest, CreatingTheIndexIndexesTheFilesThatCarryTheAttribute) {
  ASSERT_EQ(B_OK, CreateIndex(dir.Path()));
  EXPECT_EQ(flagged, RunQuery(dir.Path(), kPredicate));
  EXPECT_EQ(std::multiset<std::string>{"AREA.A/2"}, RunQuery(dir.Path(), "Fido:Export = 'B'"));
  // Again is no error and changes nothing.
  EXPECT_EQ(B_OK, CreateIndex(dir.Path()));
  EXPECT_EQ(flagged, RunQuery(dir.Path(), kPredicate));
  BDirectory root(dir.Path().c_str());
  BVolume volume(&root);
  uint32 type = 0;
  EXPECT_EQ(B_OK, fs_stat_index(volume, kExport, &type));
  EXPECT_EQ(static_cast<uint32>('CSTR'), type);
  // The index belongs to the tree: a volume made from inside it finds the same root.
  BDirectory area((dir / "AREA.A/deep").c_str());
  BVolume inner(&area);
  EXPECT_STREQ(dir.Path().c_str(), inner.IndexRoot());
  EXPECT_TRUE(inner == volume);
}

TEST_F(QueryTest, WritesRemovalsRenamesAndNewFilesThroughTheKitKeepItInStep) {
  ASSERT_EQ(B_OK, CreateIndex(dir.Path()));
  BNode((dir / "NET/1").c_str()).RemoveAttr(kExport);
  Flag(dir / "AREA.A/2");
  Flag(dir / "AREA.A/plain", "C");
  ASSERT_EQ(B_OK, BEntry((dir / "NET/2").c_str()).Remove());
  BEntry renamed((dir / "AREA.A/1").c_str());
  ASSERT_EQ(B_OK, renamed.Rename("000003E8"));
  BDirectory area((dir / "AREA.A").c_str());
  BFile file;
  ASSERT_EQ(B_OK, area.CreateUnnamedFile(&file));
  file.BeginAttrBatch();
  file.WriteAttr(kExport, 'CSTR', 0, "A", 2);
  ASSERT_EQ(B_OK, file.EndAttrBatch());
  ASSERT_EQ(B_OK, file.Publish(&area, "new"));
  const std::multiset<std::string> expected = {"AREA.A/000003E8", "AREA.A/2", "AREA.A/deep/3",
                                               "AREA.A/new"};
  EXPECT_EQ(expected, RunQuery(dir.Path(), kPredicate));
  // Nothing stale is left for the query to clean: removed and renamed files left no rows.
  EXPECT_EQ(5, CountRows(dir.Path()));
}

TEST_F(QueryTest, RowsLeftStaleByOutsideToolsAreDropped) {
  ASSERT_EQ(B_OK, CreateIndex(dir.Path()));
  const int64 before = CountRows(dir.Path());
  ASSERT_EQ(0, removexattr((dir / "NET/1").c_str(), "user.mobek.attrs"));
  ASSERT_EQ(0, unlink((dir / "NET/2").c_str()));
  ASSERT_EQ(0, rename((dir / "AREA.A/1").c_str(), (dir / "AREA.A/moved").c_str()));
  // A file put where an indexed one was is another file, even with the same value.
  ASSERT_EQ(0, unlink((dir / "AREA.A/deep/3").c_str()));
  std::ofstream(dir / "AREA.A/deep/3") << "impostor";
  EXPECT_TRUE(RunQuery(dir.Path(), kPredicate).empty());
  EXPECT_EQ(before - 4, CountRows(dir.Path()));
}

// The record bytes of a file, and the same bytes with a checksum that no longer holds.
std::string RecordOf(const std::string& path) {
  std::string record(65536, '\0');
  const ssize_t size = getxattr(path.c_str(), "user.mobek.attrs", record.data(), record.size());
  record.resize(size > 0 ? static_cast<size_t>(size) : 0);
  return record;
}

void PutRecord(const std::string& path, const std::string& record) {
  ASSERT_EQ(0, setxattr(path.c_str(), "user.mobek.attrs", record.data(), record.size(), 0));
}

struct UnreadableCase {
  const char* label;
  std::function<void(const std::string& path)> spoil;  // the file cannot be read for a while
  std::function<void(const std::string& path)> mend;   // and then it can again
  status_t error;
};

TEST_F(QueryTest, AFileThatCannotBeReadKeepsItsRowAndIsListedUntilItCanBeAgain) {
  ASSERT_EQ(B_OK, CreateIndex(dir.Path()));
  const std::string record = RecordOf(dir / "NET/1");
  std::string damaged = record;
  damaged.back() ^= 0x55;
  std::vector<UnreadableCase> cases = {
      {"a damaged attribute record", [&](const std::string& path) { PutRecord(path, damaged); },
       [&](const std::string& path) { PutRecord(path, record); }, B_BAD_DATA},
  };
  // Permissions bind everybody but the superuser.
  if (geteuid() != 0) {
    cases.push_back(
        {"no permission to read", [](const std::string& path) { chmod(path.c_str(), 0); },
         [](const std::string& path) { chmod(path.c_str(), 0644); }, B_PERMISSION_DENIED});
  }
  const int64 rows = CountRows(dir.Path());
  for (const UnreadableCase& c : cases) {
    SCOPED_TRACE(c.label);
    c.spoil(dir / "NET/1");
    BDirectory root(dir.Path().c_str());
    BVolume volume(&root);
    BQuery query;
    query.SetVolume(&volume);
    query.SetPredicate(kPredicate);
    ASSERT_EQ(B_OK, query.Fetch());
    std::multiset<std::string> found;
    entry_ref ref;
    while (query.GetNextRef(&ref) == B_OK) found.insert(ref.Path());
    EXPECT_EQ(found.count(dir / "NET/1"), 0u);
    EXPECT_EQ(found.size(), flagged.size() - 1);
    ASSERT_EQ(query.UnreadableFiles().size(), 1u);
    EXPECT_EQ(query.UnreadableFiles()[0].path, dir / "NET/1");
    EXPECT_EQ(query.UnreadableFiles()[0].error, c.error);
    EXPECT_EQ(rows, CountRows(dir.Path())) << "its row stays for the next query";
    c.mend(dir / "NET/1");
    EXPECT_EQ(flagged, RunQuery(dir.Path(), kPredicate));
  }
  // A walk of the tree does not drop the row of a file it cannot read either.
  PutRecord(dir / "NET/1", damaged);
  std::ofstream(dir / ".mobek-index-stale");
  RunQuery(dir.Path(), kPredicate);
  EXPECT_EQ(rows, CountRows(dir.Path()));
  PutRecord(dir / "NET/1", record);
  EXPECT_EQ(flagged, RunQuery(dir.Path(), kPredicate));
}

TEST_F(QueryTest, AFileCopiedIntoARowsPlaceIsFoundAndIndexedAnew) {
  ASSERT_EQ(B_OK, CreateIndex(dir.Path()));
  const int64 rows = CountRows(dir.Path());
  // Another inode with the same name and value, as a restore of one file leaves it.
  ASSERT_EQ(0, rename((dir / "NET/1").c_str(), (dir / "saved").c_str()));
  const std::string copy = "cp -a '" + (dir / "saved") + "' '" + (dir / "NET/1") + "'";
  ASSERT_EQ(0, std::system(copy.c_str()));
  ASSERT_EQ(0, unlink((dir / "saved").c_str()));
  EXPECT_EQ(flagged, RunQuery(dir.Path(), kPredicate));
  EXPECT_EQ(rows, CountRows(dir.Path()));
  EXPECT_EQ(flagged, RunQuery(dir.Path(), kPredicate)) << "and stays found";
}

TEST_F(QueryTest, ATreeCopiedWithItsIndexIsIndexedAgainBeforeTheQuery) {
  ASSERT_EQ(B_OK, CreateIndex(dir.Path()));
  TempDir parent;
  const std::string copy = parent / "restored";
  ASSERT_EQ(0, std::system(("cp -a '" + dir.Path() + "' '" + copy + "'").c_str()));
  BDirectory root(copy.c_str());
  BVolume volume(&root);
  EXPECT_STREQ(copy.c_str(), volume.IndexRoot());
  EXPECT_EQ(IndexState::kMoved, fs_index_state(volume, kExport));
  EXPECT_EQ(flagged, RunQuery(copy, kPredicate));
  EXPECT_EQ(IndexState::kCurrent, fs_index_state(volume, kExport));
  EXPECT_EQ(static_cast<int64>(flagged.size() + 1), CountRows(copy)) << "no row of the old tree";
}

TEST_F(QueryTest, APendingRecordOfAProcessThatDiedMakesTheNextQueryWalk) {
  ASSERT_EQ(B_OK, CreateIndex(dir.Path()));
  // Flagged behind the index's back, as a process that died after its rename and before the
  // rows followed leaves it.
  const std::string moved = dir.Write("AREA.A/moved");
  PutRecord(moved, RecordOf(dir / "NET/1"));
  std::ofstream(dir / ".mobek-index-pending-999999-0");
  BDirectory root(dir.Path().c_str());
  BVolume volume(&root);
  EXPECT_EQ(IndexState::kStale, fs_index_state(volume, kExport));
  std::multiset<std::string> expected = flagged;
  expected.insert("AREA.A/moved");
  EXPECT_EQ(expected, RunQuery(dir.Path(), kPredicate));
  EXPECT_FALSE(std::ifstream(dir / ".mobek-index-pending-999999-0").good());
  EXPECT_EQ(IndexState::kCurrent, fs_index_state(volume, kExport));
  // One that its maker still holds is an operation in progress, not a crash.
  {
    storage_detail::PendingIndexRecord live(
        storage_detail::IndexStore::Open(dir.Path(), false, nullptr));
    EXPECT_EQ(IndexState::kCurrent, fs_index_state(volume, kExport));
  }
}

TEST_F(QueryTest, RowsPointingOutOfTheTreeAreNeverFollowed) {
  TempDir outside;
  const std::string victim = outside.Write("victim");
  Flag(victim);
  ASSERT_EQ(B_OK, CreateIndex(dir.Path()));
  struct stat st;
  ASSERT_EQ(0, stat(victim.c_str(), &st));
  const std::string up = "../" + outside.Path().substr(5) + "/victim";  // both lie in /tmp
  sqlite3* db = nullptr;
  ASSERT_EQ(SQLITE_OK, sqlite3_open((dir / ".mobek-index").c_str(), &db));
  const std::string sql = "INSERT INTO entries VALUES('Fido:Export', " + std::to_string(st.st_dev) +
                          ", " + std::to_string(st.st_ino) + ", '" + up + "', X'41')";
  EXPECT_EQ(SQLITE_OK, sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr));
  sqlite3_close(db);
  EXPECT_EQ(flagged, RunQuery(dir.Path(), kPredicate));
}

TEST_F(QueryTest, PredicateForms) {
  ASSERT_EQ(B_OK, CreateIndex(dir.Path()));
  ASSERT_EQ(B_OK, CreateIndex(dir.Path(), "Fido:Flags", 'SHRT'));
  for (const char* leaf : {"NET/1", "AREA.A/2"}) {
    BNode node((dir / leaf).c_str());
    const int16 flags = 1;
    ASSERT_EQ(2, node.WriteAttr("Fido:Flags", 'SHRT', 0, &flags, 2));
  }
  struct Case {
    const char* predicate;
    status_t fetch;
    std::multiset<std::string> found;
  };
  const std::vector<Case> cases = {
      {"Fido:Export = 'A'", B_OK, flagged},
      {"Fido:Export==\"A\"", B_OK, flagged},
      {"((Fido:Export == 'A'))", B_OK, flagged},
      {"Fido:Export == A", B_OK, flagged},
      {"Fido:Export = 'a'", B_OK, {}},
      {"Fido:Export = ''", B_OK, {}},
      {"Fido:Flags == 1", B_OK, {"NET/1", "AREA.A/2"}},
      {"Fido:Flags == '1'", B_OK, {"NET/1", "AREA.A/2"}},
      {"Fido:Flags == 1 && Fido:Export == 'A'", B_OK, {"NET/1"}},
      {"Fido:Unindexed == 'x' && Fido:Export == 'A'", B_OK, {}},
      {"Fido:Export", B_BAD_VALUE, {}},
      {"= 'A'", B_BAD_VALUE, {}},
      {"Fido:Export = 'A", B_BAD_VALUE, {}},
      {"Fido:Export = 'A' || Fido:Export = 'B'", B_BAD_VALUE, {}},
      {"(Fido:Export = 'A'", B_BAD_VALUE, {}},
  };
  for (const Case& c : cases) {
    status_t fetched = B_ERROR;
    EXPECT_EQ(c.found, RunQuery(dir.Path(), c.predicate, &fetched)) << c.predicate;
    EXPECT_EQ(c.fetch, fetched) << c.predicate;
  }
  // Removing the index makes the query find nothing again.
  BDirectory root(dir.Path().c_str());
  BVolume volume(&root);
  ASSERT_EQ(B_OK, fs_remove_index(volume, kExport));
  EXPECT_EQ(B_ENTRY_NOT_FOUND, fs_remove_index(volume, kExport));
  EXPECT_TRUE(RunQuery(dir.Path(), kPredicate).empty());
}

TEST_F(QueryTest, QueryNeedsAVolumeAndAPredicate) {
  BQuery query;
  EXPECT_EQ(B_NO_INIT, query.Fetch());
  entry_ref ref;
  EXPECT_EQ(B_NO_INIT, query.GetNextRef(&ref));
  BVolume byDevice(static_cast<dev_t>(1));
  ASSERT_EQ(B_OK, query.SetVolume(&byDevice));
  ASSERT_EQ(B_OK, query.SetPredicate(kPredicate));
  EXPECT_EQ(B_OK, query.Fetch());
  EXPECT_EQ(B_ENTRY_NOT_FOUND, query.GetNextRef(&ref));
  EXPECT_EQ(B_OK, query.Clear());
  EXPECT_EQ(B_NO_INIT, query.Fetch());
}

TEST(IndexDamageTest, ADamagedIndexFileIsAnErrorNotACrash) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  std::string header("SQLite format 3\0", 16);
  const std::vector<Case> cases = {
      {"text", "this is no database at all\n"},
      {"a database header and nothing else", header + std::string(84, '\0')},
      {"a header claiming huge pages",
       header + std::string("\xff\xff\x01\x01", 4) + std::string(4000, '\x7f')},
  };
  for (const Case& c : cases) {
    TempDir dir;
    Flag(dir.Write("AREA/1"));
    std::ofstream(dir / ".mobek-index", std::ios::binary) << c.bytes;
    status_t fetched = B_OK;
    EXPECT_TRUE(RunQuery(dir.Path(), kPredicate, &fetched).empty()) << c.what;
    EXPECT_LT(fetched, 0) << c.what;
    // Attributes are still written; only the index cannot follow.
    BNode node((dir / "AREA/1").c_str());
    EXPECT_EQ(2, node.WriteAttr(kExport, 'CSTR', 0, "B", 2)) << c.what;
    // Creating the index again builds a new one from the files.
    EXPECT_EQ(B_OK, CreateIndex(dir.Path())) << c.what;
    EXPECT_EQ(std::multiset<std::string>{"AREA/1"}, RunQuery(dir.Path(), "Fido:Export = 'B'"))
        << c.what;
  }
}

TEST(IndexSharingTest, ThreadsAndAnotherProcessWritingAtOnce) {
  TempDir dir;
  dir.Write("AREA/seed");
  ASSERT_EQ(B_OK, CreateIndex(dir.Path()));
  constexpr int kPerWriter = 40;

  std::string dirArg = dir / "AREA";
  std::string count = std::to_string(kPerWriter);
  std::string prefix = "child";
  char* argv[] = {const_cast<char*>(MOBEK_INDEX_WRITER), dirArg.data(), count.data(), prefix.data(),
                  nullptr};
  pid_t child = -1;
  ASSERT_EQ(0, posix_spawn(&child, MOBEK_INDEX_WRITER, nullptr, nullptr, argv, environ));

  std::vector<std::thread> threads;
  for (int t = 0; t < 3; t++) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kPerWriter; i++)
        Flag(dir.Write("AREA/t" + std::to_string(t) + "-" + std::to_string(i)));
    });
  }
  // Queries while the writers run see only files that are flagged now.
  for (int round = 0; round < 5; round++) {
    for (const std::string& found : RunQuery(dir.Path(), kPredicate)) {
      BNode node((dir / found).c_str());
      char value[2] = {};
      EXPECT_EQ(2, node.ReadAttr(kExport, 'CSTR', 0, value, 2)) << found;
    }
  }
  for (std::thread& thread : threads) thread.join();
  int wstatus = 0;
  ASSERT_EQ(child, waitpid(child, &wstatus, 0));
  ASSERT_TRUE(WIFEXITED(wstatus));
  ASSERT_EQ(0, WEXITSTATUS(wstatus));

  const std::multiset<std::string> found = RunQuery(dir.Path(), kPredicate);
  EXPECT_EQ(static_cast<size_t>(4 * kPerWriter), found.size());
  for (int i = 0; i < kPerWriter; i++) {
    EXPECT_EQ(1u, found.count("AREA/child" + std::to_string(i)));
    for (int t = 0; t < 3; t++)
      EXPECT_EQ(1u, found.count("AREA/t" + std::to_string(t) + "-" + std::to_string(i)));
  }
}

}  // namespace
