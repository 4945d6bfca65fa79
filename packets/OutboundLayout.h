#pragma once
// Where the outbound mail of one destination goes: the packet "%d.%d.%d.%d.PKT" and its flow
// file "%d.%d.%d.%d.FLO" (zone, net, node, point), both directly in the outbound directory.
// Kept in one place so another layout can take its place without touching the exporter.

#include <string>

#include "store/FidoAddr.h"

class OutboundLayout {
 public:
  // `outboundDir` is an absolute path; a trailing slash is dropped.
  explicit OutboundLayout(std::string outboundDir);

  const std::string& Directory() const { return directory_; }

  static std::string PacketName(const FidoAddr& destination);
  static std::string FlowFileName(const FidoAddr& destination);
  std::string PacketPath(const FidoAddr& destination) const;
  std::string FlowFilePath(const FidoAddr& destination) const;

 private:
  std::string directory_;
};
