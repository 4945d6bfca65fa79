#pragma once
// The bytes of small real packets, for tests of what is appended to them.

#include <ctime>
#include <string>

#include "packets/ByteBuffer.h"
#include "packets/PackedMessage.h"
#include "packets/PacketHeader.h"
#include "store/FidoAddr.h"

// A packet header from 2:500/17.3 to 2:500/17.0.
inline std::string PacketHeaderBytes() {
  FidoAddr from, to;
  from = "2:500/17.3";
  to = "2:500/17.0";
  struct tm when = {};
  when.tm_year = 99;
  when.tm_mday = 5;
  std::string bytes;
  ByteWriter writer(&bytes);
  PacketHeader::Make(from, to, when, "secret").Write(&writer);
  return bytes;
}

// A packed message: the fixed part (type 2, a date), the names, the subject and `text`.
inline std::string PackedMessageBytes(const std::string& text) {
  std::string bytes(kPackedFixedSize, '\0');
  bytes[PackedMessageOffset::kType] = static_cast<char>(kPackedMessageType);
  bytes.replace(PackedMessageOffset::kDate, 19, "05 Mar 99  07:04:09");
  return bytes + std::string("All\0Point\0Subject\0", 18) + text + std::string(1, '\0');
}

inline std::string Terminator() {
  return std::string(2, '\0');
}
