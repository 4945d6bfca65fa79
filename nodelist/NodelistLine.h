#pragma once
// Reading one line of a nodelist (the standard weekly distribution list) or of a point list in
// the Boss format: comma-separated fields, keyword, number, system name, place, sysop, phone,
// speed and flags, underscores standing for spaces. The cursor carries what earlier lines set:
// the zone and net of "Zone", "Region" and "Host" lines, the node whose "Point" lines follow,
// and the boss of a point list.

#include <string>
#include <string_view>

#include "nodelist/NodeEntry.h"

struct NodelistCursor {
  int16 zone = 0;
  int16 net = 0;
  FidoAddr lastNode;  // the node that "Point" lines of a nodelist belong to
  bool haveNode = false;
  // After a "Boss" line every line of a system (without keyword, "Pvt", "Hold", "Down" or
  // "Point") is a point of that boss, until the next "Zone", "Region" or "Host".
  bool underBoss = false;
};

enum class LineKind {
  kEntry,    // `entry` holds a system
  kIgnored,  // a comment, an empty line, the end-of-file mark, or a "Boss" line
  kDamaged,  // `why` says what is wrong; the line adds nothing
};

// Reads `line` (without its line end) and moves the cursor on.
LineKind ReadNodelistLine(std::string_view line, NodelistCursor* cursor, NodeEntry* entry,
                          std::string* why);
