#pragma once
// Finding the directory of an area in the mail directory, shared by messages and areas.

#include "app/SupportDefs.h"

class BDirectory;

// Opens the area directory `name` (a store file name, see SafeName.h) in MailDir. Links are not
// followed: an entry that is not a directory does not count. With `create`, a missing directory
// is created; when another thread creates it at the same moment, that one is opened.
status_t OpenAreaDirectory(const char* name, bool create, BDirectory* dir);
