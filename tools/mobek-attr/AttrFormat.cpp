#include "AttrFormat.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>

namespace {

struct NamedType {
  const char* name;
  type_code type;
};

constexpr NamedType kNamedTypes[] = {
    {"string", B_STRING_TYPE}, {"mime", B_MIME_TYPE},   {"int8", B_INT8_TYPE},
    {"int16", B_INT16_TYPE},   {"int32", B_INT32_TYPE}, {"int64", B_INT64_TYPE},
    {"bool", B_BOOL_TYPE},     {"raw", B_RAW_TYPE},     {"time", B_TIME_TYPE},
};

// Size and signedness of the integer types; 0 for others.
size_t IntegerSize(type_code type, bool* isSigned) {
  *isSigned = true;
  switch (type) {
    case B_INT8_TYPE:
      return 1;
    case B_INT16_TYPE:
      return 2;
    case B_INT32_TYPE:
      return 4;
    case B_INT64_TYPE:
    case B_TIME_TYPE:
      return 8;
    case B_BOOL_TYPE:
    case B_UINT8_TYPE:
      *isSigned = false;
      return 1;
    case B_UINT16_TYPE:
      *isSigned = false;
      return 2;
    case B_UINT32_TYPE:
      *isSigned = false;
      return 4;
    case B_UINT64_TYPE:
      *isSigned = false;
      return 8;
    default:
      return 0;
  }
}

bool IsText(type_code type) {
  return type == B_STRING_TYPE || type == B_MIME_TYPE;
}

}  // namespace

std::string FormatTypeCode(type_code type) {
  char text[16];
  const char c[4] = {static_cast<char>(type >> 24), static_cast<char>(type >> 16),
                     static_cast<char>(type >> 8), static_cast<char>(type)};
  for (char ch : c) {
    if (!std::isprint(static_cast<unsigned char>(ch))) {
      std::snprintf(text, sizeof text, "0x%08X", type);
      return text;
    }
  }
  return std::string(c, 4);
}

bool ParseTypeCode(const std::string& text, type_code* type) {
  for (const NamedType& named : kNamedTypes) {
    if (text == named.name) {
      *type = named.type;
      return true;
    }
  }
  if (text.size() != 4) return false;
  type_code code = 0;
  for (char ch : text) {
    if (!std::isprint(static_cast<unsigned char>(ch))) return false;
    code = (code << 8) | static_cast<unsigned char>(ch);
  }
  *type = code;
  return true;
}

std::string FormatValue(type_code type, const std::string& value) {
  bool isSigned = true;
  const size_t size = IntegerSize(type, &isSigned);
  if (size != 0 && value.size() == size) {
    uint64 u = 0;
    for (size_t i = 0; i < size; i++)
      u |= static_cast<uint64>(static_cast<unsigned char>(value[i])) << (8 * i);
    if (isSigned && size < 8 && (u >> (8 * size - 1)) & 1) u |= ~uint64(0) << (8 * size);
    return isSigned ? std::to_string(static_cast<int64>(u)) : std::to_string(u);
  }
  if (IsText(type)) {
    std::string text = value;
    if (!text.empty() && text.back() == '\0') text.pop_back();
    if (text.find('\0') == std::string::npos) return text;
  }
  std::string hex;
  char byte[3];
  for (unsigned char c : value) {
    std::snprintf(byte, sizeof byte, "%02x", c);
    hex += byte;
  }
  return hex;
}

bool ParseValue(type_code type, const std::string& text, std::string* value) {
  value->clear();
  bool isSigned = true;
  const size_t size = IntegerSize(type, &isSigned);
  if (size != 0) {
    const char* begin = text.data();
    const char* end = begin + text.size();
    uint64 u = 0;
    if (isSigned) {
      int64 v = 0;
      const auto r = std::from_chars(begin, end, v);
      if (r.ec != std::errc() || r.ptr != end) return false;
      if (size < 8) {
        const int64 limit = int64(1) << (8 * size - 1);
        if (v < -limit || v >= limit) return false;
      }
      u = static_cast<uint64>(v);
    } else {
      const auto r = std::from_chars(begin, end, u);
      if (r.ec != std::errc() || r.ptr != end) return false;
      if (size < 8 && u >> (8 * size) != 0) return false;
    }
    for (size_t i = 0; i < size; i++) value->push_back(static_cast<char>((u >> (8 * i)) & 0xff));
    return true;
  }
  if (IsText(type)) {
    if (text.find('\0') != std::string::npos) return false;
    *value = text;
    value->push_back('\0');
    return true;
  }
  if (text.size() % 2 != 0) return false;
  for (size_t i = 0; i < text.size(); i += 2) {
    unsigned int byte = 0;
    const auto r = std::from_chars(text.data() + i, text.data() + i + 2, byte, 16);
    if (r.ec != std::errc() || r.ptr != text.data() + i + 2) return false;
    value->push_back(static_cast<char>(byte));
  }
  return true;
}
