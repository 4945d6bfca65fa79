#pragma once
// The point's defaults for areas, kept in the settings file: where an area's own value is
// empty, the default is used at the point of use (a new message, a reply, an export, the
// addressed-to-me marker). Area attributes are never rewritten with them.

#include <string>

#include "app/Message.h"
#include "store/FidoAddr.h"
#include "store/FidoArea.h"

struct AreaDefaults {
  FidoAddr yourAddr;
  FidoAddr exportAddr;
  std::string yourName;
  std::string charSet;

  bool operator==(const AreaDefaults& other) const = default;
};

// Reads DEFAULT_YOURNAME, DEFAULT_YOURFIDO, DEFAULT_EXPORTTO and DEFAULT_CHARSET; missing keys
// stay empty.
AreaDefaults ReadAreaDefaults(const BMessage& settings);
// Adds the defaults under the same keys (addresses in text form), so ReadAreaDefaults reads
// them back from `message`; empty values are left out.
void AddAreaDefaults(const AreaDefaults& defaults, BMessage* message);
// Fills the empty fields of `area` (your name, your address, export address, character set)
// from `defaults`; fields the area holds itself are left as they are.
void ApplyAreaDefaults(const AreaDefaults& defaults, FidoArea* area);
