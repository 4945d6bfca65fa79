#pragma once
// The one place where names that come from outside (area names and MSGID texts from packets,
// kludges or dropped files) become file names in the mail directory.
//
// A name is kept exactly as it is when it is a safe single file name. Otherwise it is mapped:
// '/' becomes '\\' (as FidoNet addresses in MSGIDs already are), control characters (C0, DEL and
// C1) and bytes that are not UTF-8 become '_', a leading '.' becomes '_', and an empty name
// becomes "_". The result never holds '/', is never "", "." or "..", never starts with '.', and
// never exceeds `limit` bytes (cut on a UTF-8 character boundary). Mapping a mapped name changes
// nothing, so a record that holds the mapped name finds its file again.

#include <string>

#include "app/SupportDefs.h"

bool IsSafeStoreName(const char* name);
std::string MakeSafeStoreName(const char* name, size_t limit);

// The longest file name the store creates, in bytes (the file system's limit).
constexpr size_t kMaxStoreNameBytes = 255;

// The file name the store uses for an area name or a MSGID text of at most `maxChars`
// characters. An empty name gives B_BAD_VALUE (it names no file); a name longer than
// `maxChars` characters or kMaxStoreNameBytes bytes gives B_NAME_TOO_LONG rather than being cut,
// so two different long names never meet under one file name.
status_t StoreFileName(const char* name, size_t maxChars, std::string* fileName);
