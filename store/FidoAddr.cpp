#include "store/FidoAddr.h"

#include <cctype>
#include <climits>
#include <cstdio>

namespace {

// Reads one "%hd" the way the formatted-input conversion does: white space skipped, an optional
// sign, at least one decimal digit. The value saturates like strtol and then keeps its low 16
// bits, read as a signed number. Returns false (and leaves `cursor`) when no number is there.
bool ReadShort(const char*& cursor, int16* value) {
  const char* p = cursor;
  while (std::isspace(static_cast<unsigned char>(*p))) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') {
    negative = *p == '-';
    ++p;
  }
  if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
  // Magnitude limits of a long: LONG_MAX for positive, LONG_MAX + 1 for negative values.
  const unsigned long limit =
      negative ? static_cast<unsigned long>(LONG_MAX) + 1 : static_cast<unsigned long>(LONG_MAX);
  unsigned long magnitude = 0;
  bool saturated = false;
  for (; std::isdigit(static_cast<unsigned char>(*p)); ++p) {
    const unsigned digit = static_cast<unsigned>(*p - '0');
    if (saturated || magnitude > (limit - digit) / 10) {
      saturated = true;
      continue;
    }
    magnitude = magnitude * 10 + digit;
  }
  if (saturated) magnitude = limit;
  const unsigned long bits = negative ? 0UL - magnitude : magnitude;
  *value = static_cast<int16>(static_cast<uint16>(bits & 0xFFFFu));
  cursor = p;
  return true;
}

bool ReadLiteral(const char*& cursor, char expected) {
  if (*cursor != expected) return false;
  ++cursor;
  return true;
}

}  // namespace

bool FidoAddr::operator==(const FidoAddr& other) const {
  return zone == other.zone && net == other.net && node == other.node && point == other.point;
}

FidoAddr& FidoAddr::operator=(const char* text) {
  zone = net = node = point = 0;
  if (text == nullptr) return *this;
  const char* cursor = text;
  if (!ReadShort(cursor, &zone)) return *this;
  if (!ReadLiteral(cursor, ':') || !ReadShort(cursor, &net)) return *this;
  if (!ReadLiteral(cursor, '/') || !ReadShort(cursor, &node)) return *this;
  if (!ReadLiteral(cursor, '.') || !ReadShort(cursor, &point)) return *this;
  return *this;
}

FidoAddr::Text FidoAddr::ToText() const {
  Text text;
  if (!IsEmpty()) {
    std::snprintf(text.text_.data(), text.text_.size(), "%d:%d/%d.%d", zone, net, node, point);
  }
  return text;
}

void FidoAddr::ToBytes(uint8 out[kStoredSize]) const {
  const int16 fields[4] = {zone, net, node, point};
  for (int i = 0; i < 4; ++i) {
    const uint16 bits = static_cast<uint16>(fields[i]);
    out[2 * i] = static_cast<uint8>(bits & 0xFF);
    out[2 * i + 1] = static_cast<uint8>(bits >> 8);
  }
}

FidoAddr FidoAddr::FromBytes(const uint8 in[kStoredSize]) {
  auto field = [in](int i) {
    return static_cast<int16>(static_cast<uint16>(in[2 * i] | (in[2 * i + 1] << 8)));
  };
  FidoAddr addr;
  addr.zone = field(0);
  addr.net = field(1);
  addr.node = field(2);
  addr.point = field(3);
  return addr;
}
