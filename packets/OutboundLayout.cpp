#include "packets/OutboundLayout.h"

#include <cstdio>

namespace {

std::string AddressName(const FidoAddr& address, const char* extension) {
  char name[64];
  std::snprintf(name, sizeof name, "%d.%d.%d.%d.%s", address.zone, address.net, address.node,
                address.point, extension);
  return name;
}

}  // namespace

OutboundLayout::OutboundLayout(std::string outboundDir) : directory_(std::move(outboundDir)) {
  while (directory_.size() > 1 && directory_.back() == '/') directory_.pop_back();
}

std::string OutboundLayout::PacketName(const FidoAddr& destination) {
  return AddressName(destination, "PKT");
}

std::string OutboundLayout::FlowFileName(const FidoAddr& destination) {
  return AddressName(destination, "FLO");
}

std::string OutboundLayout::PacketPath(const FidoAddr& destination) const {
  return directory_ + "/" + PacketName(destination);
}

std::string OutboundLayout::FlowFilePath(const FidoAddr& destination) const {
  return directory_ + "/" + FlowFileName(destination);
}
