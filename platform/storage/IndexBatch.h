#pragma once
// AttrIndexBatch: while one lives on a thread, the attribute index rows that the thread's
// attribute writes remove are gathered instead of written one transaction per file, and
// Commit (or the end of the batch) writes them in one transaction per indexed tree. The
// attributes themselves reach the files at once, as without a batch. Rows that a write adds
// are written before it, batch or not: a crash before the commit must never leave a file that
// carries an indexed value without its row (a row too many is harmless: queries check it).
//
// A failed commit is returned and marks the tree stale, so the next query walks the tree
// again before it answers; nothing that a query must find is ever silently lost.

#include <memory>
#include <vector>

#include "app/SupportDefs.h"

namespace storage_detail {
class IndexStore;
struct IndexBatchRows;
}  // namespace storage_detail

class AttrIndexBatch {
 public:
  AttrIndexBatch();
  ~AttrIndexBatch();  // commits what is left
  AttrIndexBatch(const AttrIndexBatch&) = delete;
  AttrIndexBatch& operator=(const AttrIndexBatch&) = delete;

  // Writes the rows gathered so far; B_OK or the first failure.
  status_t Commit();

 private:
  std::unique_ptr<storage_detail::IndexBatchRows> rows_;
  AttrIndexBatch* outer_;
};
