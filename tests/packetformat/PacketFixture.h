#pragma once
// Small packets for the format tests, built from the writer pieces and then damaged on purpose
// where a test needs it.

#include <string>

#include "packets/ByteBuffer.h"
#include "packets/CharSet.h"
#include "packets/PackedMessage.h"
#include "packets/PacketHeader.h"

inline FidoAddr Addr(int16 zone, int16 net, int16 node, int16 point) {
  FidoAddr a;
  a.zone = zone;
  a.net = net;
  a.node = node;
  a.point = point;
  return a;
}

inline uint16 WordAt(const std::string& bytes, size_t offset) {
  return static_cast<uint16>(static_cast<uint8>(bytes[offset]) |
                             (static_cast<uint8>(bytes[offset + 1]) << 8));
}

inline void SetWord(std::string* bytes, size_t offset, uint16 value) {
  (*bytes)[offset] = static_cast<char>(value & 0xff);
  (*bytes)[offset + 1] = static_cast<char>(value >> 8);
}

inline std::string HeaderBytes() {
  struct tm t = {};
  t.tm_year = 99;
  t.tm_mon = 2;
  t.tm_mday = 5;
  std::string bytes;
  ByteWriter writer(&bytes);
  PacketHeader::Make(Addr(2, 500, 17, 0), Addr(2, 500, 17, 3), t, "pw").Write(&writer);
  return bytes;
}

// A packed message with the given strings, written whole (a table set does not cut beyond the
// written limits, so callers keep them short unless they test the cut).
inline std::string MessageBytes(const std::string& to, const std::string& from,
                                const std::string& subject, const std::string& text,
                                uint16 attributes = 0) {
  PackedMessage m;
  m.origNode = 3;
  m.destNode = 17;
  m.origNet = 500;
  m.destNet = 500;
  m.attributes = attributes;
  memcpy(m.date, "05 Mar 99  07:04:09", 19);
  m.toName = to;
  m.fromName = from;
  m.subject = subject;
  m.text = text;
  CharSet set;
  std::string bytes;
  ByteWriter writer(&bytes);
  m.Write(&writer, set);
  return bytes;
}

inline std::string Terminator() {
  return std::string(2, '\0');
}
