#pragma once
// Files kept whole: read in one piece, replaced in one rename, so that a crash leaves the old
// content or the new, never half. On them, a flattened BMessage kept whole in one file: the
// settings file, and the small state files the reader keeps beside the store (what an AreaFix
// robot last said, the address book), owner-only.

#include <string>
#include <string_view>

#include "app/Message.h"

// Reads the file at `path` whole into `bytes`: only a regular file of at most `limit` bytes,
// opened without blocking (a pipe in its place cannot hang the reader) and, with `followLinks`
// false, not through a symlink. Anything else leaves `bytes` empty and returns the error
// (B_BAD_DATA for what is not a regular file or is too large).
status_t LoadWholeFile(const std::string& path, size_t limit, bool followLinks, std::string* bytes);
// Writes `bytes` to `path` under a temporary name beside it, owner-only, synced, renamed over
// the old file and the rename synced too. On failure the old file stands and nothing is left.
status_t SaveWholeFile(const std::string& path, std::string_view bytes);

// Reads the file at `path` into `message`. A missing, damaged or oversized file (more than
// `maxBytes`), or anything but a regular file, leaves `message` empty and returns the error.
status_t LoadFlattenedFile(const std::string& path, off_t maxBytes, BMessage* message);
// Writes `message` whole to `path` with owner-only access, replacing the old file.
status_t SaveFlattenedFile(const std::string& path, const BMessage& message);
