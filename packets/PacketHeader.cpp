/*
 * Turns the fixed 58-byte packet header into a struct of plain words and back, and builds one for
 * a new packet. Read fetches each field by its named offset, while Write relies on the order of
 * its calls alone, so a layout change has to be made in both. The address and password getters
 * work on the stored words, so they mean something only after Make or Read has filled the struct.
 */
#include "packets/PacketHeader.h"

#include <cstring>

namespace O = PacketHeaderOffset;

namespace {

// The header's unsigned words read as the signed fields of an address.
FidoAddr Address(uint16 zone, uint16 net, uint16 node, uint16 point) {
  FidoAddr a;
  // The cast keeps the bit pattern, so 65535 becomes -1, and Make's cast back to uint16 gives
  // 65535 again.
  a.zone = static_cast<int16>(zone);
  a.net = static_cast<int16>(net);
  a.node = static_cast<int16>(node);
  a.point = static_cast<int16>(point);
  return a;
}

}  // namespace

PacketHeader PacketHeader::Make(const FidoAddr& origin, const FidoAddr& destination,
                                const struct tm& localTime, const char* password) {
  // Fields not set below, such as auxNet, the product codes and productData, keep their zero
  // defaults.
  PacketHeader h;
  h.origNode = static_cast<uint16>(origin.node);
  h.destNode = static_cast<uint16>(destination.node);
  // tm_year counts from 1900, so 99 is stored as 1999; tm_mon is stored unshifted, so March is 2.
  h.year = static_cast<uint16>(localTime.tm_year + 1900);
  h.month = static_cast<uint16>(localTime.tm_mon);
  h.day = static_cast<uint16>(localTime.tm_mday);
  h.hour = static_cast<uint16>(localTime.tm_hour);
  h.minute = static_cast<uint16>(localTime.tm_min);
  h.second = static_cast<uint16>(localTime.tm_sec);
  h.baud = kPacketBaud;
  h.version = kPacketVersion;
  h.origNet = static_cast<uint16>(origin.net);
  h.destNet = static_cast<uint16>(destination.net);
  if (password != nullptr) {
    // The array starts zeroed, so a shorter password is already padded; one of eight characters or
    // more fills it and leaves no NUL.
    memcpy(h.password, password, strnlen(password, kPacketPasswordSize));
  }
  h.origZoneCopy = static_cast<uint16>(origin.zone);
  h.destZoneCopy = static_cast<uint16>(destination.zone);
  h.capabilitySwapped = kCapabilityType2PlusSwapped;
  h.capability = kCapabilityType2Plus;
  h.origZone = static_cast<uint16>(origin.zone);
  h.destZone = static_cast<uint16>(destination.zone);
  h.origPoint = static_cast<uint16>(origin.point);
  h.destPoint = static_cast<uint16>(destination.point);
  return h;
}

status_t PacketHeader::Read(const ByteReader& r) {
  // Checked before the first assignment, so a short packet leaves the struct as it was.
  if (!r.Has(0, kPacketHeaderSize)) return B_BAD_VALUE;
  origNode = r.WordAt(O::kOrigNode);
  destNode = r.WordAt(O::kDestNode);
  year = r.WordAt(O::kYear);
  month = r.WordAt(O::kMonth);
  day = r.WordAt(O::kDay);
  hour = r.WordAt(O::kHour);
  minute = r.WordAt(O::kMinute);
  second = r.WordAt(O::kSecond);
  baud = r.WordAt(O::kBaud);
  version = r.WordAt(O::kVersion);
  origNet = r.WordAt(O::kOrigNet);
  destNet = r.WordAt(O::kDestNet);
  productCodeLow = r.ByteAt(O::kProductCodeLow);
  revisionMajor = r.ByteAt(O::kRevisionMajor);
  r.ReadBytes(O::kPassword, password, kPacketPasswordSize);
  origZoneCopy = r.WordAt(O::kOrigZoneCopy);
  destZoneCopy = r.WordAt(O::kDestZoneCopy);
  auxNet = r.WordAt(O::kAuxNet);
  capabilitySwapped = r.WordAt(O::kCapabilitySwapped);
  productCodeHigh = r.ByteAt(O::kProductCodeHigh);
  revisionMinor = r.ByteAt(O::kRevisionMinor);
  capability = r.WordAt(O::kCapability);
  origZone = r.WordAt(O::kOrigZone);
  destZone = r.WordAt(O::kDestZone);
  origPoint = r.WordAt(O::kOrigPoint);
  destPoint = r.WordAt(O::kDestPoint);
  // Low word first: 0x5678 at 54 and 0x1234 at 56 give 0x12345678. The high word is widened before
  // the shift, which would otherwise be done in a signed int.
  productData = static_cast<uint32>(r.WordAt(O::kProductData)) |
                (static_cast<uint32>(r.WordAt(O::kProductData + 2)) << 16);
  return B_OK;
}

void PacketHeader::Write(ByteWriter* w) const {
  // Written field by field in offset order; the offsets are checked by the tests.
  w->PutWord(origNode);
  w->PutWord(destNode);
  w->PutWord(year);
  w->PutWord(month);
  w->PutWord(day);
  w->PutWord(hour);
  w->PutWord(minute);
  w->PutWord(second);
  w->PutWord(baud);
  w->PutWord(version);
  w->PutWord(origNet);
  w->PutWord(destNet);
  w->PutByte(productCodeLow);
  w->PutByte(revisionMajor);
  // Twelve words and two bytes come before, so this starts at 26; writing all eight bytes, padding
  // included, keeps the zones at 34.
  w->PutBytes(password, kPacketPasswordSize);
  w->PutWord(origZoneCopy);
  w->PutWord(destZoneCopy);
  w->PutWord(auxNet);
  w->PutWord(capabilitySwapped);
  w->PutByte(productCodeHigh);
  w->PutByte(revisionMinor);
  w->PutWord(capability);
  w->PutWord(origZone);
  w->PutWord(destZone);
  w->PutWord(origPoint);
  w->PutWord(destPoint);
  w->PutWord(static_cast<uint16>(productData & 0xffff));
  w->PutWord(static_cast<uint16>(productData >> 16));
}

FidoAddr PacketHeader::PacketAddress() const {
  // Differs from Destination only in the zone: a packet from zone 2 to zone 1 gives zone 2 here.
  return Address(origZone, destNet, destNode, destPoint);
}

FidoAddr PacketHeader::Origin() const {
  return Address(origZone, origNet, origNode, origPoint);
}

FidoAddr PacketHeader::Destination() const {
  return Address(destZone, destNet, destNode, destPoint);
}

std::string PacketHeader::Password() const {
  // The length is bounded because a full password has no NUL to stop at.
  return std::string(password, strnlen(password, kPacketPasswordSize));
}
