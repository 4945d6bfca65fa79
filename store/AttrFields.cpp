#include "store/AttrFields.h"

#include <cstring>
#include <string>

#include "app/Errors.h"
#include "app/TypeConstants.h"
#include "store/Utf8.h"

namespace {

status_t WrittenInFull(ssize_t result, size_t expected) {
  if (result < 0) return static_cast<status_t>(result);
  return static_cast<size_t>(result) == expected ? B_OK : B_IO_ERROR;
}

}  // namespace

void ReadAddrAttr(const BNode& node, const char* name, FidoAddr* addr) {
  uint8 bytes[FidoAddr::kStoredSize];
  if (node.ReadAttr(name, B_RAW_TYPE, 0, bytes, sizeof bytes) == sizeof bytes) {
    *addr = FidoAddr::FromBytes(bytes);
  }
}

status_t WriteAddrAttr(BNode& node, const char* name, const FidoAddr& addr) {
  uint8 bytes[FidoAddr::kStoredSize];
  addr.ToBytes(bytes);
  return WrittenInFull(node.WriteAttr(name, B_RAW_TYPE, 0, bytes, sizeof bytes), sizeof bytes);
}

status_t WriteTextAttr(BNode& node, const char* name, const char* field, size_t fieldSize,
                       size_t maxChars) {
  const size_t length =
      Utf8PrefixBytes(field, strnlen(field, fieldSize - 1), maxChars, fieldSize - 1);
  // A field that ends right at the cut is written as it stands, without a copy.
  if (field[length] == '\0') {
    return WrittenInFull(node.WriteAttr(name, B_STRING_TYPE, 0, field, length + 1), length + 1);
  }
  const std::string text(field, length);
  return WrittenInFull(node.WriteAttr(name, B_STRING_TYPE, 0, text.c_str(), length + 1),
                       length + 1);
}
