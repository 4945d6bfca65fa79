#pragma once
// Where the outbound mail of one destination goes, in one of two layouts:
//
// - Flat: the packet "%d.%d.%d.%d.PKT" and its flow file "%d.%d.%d.%d.FLO" (zone, net, node,
//   point in decimal), both directly in the outbound directory; the flow file lists the packet.
// - Binkley, as binkd and the Linux tossers keep it: the packet of a node is appended to
//   "NNNNnnnn.out" (net and node in four hex digits each) in the outbound directory, that of a
//   point to "NNNNnnnn.pnt/0000PPPP.out"; another zone than the point's own lies in the sibling
//   directory "<outbound>.ZZZ" (zone in three hex digits). File attaches go into the ".flo" of
//   the same name, and "<name>.bsy" beside it is the lock a mailer and we take while working on
//   that destination. The mailer sends ".out" files by themselves, so no flow line names them.

#include <string>

#include "store/FidoAddr.h"

class BMessage;

enum class OutboundStyle { kFlat, kBinkley };

// The files of one destination.
struct OutboundFiles {
  std::string directory;  // where they lie (made on demand for the Binkley layout)
  std::string packet;     // full paths
  std::string flowFile;
  std::string busyFile;          // "" in the flat layout, which has no lock files
  std::string packetName;        // the packet's name inside `directory`, for messages
  std::string flowFileName;      // likewise
  bool flowListsPacket = false;  // the flow file names the packet (flat layout)
};

class OutboundLayout {
 public:
  // `outboundDir` is an absolute path; a trailing slash is dropped.
  explicit OutboundLayout(std::string outboundDir, OutboundStyle style = OutboundStyle::kFlat);

  // The settings' OUTBOUND_STYLE: "Binkley" is the Binkley layout; any other value, and a
  // settings file without the key, the flat one.
  static OutboundStyle StyleOf(const BMessage& settings);

  const std::string& Directory() const { return directory_; }
  OutboundStyle Style() const { return style_; }

  // The files for `destination`; `homeZone` is the zone of the point's own address, whose mail
  // lies in the outbound directory itself in the Binkley layout (0 when the point has no
  // address: then every zone's mail lies there).
  OutboundFiles FilesFor(const FidoAddr& destination, int16 homeZone) const;

 private:
  std::string directory_;
  OutboundStyle style_;
};
