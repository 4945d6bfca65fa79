#pragma once
// The file a user attached to a message on this system. The subject of a file-attach message
// names the file for the reader, but a subject may have come from anywhere (an imported message,
// a forward), so the exporter never sends a file on its say-so. Only the message window, when
// the user picks a file, writes the full path into the attribute "Mobek:LocalAttach" of the
// message file; the exporter lists a file for the mailer only from that attribute.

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
