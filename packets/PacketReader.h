#pragma once
// Reads a whole inbound packet into memory and hands out its packed messages one by one.
//
// The buffer holds the file's bytes and four zero bytes behind them, so a packet whose
// terminator is missing reads as if it had one. A packet is refused before anything is read
// when it is too small to hold a message (62 bytes or fewer) or larger than kMaxPacketSize,
// a bound far above any real packet that keeps a damaged or hostile file from exhausting memory.

#include <string>
#include <vector>

#include "app/SupportDefs.h"
#include "packets/ByteBuffer.h"
#include "packets/PackedMessage.h"
#include "packets/PacketHeader.h"

class BPositionIO;

constexpr size_t kMinPacketSize = 63;
constexpr size_t kMaxPacketSize = size_t{256} << 20;

// True when the part of `name` from its last dot on is exactly ".pkt" or ".PKT".
bool IsPacketFileName(const char* name);

class PacketReader {
 public:
  PacketReader() = default;

  // Reads the whole file (from its start, whatever its position). B_FILE_ERROR when the file
  // cannot be sized or read whole, is 62 bytes or smaller, or is larger than kMaxPacketSize;
  // B_NO_MEMORY when the buffer cannot be had; B_BAD_VALUE when the packet version is not 2.
  status_t SetTo(BPositionIO* file);
  // The same checks over bytes already in memory (copied).
  status_t SetTo(const void* data, size_t size);

  const PacketHeader& Header() const { return header_; }

  // The next packed message. B_OK with *message filled (its views stay valid while this reader
  // lives and is not set to another packet); B_ENTRY_NOT_FOUND at the end of the packet (a type
  // word of 0); B_BAD_VALUE for any other type than 2 or a message cut off by the end of the
  // buffer. After B_BAD_VALUE every further call returns B_BAD_VALUE.
  status_t NextMessage(PackedMessage* message);

  // How many whole messages lie from the current one to the packet's end or its first damaged
  // message, without moving on (for showing how far an import has got).
  int32 CountMessages() const;

  // Offset of the next packed message (for traces and tests).
  size_t Position() const { return position_; }

 private:
  status_t CheckSizeAndReserve(uint64 size);
  status_t ParseHeader();

  std::vector<uint8> buffer_;
  size_t fileSize_ = 0;
  PacketHeader header_;
  size_t position_ = 0;
  status_t state_ = B_NO_INIT;
};
