#pragma once
// One packed message of a type 2 packet: the 34-byte fixed part, then the recipient name, the
// sender name, the subject and the text, each NUL-terminated.
//
// When read, the strings are views into the packet's buffer, whole as they stand in the packet:
// the caller converts them from the message's character set and only then cuts them to the
// read limits below, so no cut can split a character. When written, the caller passes 8-bit
// text already converted, and the writer cuts names and subject to the written limits, which
// count bytes on the wire: 36 and 72 bytes with the NUL, as tossers check them. A cut never
// splits a UTF-8 character.

#include <string>
#include <string_view>

#include "app/SupportDefs.h"
#include "packets/ByteBuffer.h"

class CharSet;

namespace PackedMessageOffset {
constexpr size_t kType = 0;
constexpr size_t kOrigNode = 2;
constexpr size_t kDestNode = 4;
constexpr size_t kOrigNet = 6;
constexpr size_t kDestNet = 8;
constexpr size_t kAttributes = 10;
constexpr size_t kCost = 12;
constexpr size_t kDate = 14;
constexpr size_t kToName = 34;  // the first of the strings behind the fixed part
}  // namespace PackedMessageOffset

constexpr size_t kPackedFixedSize = 34;
constexpr size_t kPackedDateSize = 20;
constexpr uint16 kPackedMessageType = 2;
constexpr uint16 kPackedAttributeFileAttached = 0x0010;

// Written limits in bytes before the NUL; read limits in characters of the message's set.
constexpr size_t kWrittenNameBytes = 35;
constexpr size_t kWrittenSubjectBytes = 71;
constexpr size_t kReadNameChars = 60;
constexpr size_t kReadSubjectChars = 72;

struct PackedMessage {
  uint16 type = kPackedMessageType;
  uint16 origNode = 0;
  uint16 destNode = 0;
  uint16 origNet = 0;
  uint16 destNet = 0;
  uint16 attributes = 0;
  uint16 cost = 0;
  // The 20-byte date field as it stands; date[20] is always NUL, so it is a C string even when
  // the packet's field was not terminated.
  char date[kPackedDateSize + 1] = {};

  std::string_view toName;
  std::string_view fromName;
  std::string_view subject;
  std::string_view text;  // the text bytes up to, not including, its NUL

  // Reads one packed message at `offset` of `reader`; on B_OK *next is the offset behind the
  // text's NUL. B_BAD_VALUE when the type word is not 2 or the fixed part is cut off by the end
  // of the buffer. Strings that run into the end of the buffer end there.
  status_t Read(const ByteReader& reader, size_t offset, size_t* next);

  // Appends the fixed part and the four strings. Names are cut to kWrittenNameBytes and the
  // subject to kWrittenSubjectBytes bytes, on a character boundary of `set`; the text is
  // written whole.
  void Write(ByteWriter* writer, const CharSet& set) const;
};
