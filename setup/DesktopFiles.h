#pragma once
// The desktop entries of both programs, so that desktops list them in their application menus
// and open message files with the reader. The entries are written below the user's data
// directory from templates built into the program, with the programs' full paths filled in.
// Beside them, the rules by which desktops know a message file at all.

#include <string>

#include "app/SupportDefs.h"

class BMimeType;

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

// Desktops type a file by its name and its first bytes only; none reads the type attribute.
// Every name the store makes itself, and the name of every message whose MSGID holds a FidoNet
// address, holds "zone:net\node" ('/' stands as '\' in a file name). A message whose MSGID
// names another network came in a packet, whose kludges come first: an imported text begins
// with the importer's line feed and a kludge's 0x01. Both rules leave other files alone.
extern const char* const MESSAGE_NAME_PATTERN;  // "*[0-9]:[0-9]*[\\][0-9]*"
extern const char* const MESSAGE_SNIFFER_RULE;  // "0.40 (\"\\n\\001\")"

// Gives the message file type both rules; returns the first error.
status_t SetMessageFileRules(BMimeType* type);
