#pragma once
// Where the outbound mail of one destination goes, in one of two layouts:
//
// - Flat: the packet "%d.%d.%d.%d.PKT" and its flow file "%d.%d.%d.%d.FLO" (zone, net, node,
//   point in decimal), both directly in the outbound directory; the flow file lists the packet.
// - Binkley, as binkd and the Linux tossers keep it: the packet of a node is appended to
//   "NNNNnnnn.out" (net and node in four hex digits each) in the outbound directory, that of a
//   point to "NNNNnnnn.pnt/0000PPPP.out"; another zone than the mailer's home zone lies in the
//   sibling directory "<outbound>.ZZZ" (zone in three hex digits), and a zone given an outbound
//   of its own (a network binkd keeps under a "domain" line of its own) lies there. File
//   attaches go into the ".flo" of the same name, and "<name>.bsy" beside it is the lock a
//   mailer and we take while working on that destination. The mailer sends ".out" files by
//   themselves, so no flow line names them.

#include <map>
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

  // The layout the settings describe: OUTBOUND in the style of OUTBOUND_STYLE, the home zone of
  // DEFAULT_YOURFIDO and the zones' own outbounds (store/ZoneOutbounds.h).
  static OutboundLayout FromSettings(const BMessage& settings);
  // The settings' OUTBOUND_STYLE: "Binkley" is the Binkley layout; any other value, and a
  // settings file without the key, the flat one.
  static OutboundStyle StyleOf(const BMessage& settings);

  // The mailer's home zone, whose mail lies in the outbound directory itself (0: not known).
  void SetHomeZone(int16 zone) { homeZone_ = zone; }
  // The outbound directory of `zone`'s network, in place of "<outbound>.ZZZ".
  void SetZoneDirectory(int16 zone, std::string directory);

  const std::string& Directory() const { return directory_; }
  OutboundStyle Style() const { return style_; }
  int16 HomeZone() const { return homeZone_; }

  // The files for `destination`. Without a home zone of the mailer, `areaZone` (the zone of the
  // point's own address in the area) stands for it, and 0 there puts every zone's mail into
  // the outbound directory itself.
  OutboundFiles FilesFor(const FidoAddr& destination, int16 areaZone) const;

 private:
  std::string directory_;
  OutboundStyle style_;
  int16 homeZone_ = 0;
  std::map<int16, std::string> zoneDirectories_;
};
