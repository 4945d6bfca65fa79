#include "store/ZoneOutbounds.h"

#include "store/FidoAddr.h"
#include "store/Settings.h"

const char* const ZONE_OUTBOUND = "ZoneOutbound";

int16 OutboundHomeZone(const BMessage& settings) {
  const char* text = nullptr;
  if (settings.FindString(DEFAULT_YOURFIDO, &text) != B_OK || text == nullptr) return 0;
  FidoAddr address;
  address = text;
  return address.zone > 0 ? address.zone : 0;
}

bool ParseZoneNumber(std::string_view text, int16* zone) {
  if (text.empty() || text.size() > 5) return false;
  int value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value < 1 || value > 32767) return false;
  *zone = static_cast<int16>(value);
  return true;
}

std::vector<ZoneOutbound> ReadZoneOutbounds(const BMessage& settings) {
  std::vector<ZoneOutbound> outbounds;
  const char* text = nullptr;
  for (int32 i = 0; settings.FindString(ZONE_OUTBOUND, i, &text) == B_OK; ++i) {
    const std::string_view value = text != nullptr ? text : "";
    const size_t blank = value.find(' ');
    ZoneOutbound outbound;
    if (blank == std::string_view::npos || !ParseZoneNumber(value.substr(0, blank), &outbound.zone))
      continue;
    outbound.directory = value.substr(blank + 1);
    while (outbound.directory.size() > 1 && outbound.directory.back() == '/')
      outbound.directory.pop_back();
    if (outbound.directory.empty() || outbound.directory[0] != '/') continue;
    bool known = false;
    for (const ZoneOutbound& other : outbounds) known = known || other.zone == outbound.zone;
    if (!known) outbounds.push_back(std::move(outbound));
  }
  return outbounds;
}

void WriteZoneOutbounds(const std::vector<ZoneOutbound>& outbounds, BMessage* settings) {
  settings->RemoveName(ZONE_OUTBOUND);
  for (const ZoneOutbound& outbound : outbounds) {
    settings->AddString(ZONE_OUTBOUND, std::to_string(outbound.zone) + " " + outbound.directory);
  }
}
