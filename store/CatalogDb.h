#pragma once
// CatalogDb: one connection to the catalog of a mail directory, the SQLite file ".mobek-catalog"
// at its root: per area the number of messages and of new ones, per message its name, inode,
// flags and time, and a full-text index (FTS5) of its names, subject and text. The files are
// the truth; the catalog is what was read from them, kept in step by the store's writes and
// checked against the directories when it is opened (MailCatalog).
//
// The file comes from disk, so it is opened defensively (no triggers, views or untrusted
// schema, every statement stopped past a bound of steps) and must hold exactly the catalog's
// own tables, or it is refused as B_BAD_DATA and built anew. All SQL is parameterized.

#include <sys/types.h>

#include <ctime>

#include <string>
#include <unordered_map>
#include <vector>

#include "app/SupportDefs.h"

struct sqlite3;
struct sqlite3_stmt;
struct FidoMessage;

constexpr const char* kCatalogFileName = ".mobek-catalog";

// True for the catalog's database and SQLite's files beside it.
bool IsCatalogFileName(const char* name);

struct AreaCount {
  std::string name;
  int64 messages = 0;
  int64 fresh = 0;       // messages flagged new
  bool counted = false;  // false while the area has not been read whole yet
};

struct CatalogRow {
  int64 id = 0;
  ino_t inode = 0;
  uint16 flags = 0;
  bool indexed = false;  // its words are in the full-text index
};

class CatalogDb {
 public:
  CatalogDb() = default;
  ~CatalogDb();
  CatalogDb(const CatalogDb&) = delete;
  CatalogDb& operator=(const CatalogDb&) = delete;

  // Opens the catalog at the root of the mail directory `root`. With `create` a missing or
  // refused file is made anew (`*fresh` then says so, and everything must be read again);
  // without, a missing one is B_ENTRY_NOT_FOUND and a damaged one B_BAD_DATA.
  status_t Open(const std::string& root, bool create, bool* fresh = nullptr);
  void Close();
  bool IsOpen() const { return db_ != nullptr; }
  const std::string& Root() const { return root_; }

  status_t Begin();
  status_t Commit();
  void Rollback();

  // Areas.
  status_t AreaId(const std::string& name, bool create, int64* id);
  status_t AreaCounts(std::vector<AreaCount>* counts);
  status_t AreaCountOf(int64 area, AreaCount* count);
  // Counts the area's rows afresh, marks it counted and notes the directory as it was read.
  status_t Recount(int64 area, ino_t dirInode, int64 dirMtime);
  status_t AreaDirectory(int64 area, ino_t* dirInode, int64* dirMtime, bool* counted);
  status_t AreaNames(std::vector<std::string>* names);
  status_t DropArea(int64 area);

  // Messages of an area.
  status_t FindRow(int64 area, const std::string& name, CatalogRow* row, bool* found);
  status_t RowNames(int64 area, std::vector<std::string>* names);
  // Puts the message as read from its file; `row` is what the catalog held (id 0 for none).
  status_t PutMessage(int64 area, const std::string& name, ino_t inode, const FidoMessage& msg,
                      const CatalogRow& row);
  status_t SetFlags(int64 area, const CatalogRow& row, uint16 flags);
  status_t DropMessage(int64 area, const CatalogRow& row);

  // The index holds only words, so the words of a message that went stay until the index is
  // built anew: how many such messages there are beside the live ones; ForgetWords empties the
  // index (and forgets the messages that went) for IndexWords to fill it again.
  status_t GoneAndLive(int64* gone, int64* live);
  status_t ForgetWords();
  status_t IndexWords(int64 id, const FidoMessage& msg);
  // Messages that went since the last call.
  int64 TakeDrops() {
    const int64 drops = drops_;
    drops_ = 0;
    return drops;
  }

  // Processes that write the catalog: one that is gone without taking itself off may have
  // changed files it never wrote down.
  status_t AddWriter(int64 pid, int64 started);
  status_t DropWriter(int64 pid, int64 started);
  status_t Writers(std::vector<std::pair<int64, int64>>* writers);

  // Search: the rows matching an FTS5 expression (MatchExpression, CatalogText.h), newest
  // first, at most `limit`; only those of `area` when it is not empty.
  struct Hit {
    std::string area;
    std::string name;
    std::string from;
    std::string to;
    std::string subject;
    int64 written = 0;
    uint16 flags = 0;
  };
  status_t Search(const std::string& match, const std::string& area, size_t limit,
                  std::vector<Hit>* hits);

 private:
  status_t OpenFile(const std::string& root, bool create, bool* fresh);
  status_t Configure();
  status_t CheckSchema(bool* empty);
  // Makes the tables unless another connection has made them meanwhile (`*created` says which).
  status_t CreateSchema(bool* created);
  status_t Exec(const char* sql);
  status_t AddToCounts(int64 area, int64 messages, int64 fresh);
  int64 NewMessageId(time_t written);  // 0 when none can be had

  std::string root_;
  sqlite3* db_ = nullptr;
  int64 drops_ = 0;
  // The statements the writer runs for every message, prepared once per connection and known
  // by the address of their text.
  std::unordered_map<const char*, sqlite3_stmt*> kept_;
};
