#pragma once
// Finding the directory of an area in the mail directory, shared by messages and areas.

#include "app/SupportDefs.h"
#include "storage/Statable.h"

class BDirectory;

// Opens the area directory `name` (a store file name, see SafeName.h) in MailDir. Links are not
// followed: an entry that is not a directory does not count. With `create`, a missing directory
// is created; when another thread creates it at the same moment, that one is opened.
status_t OpenAreaDirectory(const char* name, bool create, BDirectory* dir);

// The same directory, kept open by the calling thread so that saving into it costs one look-up of
// the name (which opens a renamed or replaced area afresh). `*dir` stays valid until this
// thread's next call; `node` (if given) receives the directory's node.
status_t UseAreaDirectory(const char* name, bool create, BDirectory** dir, node_ref* node);
