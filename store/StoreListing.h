#pragma once
// Walking an area directory (or the mail directory) as the store shows it. Names that start with
// a dot are the store's own (SafeName.h never makes one): files on their way to their name, and
// what a crash left of them until the next write removes it. Listings leave them out.

#include <string>

#include "app/SupportDefs.h"

class BDirectory;
class BEntry;
struct entry_ref;

bool IsStoreOwnName(const char* name);

// The next entry a listing shows, then B_ENTRY_NOT_FOUND, as BDirectory::GetNextEntry and
// GetNextRef; Rewind on the directory starts again.
status_t GetNextListedEntry(BDirectory* dir, BEntry* entry, bool traverse = false);
status_t GetNextListedRef(BDirectory* dir, entry_ref* ref);
// The same by name only (BDirectory::GetNextName): the cheapest walk of a large area.
status_t GetNextListedName(BDirectory* dir, std::string* name);
// The same with the entry's type as the directory gives it (BDirectory::GetNextName): DT_REG,
// DT_DIR, DT_LNK, ..., or DT_UNKNOWN where the file system does not say and a stat must.
status_t GetNextListedName(BDirectory* dir, std::string* name, unsigned char* type);
// Whether the entry `name` of `dir`, listed with `type`, is a regular file (a link is not
// followed): the listed type answers, a stat only where it is DT_UNKNOWN.
bool IsListedRegularFile(const BDirectory& dir, const std::string& name, unsigned char type);
