#pragma once
// The packed message that exporting one stored message writes: fixed part, names, subject and
// the text lines of its kind (netmail or echomail, through a gateway or not).
//
// Names and subject are converted to the message's set like the text (a UTF-8 name written
// into an 8-bit packet would arrive as garbage), then cut to the wire's limits in bytes on a
// character boundary. AREA, MSGID and REPLY go out byte for byte as they arrived, the
// addresses as they are. A file attach names the file alone in its subject, as mailers expect;
// where it lies here is no business of the wire.

#include <ctime>
#include <string>

#include "packets/CharSet.h"
#include "store/FidoArea.h"
#include "store/FidoMessage.h"

// True for an area whose name begins with "NET_".
bool IsNetmailArea(const char* areaName);
// True for netmail to a node's robot ("AreaFix", "AreaMgr", "FileFix", ...), whose subject is
// its password and so is never written into a trace.
bool IsRobotAddressee(const char* toName);

// Appends the packed message of `message` in `area`, dated `localTime`, to `out`: its text in
// `set`, named `charSetName` in the CHRS line (none when empty). For gateway mail (the area has
// a gateway address) the destination is the gateway. `attachPath` is the local file a file
// attach sends ("" for none): its name is the subject.
void AppendExportMessage(const FidoMessage& message, const FidoArea& area, const CharSet& set,
                         const char* charSetName, const char* origin, const struct tm& localTime,
                         std::string* out, const std::string& attachPath = "");

// The subject of a file attach on the wire: the name of the file, without the folders it lies
// in here (of `attachPath`, else of the subject, which an older version filled with the path).
std::string AttachSubject(const char* subject, const std::string& attachPath);
