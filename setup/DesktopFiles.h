#pragma once
// The desktop side of both programs: their desktop entries (so that desktops list them and
// open message files with the reader) and the icons of the programs and of the message type,
// copied from the program folder into the user's data directory.

#include <string>

#include "app/SupportDefs.h"

// Desktop entry ids, named after the programs' signatures.
extern const char* const READER_DESKTOP_ID;  // "x-varnok-mobek.desktop"
extern const char* const SETUP_DESKTOP_ID;   // "x-varnok-setupmobek.desktop"

// The Exec value that starts `program` with `arguments` appended (say "%F"): the path quoted
// and escaped as desktop entries want it. B_BAD_VALUE for a path holding control characters,
// which no desktop entry can carry.
status_t DesktopExecLine(const char* program, const char* arguments, std::string* line);

// Writes `<dataDir>/applications/<id>` from the template `<programDir>/desktop/<id>.in`, with
// "@PROGRAM@" replaced by the Exec line of `<programDir>/<programName>`. The entry is written
// whole or not at all.
status_t InstallDesktopEntry(const char* programDir, const char* dataDir, const char* id,
                             const char* programName, const char* arguments);

// Copies the icons `<programDir>/icons/<size>/<name>.png` of both programs and of the message
// type into the hicolor theme below `<dataDir>/icons`. Returns the first error, after trying
// every icon.
status_t InstallIcons(const char* programDir, const char* dataDir);

// Both entries and all icons; the first error, after trying everything.
status_t InstallDesktopFiles(const char* programDir, const char* dataDir);
