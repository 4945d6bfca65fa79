#pragma once
// Attribute indexes of a volume. Creating an index indexes the files under the volume's tree
// that already carry the attribute; an index that exists already is no error and is not built
// again unless it is out of date. A damaged index database makes queries and fs_stat_index
// fail; fs_create_index replaces it with a new one built from the files' attributes.

#include <functional>

#include "app/SupportDefs.h"

class BVolume;

// Told now and then how many files and folders a build has looked at; returning false stops
// the build, which then changes nothing and gives B_CANCELED.
using IndexProgress = std::function<bool(int64 entriesLookedAt)>;

// How an index stands against the files of its tree.
enum class IndexState {
  kCurrent,   // every row is as the files are, as far as the index knows
  kMissing,   // there is no index database (or no index of the name asked about)
  kStale,     // an update failed, a process died in the middle of one, or the database does
              // not note its root: rows may be missing
  kMoved,     // made for another folder: the tree was restored from a backup or copied
  kUnusable,  // the database cannot be read: damaged, or something else stands in its place
};

status_t fs_create_index(const BVolume& volume, const char* name, uint32 type, uint32 flags,
                         const IndexProgress& progress = {});
status_t fs_remove_index(const BVolume& volume, const char* name);
// B_OK when the volume has an index of that name (its type in *type when given).
status_t fs_stat_index(const BVolume& volume, const char* name, uint32* type = nullptr);

// How the index `name` of the volume stands; kMissing without it.
IndexState fs_index_state(const BVolume& volume, const char* name);
// Builds every index of the volume again from the files when it is stale or was made for
// another folder; *found (when given) tells how it stood before. B_OK for a current index too.
status_t fs_refresh_index(const BVolume& volume, IndexState* found = nullptr,
                          const IndexProgress& progress = {});
// Builds the indexes of the tree rooted at the directory `root` anew from the files, on
// request: whatever stands where the database belongs and is not one (a damaged file, a FIFO, a
// link, an empty folder) is replaced; the index `name` of `type` is made when it is not there,
// and the other indexes of a readable database are kept. A folder with something in it is left
// alone (B_IS_A_DIRECTORY).
status_t fs_rebuild_index(const char* root, const char* name, uint32 type,
                          const IndexProgress& progress = {});
