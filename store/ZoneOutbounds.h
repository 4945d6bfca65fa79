#pragma once
// Where the mailer looks for the mail of each zone. binkd reads its home zone's mail from the
// outbound directory itself and another zone's from "<outbound>.ZZZ" (the zone in three hex
// digits); its home zone is the point's own, the zone of the settings' default address
// (DEFAULT_YOURFIDO). A network that binkd keeps under a "domain" line of its own has an
// outbound directory of its own: the settings give it per zone (ZONE_OUTBOUND).

#include <string>
#include <string_view>
#include <vector>

#include "app/Message.h"
#include "app/SupportDefs.h"

// One value per zone, "<zone> <directory>": "21 /home/pia/ftn/othernet".
extern const char* const ZONE_OUTBOUND;  // "ZoneOutbound"

struct ZoneOutbound {
  int16 zone = 0;
  std::string directory;  // absolute, without a trailing slash

  bool operator==(const ZoneOutbound& other) const = default;
};

// The zone of the mailer's home outbound: that of DEFAULT_YOURFIDO; 0 when the settings name no
// default address.
int16 OutboundHomeZone(const BMessage& settings);

// A zone as typed: a number from 1 to 32767, nothing else.
bool ParseZoneNumber(std::string_view text, int16* zone);

// The values of ZONE_OUTBOUND in their order; values that do not read as a zone and an
// absolute directory are left out, and of two values of one zone the first counts.
std::vector<ZoneOutbound> ReadZoneOutbounds(const BMessage& settings);
// Replaces ZONE_OUTBOUND by `outbounds` (none: the key goes).
void WriteZoneOutbounds(const std::vector<ZoneOutbound>& outbounds, BMessage* settings);
