#pragma once
// Where an outbound packet may be appended to. A packet that an export left behind is walked
// from its header to its last whole packed message, so that new messages only ever follow a
// verified end: a kill or a power cut in the middle of a write leaves a header cut short, a
// message cut short, zeros where the file grew before its data reached the disk, or a missing
// terminator, and appending behind any of them would make the mailer's peer refuse the
// packet and every message in it.

#include <sys/types.h>

#include <string_view>
#include <unordered_set>

#include "app/SupportDefs.h"

// What tells one packed message from another apart from when it was packed: a hash of its
// bytes without the date field. An export killed after appending a message and before clearing
// its flag packs it again, with another date; the key finds the copy already in the packet.
uint64 PackedMessageKey(std::string_view packed);

struct PacketTail {
  enum class Shape {
    kEmpty,    // no bytes at all: a new packet
    kWhole,    // header, whole messages and the terminator at the very end
    kOpen,     // header and whole messages, without a terminator
    kTorn,     // a header or message cut short (or zeros) behind the last whole message
    kForeign,  // bytes that are no packet of ours: neither to append to nor to cut
  };
  Shape shape = Shape::kEmpty;
  // Where the next message goes: behind the last whole message (0 for a header cut short,
  // which holds nothing worth keeping). For kForeign, where the walk stopped.
  off_t end = 0;
  int32 messages = 0;               // whole messages before `end`
  std::unordered_set<uint64> keys;  // PackedMessageKey of each of them
};

// Walks the packet open as `fd` (of `size` bytes), reading it a piece at a time. The file
// system's error when it cannot be read.
status_t WalkPacketTail(int fd, off_t size, PacketTail* tail);
