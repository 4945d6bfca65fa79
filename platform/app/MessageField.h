#pragma once
// The inside of a BMessage field, shared by the message and its flattened format.

#include <memory>
#include <string>
#include <vector>

#include "app/Message.h"

struct BMessage::Field {
  std::string name;
  type_code type = 0;
  bool fixedSize = true;
  // One byte string per value. Strings keep their terminating NUL; a reference is kept in the
  // same encoding that flattening writes. Nested messages live in `messages` instead, and
  // their entry here caches the flattened bytes that FindData hands out.
  std::vector<std::vector<char>> values;
  std::vector<std::unique_ptr<BMessage>> messages;

  Field() = default;
  Field(const Field& other);
  int32 Count() const { return static_cast<int32>(values.size()); }
};

namespace message_format {

// The size a value of a type must have, or 0 for types of any size.
size_t FixedSizeOf(type_code type);
// A reference in its stored form, and back; DecodeRef fails on malformed bytes.
std::vector<char> EncodeRef(const entry_ref& ref);
bool DecodeRef(const char* data, size_t size, entry_ref* ref);

}  // namespace message_format
