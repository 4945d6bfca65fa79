#pragma once
// The 58-byte header at the start of a type 2 packet (with the type 2+ capability words).
// Fields are kept as the words they are on the wire; Make fills them the way our exporter
// writes a new packet, and PacketAddress gives the address the importer files netmail under.

#include <ctime>
#include <string>

#include "app/SupportDefs.h"
#include "packets/ByteBuffer.h"
#include "store/FidoAddr.h"

// Byte offsets inside the packet header.
namespace PacketHeaderOffset {
constexpr size_t kOrigNode = 0;
constexpr size_t kDestNode = 2;
constexpr size_t kYear = 4;
constexpr size_t kMonth = 6;
constexpr size_t kDay = 8;
constexpr size_t kHour = 10;
constexpr size_t kMinute = 12;
constexpr size_t kSecond = 14;
constexpr size_t kBaud = 16;
constexpr size_t kVersion = 18;
constexpr size_t kOrigNet = 20;
constexpr size_t kDestNet = 22;
constexpr size_t kProductCodeLow = 24;
constexpr size_t kRevisionMajor = 25;
constexpr size_t kPassword = 26;
constexpr size_t kOrigZoneCopy = 34;
constexpr size_t kDestZoneCopy = 36;
constexpr size_t kAuxNet = 38;
constexpr size_t kCapabilitySwapped = 40;
constexpr size_t kProductCodeHigh = 42;
constexpr size_t kRevisionMinor = 43;
constexpr size_t kCapability = 44;
constexpr size_t kOrigZone = 46;
constexpr size_t kDestZone = 48;
constexpr size_t kOrigPoint = 50;
constexpr size_t kDestPoint = 52;
constexpr size_t kProductData = 54;
}  // namespace PacketHeaderOffset

constexpr size_t kPacketHeaderSize = 58;
constexpr size_t kPacketPasswordSize = 8;
constexpr uint16 kPacketVersion = 2;
constexpr uint16 kPacketBaud = 33600;
constexpr uint16 kCapabilityType2Plus = 0x0001;
constexpr uint16 kCapabilityType2PlusSwapped = 0x0100;

struct PacketHeader {
  uint16 origNode = 0;
  uint16 destNode = 0;
  uint16 year = 0;
  uint16 month = 0;  // 0 to 11
  uint16 day = 0;
  uint16 hour = 0;
  uint16 minute = 0;
  uint16 second = 0;
  uint16 baud = 0;
  uint16 version = 0;
  uint16 origNet = 0;
  uint16 destNet = 0;
  uint8 productCodeLow = 0;
  uint8 revisionMajor = 0;
  char password[kPacketPasswordSize] = {};  // NUL-padded, not NUL-terminated when full
  uint16 origZoneCopy = 0;
  uint16 destZoneCopy = 0;
  uint16 auxNet = 0;
  uint16 capabilitySwapped = 0;
  uint8 productCodeHigh = 0;
  uint8 revisionMinor = 0;
  uint16 capability = 0;
  uint16 origZone = 0;
  uint16 destZone = 0;
  uint16 origPoint = 0;
  uint16 destPoint = 0;
  uint32 productData = 0;

  // The header of a new outbound packet from `origin` to `destination`, dated `localTime`;
  // `password` (nullptr for none) is cut to its first eight characters.
  static PacketHeader Make(const FidoAddr& origin, const FidoAddr& destination,
                           const struct tm& localTime, const char* password);

  // Reads the 58 header bytes at the start of `reader`. B_BAD_VALUE when fewer than 58 bytes
  // are there; the version word is not checked here (the caller decides what to accept).
  status_t Read(const ByteReader& reader);
  // Appends the 58 header bytes.
  void Write(ByteWriter* writer) const;

  // The address the packet was sent to, as the importer reads it: the zone of the origin at
  // offset 46, the destination's net, node and point.
  FidoAddr PacketAddress() const;
  FidoAddr Origin() const;       // zone 46, net 20, node 0, point 50
  FidoAddr Destination() const;  // zone 48, net 22, node 2, point 52

  // The password as text (at most eight characters).
  std::string Password() const;
};
