#pragma once
// Looking at the file of an index row before the row is dropped. Rows that a change adds are
// written before the change reaches the file, so a row may for a moment name a file that does
// not carry its value yet, or a path where the file is not linked yet. Nothing drops such a row:
// an attribute write holds the file locked from before its row is written until the attribute
// is on the file, and an operation that gives a file its place holds a pending record
// (IndexStore.h) meanwhile; a row is dropped only when neither is the case.

#include <string>

#include "storage/IndexStore.h"

namespace storage_detail {

// True when an operation that puts indexed files in place runs in the tree of `root` now: a
// pending record held by a live process (this one included).
bool OperationsInFlight(const std::string& root);

// Reads the attributes of an open file; Settle() makes the next reads come from the file again
// under a shared lock of it, so that a write in the middle of its change is seen finished.
class SettledAttrReader {
 public:
  explicit SettledAttrReader(int fd) : fd_(fd), reader_(fd, false) {}
  status_t Read(const std::string& name, type_code* type, std::string* value) {
    return reader_.Read(name, type, value);
  }
  // False when a writer holds the file now: nothing can be settled.
  bool Settle();

 private:
  int fd_;
  FileAttrReader reader_;
};

// Whether nothing stands at `path` now, told after an operation in flight has been ruled out:
// a file that an operation was putting there meanwhile is there by then.
bool GoneAfterOperations(const std::string& root, const std::string& path);

// What the file of `row` (in the tree of `root`) says about it, as it is now, for a caller that
// holds the database so that no row changes meanwhile.
enum class RowFile {
  kCarries,  // the row's file carries the indexed attribute: *value holds it
  kGone,     // no file at the row's path, or another one, or one that lacks the attribute
  kUnsure,   // cannot be told now (unreadable, locked, or an operation is in flight)
};
RowFile CheckRowFile(const std::string& root, const IndexStore::Row& row, const std::string& name,
                     IndexValue* value);

}  // namespace storage_detail
