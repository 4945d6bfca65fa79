#pragma once
// The file a user attached to a message on this system. A subject may have come from anywhere
// (an imported message, a forward), so the exporter lists a file for the mailer only from the
// attribute "Mobek:LocalAttach", which is written only for a file the user picked here.

#include <string>

#include "app/EntryRef.h"
#include "app/SupportDefs.h"

class BNode;

extern const char* const LOCALATTACH;  // "Mobek:LocalAttach", type 'CSTR'

// Records `path` (absolute, without control characters) as the message's local attach.
// B_BAD_VALUE for any other path.
status_t WriteLocalAttach(BNode* messageFile, const char* path);

// The path recorded for the message file `ref`, when it names a regular file that exists now.
// B_ENTRY_NOT_FOUND when there is no attribute or no such file; B_BAD_VALUE when the recorded
// text is not an absolute path of one line.
status_t ReadLocalAttach(const entry_ref& ref, std::string* path);

// True for an absolute path without control characters (so it is one flow-file line).
bool IsAttachablePath(const std::string& path);
