#pragma once
// The desktop entries of both programs, so that desktops list them in their application menus
// and open message files with the reader. The entries are written below the user's data
// directory from templates built into the program, with the programs' full paths filled in.

#include <string>

#include "app/SupportDefs.h"

// Desktop entry ids, named after the programs' signatures.
extern const char* const READER_DESKTOP_ID;  // "x-varnok-mobek.desktop"
extern const char* const SETUP_DESKTOP_ID;   // "x-varnok-setupmobek.desktop"

// The program path as the Exec key of a desktop entry wants it: quoted when it holds a
// character that the desktop's command line would read otherwise, then escaped as a string
// value. B_BAD_VALUE for an empty path or one holding control characters, which no desktop entry
// can carry.
status_t DesktopExecProgram(const char* program, std::string* exec);

// A template with its one "@PROGRAM@" replaced by the Exec form of `program`. B_BAD_DATA when the
// template has no placeholder.
status_t FillDesktopEntry(const char* templateText, const char* program, std::string* entry);

// Writes `<dataDir>/applications/<id>`: whole or not at all, so a desktop never reads half an
// entry.
status_t WriteDesktopEntry(const char* dataDir, const char* id, const std::string& entry);

// The entries of the reader and of the setup tool, both lying in `programDir`. Tries both and
// returns the first error.
status_t InstallDesktopEntries(const char* programDir, const char* dataDir);
