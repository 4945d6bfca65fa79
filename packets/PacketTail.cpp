#include "packets/PacketTail.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "packets/PackedMessage.h"
#include "packets/PacketHeader.h"

namespace {

// Read a piece at a time: packets of many megabytes are walked without holding them whole.
constexpr size_t kPiece = 64 * 1024;
// No name or subject of a message we wrote comes near this; a longer run without its NUL is
// not one of our messages.
constexpr off_t kMaxFieldBytes = 256;

// Bytes of the file through a window that moves forward.
class PieceReader {
 public:
  PieceReader(int fd, off_t size) : fd_(fd), size_(size) {}

  // The byte at `offset` (< size), or -1 with *error set.
  int At(off_t offset, status_t* error) {
    if (offset < start_ || offset >= start_ + static_cast<off_t>(piece_.size())) {
      if (!Load(offset, error)) return -1;
    }
    return static_cast<unsigned char>(piece_[static_cast<size_t>(offset - start_)]);
  }

  // The little-endian word at `offset` (offset + 2 <= size).
  int Word(off_t offset, status_t* error) {
    const int low = At(offset, error);
    if (low < 0) return -1;
    const int high = At(offset + 1, error);
    if (high < 0) return -1;
    return low | (high << 8);
  }

  // The offset just past the NUL that ends the string at `offset`, 0 when the file ends
  // first, -1 when no NUL comes within `limit` bytes (or on an error, with *error set).
  off_t PastNul(off_t offset, off_t limit, status_t* error) {
    for (off_t at = offset; at < size_; at++) {
      if (limit > 0 && at - offset > limit) return -1;
      const int byte = At(at, error);
      if (byte < 0) return -1;
      if (byte == 0) return at + 1;
    }
    return 0;
  }

 private:
  bool Load(off_t offset, status_t* error) {
    const size_t want = static_cast<size_t>(std::min<off_t>(kPiece, size_ - offset));
    piece_.resize(want);
    size_t done = 0;
    while (done < want) {
      const ssize_t n = pread(fd_, piece_.data() + done, want - done, offset + done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        *error = n < 0 ? status_from_errno(errno) : B_IO_ERROR;
        piece_.clear();
        return false;
      }
      done += static_cast<size_t>(n);
    }
    start_ = offset;
    return true;
  }

  int fd_;
  off_t size_;
  off_t start_ = 0;
  std::vector<char> piece_;
};

// FNV-1a over the bytes of a packed message, the date field left out.
class MessageHash {
 public:
  void Add(off_t offsetInMessage, int byte) {
    if (offsetInMessage >= static_cast<off_t>(PackedMessageOffset::kDate) &&
        offsetInMessage < static_cast<off_t>(PackedMessageOffset::kDate + kPackedDateSize))
      return;
    hash_ = (hash_ ^ static_cast<uint64>(byte & 0xFF)) * 0x100000001B3ull;
  }
  uint64 Value() const { return hash_; }

 private:
  uint64 hash_ = 0xCBF29CE484222325ull;
};

}  // namespace

uint64 PackedMessageKey(std::string_view packed) {
  MessageHash hash;
  for (size_t i = 0; i < packed.size(); i++)
    hash.Add(static_cast<off_t>(i), static_cast<unsigned char>(packed[i]));
  return hash.Value();
}

status_t WalkPacketTail(int fd, off_t size, PacketTail* tail) {
  *tail = PacketTail();
  using Shape = PacketTail::Shape;
  if (size == 0) return B_OK;
  const off_t header = static_cast<off_t>(kPacketHeaderSize);
  // A header cut short holds no message: the packet starts over.
  if (size < header) {
    tail->shape = Shape::kTorn;
    return B_OK;
  }
  PieceReader bytes(fd, size);
  status_t error = B_OK;
  const int version = bytes.Word(PacketHeaderOffset::kVersion, &error);
  if (version < 0) return error;
  tail->end = header;
  if (version != kPacketVersion) {
    tail->shape = Shape::kForeign;
    return B_OK;
  }
  off_t at = header;
  for (;;) {
    tail->end = at;
    if (at == size) {
      tail->shape = Shape::kOpen;
      return B_OK;
    }
    if (size - at < 2) {
      tail->shape = Shape::kTorn;
      return B_OK;
    }
    const int type = bytes.Word(at, &error);
    if (type < 0) return error;
    if (type == 0) {
      if (at + 2 == size) {
        tail->shape = Shape::kWhole;
        return B_OK;
      }
      // Behind a terminator only zeros may follow: what a file that grew before its data
      // reached the disk shows after a power cut.
      for (off_t rest = at + 2; rest < size; rest++) {
        const int byte = bytes.At(rest, &error);
        if (byte < 0) return error;
        if (byte != 0) {
          tail->shape = Shape::kForeign;
          return B_OK;
        }
      }
      tail->shape = Shape::kTorn;
      return B_OK;
    }
    if (type != kPackedMessageType) {
      tail->shape = Shape::kForeign;
      return B_OK;
    }
    if (size - at < static_cast<off_t>(kPackedFixedSize)) {
      tail->shape = Shape::kTorn;
      return B_OK;
    }
    // The recipient, the sender and the subject, then the text up to its NUL.
    off_t next = at + static_cast<off_t>(PackedMessageOffset::kToName);
    for (int field = 0; field < 4 && next > 0; field++) {
      next = bytes.PastNul(next, field < 3 ? kMaxFieldBytes : 0, &error);
    }
    if (error != B_OK) return error;
    if (next < 0) {
      tail->shape = Shape::kForeign;
      return B_OK;
    }
    if (next == 0) {
      tail->shape = Shape::kTorn;
      return B_OK;
    }
    MessageHash hash;
    for (off_t byte = at; byte < next; byte++) hash.Add(byte - at, bytes.At(byte, &error));
    if (error != B_OK) return error;
    tail->keys.insert(hash.Value());
    at = next;
    tail->messages++;
  }
}
