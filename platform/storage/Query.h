#pragma once
// BQuery: a one-pass search of a volume by attribute predicate, answered from the volume's
// index. Predicates: `name = 'value'` (also `==`), terms joined by `&&`; values may be quoted
// with single or double quotes and escape their quote with a backslash. A predicate on an
// attribute that has no index finds nothing. Every result is checked against the file as it is
// now: an entry whose file is gone or no longer carries the value is dropped; a file that
// cannot be read now keeps its entry and is listed apart (UnreadableFiles).

#include <memory>
#include <string>
#include <vector>

#include "app/EntryRef.h"
#include "app/SupportDefs.h"

class BVolume;
class BEntry;

class BQuery {
 public:
  BQuery();
  ~BQuery();
  status_t SetVolume(const BVolume* volume);
  status_t SetPredicate(const char* predicate);
  status_t Fetch();  // B_BAD_VALUE for a predicate that does not parse, B_NO_INIT without volume
  // The next match, then B_ENTRY_NOT_FOUND.
  status_t GetNextRef(entry_ref* ref);
  status_t GetNextEntry(BEntry* entry, bool traverse = false);
  status_t Rewind();
  status_t Clear();

  // Files the index names that could not be read while GetNextRef went through the results
  // (no permission, a failing disk or share, a damaged attribute record): what they carry is
  // unknown, so they are neither given nor dropped, and the next query looks again.
  struct Unreadable {
    std::string path;
    status_t error;
  };
  const std::vector<Unreadable>& UnreadableFiles() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
