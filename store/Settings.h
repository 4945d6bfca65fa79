#pragma once
// The settings file "Mobek Settings" that both programs share, in the directory of the
// programs: one flattened BMessage holding the configuration keys and the reader's window
// entries.

#include <string>

#include "app/Message.h"
#include "app/SupportDefs.h"

extern const char* const ORIGIN;    // "Origin"
extern const char* const AREADIR;   // "AreaDir"
extern const char* const INBOUND;   // "Inbound"
extern const char* const OUTBOUND;  // "Outbound"
extern const char* const PASSWORD;  // "Password": a secret, never printed or logged

// How the outbound directory is laid out: OUTBOUND_STYLE_FLAT ("2.500.17.0.PKT" and ".FLO"
// files, the layout of a settings file without the key) or OUTBOUND_STYLE_BINKLEY (what binkd
// reads: "NNNNnnnn.out", ".pnt" and "outbound.ZZZ" folders).
extern const char* const OUTBOUND_STYLE;          // "OutboundStyle"
extern const char* const OUTBOUND_STYLE_FLAT;     // "Flat"
extern const char* const OUTBOUND_STYLE_BINKLEY;  // "Binkley"

// The point's defaults for areas without values of their own (strings; addresses in text form).
extern const char* const DEFAULT_YOURNAME;  // "DefaultYourName"
extern const char* const DEFAULT_YOURFIDO;  // "DefaultYourFido"
extern const char* const DEFAULT_EXPORTTO;  // "DefaultExportTo"
extern const char* const DEFAULT_CHARSET;   // "DefaultCharSet"

// Subscribing and looking up: the password of the node's AreaFix robot (a secret, never printed
// or logged), the weekly nodelist file (its NODEDIFF files beside it are applied) and a point
// list, both paths.
extern const char* const AREAFIX_PASSWORD;  // "AreaFixPassword"
extern const char* const NODELIST_FILE;     // "NodelistFile"
extern const char* const POINTLIST_FILE;    // "PointlistFile"
// The point's connection to its node, which binkd makes (strings).
extern const char* const NODE_FIDO;         // "NodeFido": the node's address, in text form
extern const char* const NODE_HOST;         // "NodeHost": its host name, with ":port" or not
extern const char* const SESSION_PASSWORD;  // "SessionPassword": a secret, like PASSWORD
extern const char* const POLL_MINUTES;      // "PollMinutes": the reader polls this often
                                            // while it runs; "" or "0": only when asked

extern const char* const SETTINGS_FILE_NAME;  // "Mobek Settings"

// Window entries written by the reader.
extern const char* const MSGWIN_RECT;    // "MsgWinRect"
extern const char* const MSGWIN_REF;     // "MsgWinRef"
extern const char* const AREAWIN_RECT;   // "AreaWinRect"
extern const char* const AREAWIN_REF;    // "AreaWinRef"
extern const char* const AREAWIN_POS;    // "AreaWinPos"
extern const char* const AREAWIN_ORDER;  // "AreaWinOrder": the list's order (lists/CmpItems.h)

// The directory of the running program (from its launch information).
status_t GetProgramDirectory(std::string* path);
// Reads the settings file of `directory` into `settings`. A missing or damaged file leaves
// `settings` empty and returns its error; callers decide whether that matters.
status_t LoadSettings(const char* directory, BMessage* settings);
// Writes `settings` whole: created with owner-only access (0600), replacing the old file.
status_t SaveSettings(const char* directory, const BMessage& settings);

// Window entries: the i-th values of a group of names describe the i-th window.
status_t AddWindowEntry(BMessage* settings, const char* rectName, BRect frame, const char* refName,
                        const entry_ref& ref);
bool GetWindowEntry(const BMessage& settings, const char* rectName, const char* refName,
                    int32 index, BRect* frame, entry_ref* ref);
void RemoveWindowEntries(BMessage* settings, const char* const* names, int32 count);

// Prints the settings with the passwords masked.
void PrintSettings(const BMessage& settings);
