#pragma once
// A flattened BMessage kept whole in one file: the settings file, and the small state files the
// reader keeps beside the store (what an AreaFix robot last said, the address book). A file is
// replaced in one rename, owner-only, so a crash leaves the old content or the new, never half.

#include <string>

#include "app/Message.h"

// Reads the file at `path` into `message`. A missing, damaged or oversized file (more than
// `maxBytes`), or anything but a regular file, leaves `message` empty and returns the error.
status_t LoadFlattenedFile(const std::string& path, off_t maxBytes, BMessage* message);
// Writes `message` whole to `path` with owner-only access, replacing the old file.
status_t SaveFlattenedFile(const std::string& path, const BMessage& message);
