#pragma once
// The one place where names that come from outside (area names and MSGID texts from packets,
// kludges or dropped files) become file names in the mail directory.
//
// A name is kept exactly as it is when it is a safe single file name. Otherwise it is mapped:
// '/' becomes '\\' (as FidoNet addresses in MSGIDs already are), NUL and control characters
// become '_', a leading '.' becomes '_', and an empty name becomes "_". The result never holds
// '/', is never "", "." or "..", never starts with '.', and never exceeds `limit` bytes (cut on
// a UTF-8 character boundary).

#include <string>

#include "app/SupportDefs.h"

bool IsSafeStoreName(const char* name);
std::string MakeSafeStoreName(const char* name, size_t limit);
