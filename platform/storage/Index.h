#pragma once
// Attribute indexes of a volume. Creating an index also indexes the files under the volume's
// tree that already carry the attribute. An index that exists already is no error. A damaged
// index database makes queries and fs_stat_index fail; fs_create_index replaces it with a new
// one built from the files' attributes.

#include "app/SupportDefs.h"

class BVolume;

status_t fs_create_index(const BVolume& volume, const char* name, uint32 type, uint32 flags);
status_t fs_remove_index(const BVolume& volume, const char* name);
// B_OK when the volume has an index of that name (its type in *type when given).
status_t fs_stat_index(const BVolume& volume, const char* name, uint32* type = nullptr);
