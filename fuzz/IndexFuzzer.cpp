// Fuzz entry for a damaged or hostile attribute index (the database ".mobek-index" at the root
// of a mail tree). An input that starts like an SQLite file is the index file itself; any other
// input is a query predicate on its first line and then rows, one a line with tab-separated
// fields, put into a sound index made by the kit:
//   indexes <name> <type> <flags> | entries <name> <device> <inode> <path> <value>
//   meta <key> <value> | drop <table>
// Queries and attribute writes on the tree must give a status, never crash; a query answers
// only files inside the tree; a damaged index never stops an attribute being written.

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "app/TypeConstants.h"
#include "fuzz/FuzzSupport.h"
#include "storage/Entry.h"
#include "storage/Index.h"
#include "storage/IndexStore.h"
#include "storage/Node.h"
#include "storage/Query.h"
#include "storage/Volume.h"

using fuzz_support::Fail;
using storage_detail::IndexStore;

namespace {

constexpr char kSqliteMagic[] = "SQLite format 3";  // with its NUL: the file's first 16 bytes
constexpr char kIndexed[] = "Fido:To";

struct Tree {
  std::string root;
  std::string index;
  std::string soundIndex;  // the bytes of the index the kit made
};

void WriteText(const std::string& path, const char* name, const char* text) {
  BNode node(path.c_str());
  const size_t length = std::strlen(text) + 1;
  if (node.WriteAttr(name, B_STRING_TYPE, 0, text, length) != static_cast<ssize_t>(length))
    Fail("cannot write an attribute of the tree");
}

// Drops every connection this process holds to the index, so the next use opens the file anew.
void CloseIndex() {
  IndexStore::ForgetCachedLookups();
}

const Tree& TheTree() {
  static const Tree tree = [] {
    Tree made;
    made.root = fuzz_support::ScratchDir() + "/tree";
    made.index = made.root + "/" + storage_detail::kIndexFileName;
    if (::mkdir(made.root.c_str(), 0700) != 0 || ::mkdir((made.root + "/sub").c_str(), 0700) != 0)
      Fail("cannot make the tree");
    if (!fuzz_support::WriteFile(made.root + "/a", "a") ||
        !fuzz_support::WriteFile(made.root + "/sub/b", "b"))
      Fail("cannot write the tree's files");
    BVolume volume;
    if (volume.SetToDirectoryPath(made.root.c_str()) != B_OK ||
        fs_create_index(volume, kIndexed, B_STRING_TYPE, 0) != B_OK)
      Fail("cannot index the tree");
    WriteText(made.root + "/a", kIndexed, "All");
    WriteText(made.root + "/sub/b", kIndexed, "Point");
    CloseIndex();
    made.soundIndex = fuzz_support::ReadFile(made.index);
    if (made.soundIndex.compare(0, 16, std::string(kSqliteMagic, 16)) != 0)
      Fail("the kit's index is not a whole database file");
    return made;
  }();
  return tree;
}

std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

// Binds a field as an integer when it is one, as text otherwise.
void Bind(sqlite3_stmt* statement, int column, std::string_view field) {
  const std::string text(field);
  char* end = nullptr;
  const long long number = std::strtoll(text.c_str(), &end, 10);
  if (!text.empty() && end == text.c_str() + text.size()) {
    sqlite3_bind_int64(statement, column, number);
  } else {
    sqlite3_bind_text(statement, column, text.data(), static_cast<int>(text.size()),
                      SQLITE_TRANSIENT);
  }
}

// Puts the rows of `lines` into the database file `path`. The statements are fixed; the input
// only ever fills their parameters.
void PutRows(const std::string& path, const std::vector<std::string_view>& lines) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return;
  }
  struct Kind {
    const char* name;
    size_t fields;
    const char* sql;
  };
  static const Kind kKinds[] = {
      {"indexes", 3, "INSERT OR REPLACE INTO indexes(name, type, flags) VALUES(?, ?, ?)"},
      {"entries", 5,
       "INSERT OR REPLACE INTO entries(name, device, inode, path, value) VALUES(?, ?, ?, ?, ?)"},
      {"meta", 2, "INSERT OR REPLACE INTO meta(key, value) VALUES(?, ?)"},
  };
  for (size_t i = 1; i < lines.size(); i++) {
    const std::vector<std::string_view> fields = Split(lines[i], '\t');
    if (fields[0] == "drop" && fields.size() == 2) {
      for (const Kind& kind : kKinds) {
        if (fields[1] != kind.name) continue;
        const std::string sql = std::string("DROP TABLE IF EXISTS ") + kind.name;
        sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
      }
      continue;
    }
    for (const Kind& kind : kKinds) {
      if (fields[0] != kind.name || fields.size() != kind.fields + 1) continue;
      sqlite3_stmt* statement = nullptr;
      if (sqlite3_prepare_v2(db, kind.sql, -1, &statement, nullptr) == SQLITE_OK) {
        for (size_t f = 1; f < fields.size(); f++) Bind(statement, static_cast<int>(f), fields[f]);
        sqlite3_step(statement);
      }
      sqlite3_finalize(statement);
    }
  }
  sqlite3_close(db);
}

// Puts `bytes` in place of the index under a new inode, so that no connection still open on the
// old file sees its pages change.
void ReplaceIndex(const Tree& tree, const std::string& bytes) {
  for (const char* companion : {"-wal", "-shm", "-journal"})
    ::unlink((tree.index + companion).c_str());
  const std::string next = tree.root + "/index.next";
  if (!fuzz_support::WriteFile(next, bytes) || ::rename(next.c_str(), tree.index.c_str()) != 0)
    Fail("cannot put the index in place");
}

// Gives the number of files found.
int Query(const Tree& tree, const std::string& predicate) {
  BVolume volume;
  if (volume.SetToDirectoryPath(tree.root.c_str()) != B_OK) Fail("the tree has no volume");
  BQuery query;
  query.SetVolume(&volume);
  query.SetPredicate(predicate.c_str());
  if (query.Fetch() != B_OK) return 0;
  int found = 0;
  entry_ref ref;
  const std::string inside = tree.root + "/";
  while (query.GetNextRef(&ref) == B_OK) {
    const std::string path = ref.directoryPath + "/" + ref.name;
    struct stat st;
    if ((path.compare(0, inside.size(), inside) != 0 && ref.directoryPath != tree.root) ||
        ::lstat(path.c_str(), &st) != 0)
      Fail("a query answered a file outside the tree or none at all");
    found++;
  }
  return found;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Tree& tree = TheTree();
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::string sound = std::string(kIndexed) + " == 'All'";
  std::string predicate = sound;
  // The kit's own index, asked what it holds, must answer: else nothing here is tested.
  bool untouched = false;
  CloseIndex();
  if (input.compare(0, 16, std::string(kSqliteMagic, 16)) == 0) {
    ReplaceIndex(tree, input);
  } else {
    const std::vector<std::string_view> lines = Split(input, '\n');
    if (!lines[0].empty()) predicate.assign(lines[0]);
    untouched = predicate == sound;
    for (size_t i = 1; i < lines.size(); i++) untouched = untouched && lines[i].empty();
    ReplaceIndex(tree, tree.soundIndex);
    PutRows(tree.index, lines);
  }
  CloseIndex();

  if (Query(tree, predicate) != 1 && untouched) Fail("a sound index does not answer");
  BVolume volume;
  volume.SetToDirectoryPath(tree.root.c_str());
  uint32 type = 0;
  (void)fs_stat_index(volume, kIndexed, &type);

  // Writing an indexed attribute updates the index as well; a bad index must not stop the write.
  WriteText(tree.root + "/a", kIndexed, "All");
  char value[8] = {};
  BNode node((tree.root + "/a").c_str());
  if (node.ReadAttr(kIndexed, B_STRING_TYPE, 0, value, sizeof value) != 4 ||
      std::strcmp(value, "All") != 0)
    Fail("an attribute written beside a bad index does not read back");
  if (Query(tree, predicate) != 1 && untouched) Fail("a sound index lost a written file");
  CloseIndex();
  return 0;
}
