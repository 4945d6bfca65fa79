#include "packets/OutboundLayout.h"

#include <cstdio>
#include <cstring>

#include "app/Message.h"
#include "store/Settings.h"
#include "store/ZoneOutbounds.h"

namespace {

std::string FlatName(const FidoAddr& address, const char* extension) {
  char name[64];
  std::snprintf(name, sizeof name, "%d.%d.%d.%d.%s", address.zone, address.net, address.node,
                address.point, extension);
  return name;
}

// Four hex digits of a 16-bit number, as binkd names its files.
std::string Hex4(int16 value) {
  char text[8];
  std::snprintf(text, sizeof text, "%04x", static_cast<unsigned>(static_cast<uint16>(value)));
  return text;
}

}  // namespace

OutboundLayout::OutboundLayout(std::string outboundDir, OutboundStyle style)
    : directory_(std::move(outboundDir)), style_(style) {
  while (directory_.size() > 1 && directory_.back() == '/') directory_.pop_back();
}

OutboundLayout OutboundLayout::FromSettings(const BMessage& settings) {
  std::string outbound;
  if (settings.FindString(OUTBOUND, &outbound) != B_OK) outbound.clear();
  OutboundLayout layout(outbound, StyleOf(settings));
  layout.SetHomeZone(OutboundHomeZone(settings));
  for (ZoneOutbound& zone : ReadZoneOutbounds(settings))
    layout.SetZoneDirectory(zone.zone, std::move(zone.directory));
  return layout;
}

void OutboundLayout::SetZoneDirectory(int16 zone, std::string directory) {
  while (directory.size() > 1 && directory.back() == '/') directory.pop_back();
  zoneDirectories_[zone] = std::move(directory);
}

OutboundStyle OutboundLayout::StyleOf(const BMessage& settings) {
  const char* style = nullptr;
  if (settings.FindString(OUTBOUND_STYLE, &style) == B_OK && style != nullptr &&
      std::strcmp(style, OUTBOUND_STYLE_BINKLEY) == 0) {
    return OutboundStyle::kBinkley;
  }
  return OutboundStyle::kFlat;
}

OutboundFiles OutboundLayout::FilesFor(const FidoAddr& destination, int16 areaZone) const {
  OutboundFiles files;
  if (style_ == OutboundStyle::kFlat) {
    files.directory = directory_;
    files.packetName = FlatName(destination, "PKT");
    files.flowFileName = FlatName(destination, "FLO");
    files.packet = directory_ + "/" + files.packetName;
    files.flowFile = directory_ + "/" + files.flowFileName;
    files.flowListsPacket = true;
    return files;
  }
  // The mailer reads its home zone from the outbound itself, whatever zone the area is of.
  const int16 homeZone = homeZone_ != 0 ? homeZone_ : areaZone;
  std::string zoneDir = directory_;
  const auto own = zoneDirectories_.find(destination.zone);
  if (own != zoneDirectories_.end()) {
    zoneDir = own->second;
  } else if (homeZone != 0 && destination.zone != 0 && destination.zone != homeZone) {
    // Without a zone to go by (no address set), every zone counts as the home one.
    char suffix[8];
    std::snprintf(suffix, sizeof suffix, ".%03x",
                  static_cast<unsigned>(static_cast<uint16>(destination.zone)));
    zoneDir += suffix;
  }
  std::string base = Hex4(destination.net) + Hex4(destination.node);
  files.directory = zoneDir;
  if (destination.point != 0) {
    files.directory = zoneDir + "/" + base + ".pnt";
    base = "0000" + Hex4(destination.point);
  }
  files.packetName = base + ".out";
  files.flowFileName = base + ".flo";
  files.packet = files.directory + "/" + files.packetName;
  files.flowFile = files.directory + "/" + files.flowFileName;
  files.busyFile = files.directory + "/" + base + ".bsy";
  return files;
}
