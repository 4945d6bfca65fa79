#pragma once
// One walk of an indexed tree: every file and folder on the root's device (links not followed,
// the index's own files left out) has its attributes read once, and the rows of all indexed
// names it carries are gathered. It costs little more than reading the attributes: entries
// are told apart by the type the listing gives, a file's inode comes from the listing where
// the file system keeps it there, and the attribute record is read by path in one call and
// looked into without being decoded.

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

#include "storage/IndexStore.h"

namespace storage_detail {

struct TreeWalk {
  int64 entries = 0;  // files and folders looked at
  // The rows of what the walk could read; a file it could not read (no permission, a failing
  // disk, a damaged record) gives none, and its old rows are for the caller to keep.
  std::vector<IndexStore::PendingRow> rows;
};

// Walks the tree of `root` (a normalised directory path) for the indexes `names`. B_CANCELED
// when `progress` stopped it; the error of the root itself; folders below that cannot be
// opened are left out.
status_t WalkIndexedTree(const std::string& root, const std::vector<std::string>& names,
                         const IndexProgress& progress, TreeWalk* walk);

}  // namespace storage_detail
