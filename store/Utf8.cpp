#include "store/Utf8.h"

#include <cstring>

namespace {

bool InRange(unsigned char byte, unsigned char low, unsigned char high) {
  return byte >= low && byte <= high;
}

// Length of the well-formed UTF-8 sequence at `text` (at most `length` bytes available), or,
// when it is ill-formed, minus the length of its maximal ill-formed prefix (at least 1), so that
// each broken sequence is one unit, as the Unicode standard's substitution practice counts it.
int SequenceAt(const unsigned char* text, size_t length) {
  const unsigned char lead = text[0];
  if (lead < 0x80) return 1;
  int needed;
  unsigned char secondLow = 0x80, secondHigh = 0xBF;
  if (InRange(lead, 0xC2, 0xDF)) {
    needed = 2;
  } else if (lead == 0xE0) {
    needed = 3;
    secondLow = 0xA0;
  } else if (InRange(lead, 0xE1, 0xEC) || InRange(lead, 0xEE, 0xEF)) {
    needed = 3;
  } else if (lead == 0xED) {
    needed = 3;
    secondHigh = 0x9F;  // no surrogates
  } else if (lead == 0xF0) {
    needed = 4;
    secondLow = 0x90;
  } else if (InRange(lead, 0xF1, 0xF3)) {
    needed = 4;
  } else if (lead == 0xF4) {
    needed = 4;
    secondHigh = 0x8F;  // nothing above U+10FFFF
  } else {
    return -1;
  }
  for (int i = 1; i < needed; ++i) {
    if (static_cast<size_t>(i) >= length) return -i;
    const unsigned char low = i == 1 ? secondLow : 0x80;
    const unsigned char high = i == 1 ? secondHigh : 0xBF;
    if (!InRange(text[i], low, high)) return -i;
  }
  return needed;
}

// Bytes of one character (a well-formed sequence, or one broken unit) at `text`.
size_t UnitAt(const unsigned char* text, size_t length) {
  const int sequence = SequenceAt(text, length);
  return static_cast<size_t>(sequence > 0 ? sequence : -sequence);
}

}  // namespace

char32_t Utf8Decode(const char* text, size_t length, size_t* bytes) {
  const auto* data = reinterpret_cast<const unsigned char*>(text);
  const int sequence = SequenceAt(data, length);
  *bytes = static_cast<size_t>(sequence > 0 ? sequence : -sequence);
  if (sequence < 0) return kUtf8Invalid;
  if (sequence == 1) return data[0];
  // The lead byte keeps 7 - sequence bits, each further byte six.
  char32_t code = data[0] & (0x7F >> sequence);
  for (int i = 1; i < sequence; ++i) code = (code << 6) | (data[i] & 0x3F);
  return code;
}

size_t Utf8Encode(char32_t c, char* out) {
  if (c < 0x80) {
    out[0] = static_cast<char>(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = static_cast<char>(0xC0 | (c >> 6));
    out[1] = static_cast<char>(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (c >> 12));
    out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (c & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (c >> 18));
  out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (c & 0x3F));
  return 4;
}

size_t Utf8CharCount(const char* text, size_t length) {
  if (text == nullptr) return 0;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  size_t count = 0;
  for (size_t at = 0; at < length; at += UnitAt(bytes + at, length - at)) ++count;
  return count;
}

size_t Utf8PrefixBytes(const char* text, size_t length, size_t maxChars, size_t maxBytes) {
  if (text == nullptr) return 0;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  size_t at = 0;
  for (size_t chars = 0; at < length && chars < maxChars; ++chars) {
    const size_t unit = UnitAt(bytes + at, length - at);
    if (at + unit > maxBytes) break;
    at += unit;
  }
  return at;
}

void CopyTextField(char* field, size_t fieldSize, const char* text, size_t maxChars) {
  CopyTextField(field, fieldSize, text, text == nullptr ? 0 : std::strlen(text), maxChars);
}

void CopyTextField(char* field, size_t fieldSize, const char* text, size_t length,
                   size_t maxChars) {
  if (field == nullptr || fieldSize == 0) return;
  // The text ends at its first NUL: stored attribute texts carry theirs.
  const size_t textLength = text == nullptr ? 0 : strnlen(text, length);
  const size_t bytes = Utf8PrefixBytes(text, textLength, maxChars, fieldSize - 1);
  if (bytes > 0) std::memmove(field, text, bytes);
  field[bytes] = '\0';
}

bool IsValidUtf8(const char* text, size_t length) {
  if (text == nullptr) return length == 0;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  for (size_t at = 0; at < length;) {
    const int sequence = SequenceAt(bytes + at, length - at);
    if (sequence < 0) return false;
    at += static_cast<size_t>(sequence);
  }
  return true;
}

std::string SanitizeUtf8(const char* text, size_t length) {
  std::string result;
  if (text == nullptr) return result;
  result.reserve(length);
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  for (size_t at = 0; at < length;) {
    const int sequence = SequenceAt(bytes + at, length - at);
    if (sequence > 0) {
      result.append(text + at, static_cast<size_t>(sequence));
      at += static_cast<size_t>(sequence);
    } else {
      result.append("\xEF\xBF\xBD");
      at += static_cast<size_t>(-sequence);
    }
  }
  return result;
}

void CopyUtf8Field(char* field, size_t fieldSize, const char* text, size_t length,
                   size_t maxChars) {
  if (IsValidUtf8(text, length)) {
    CopyTextField(field, fieldSize, text, length, maxChars);
    return;
  }
  const std::string clean = SanitizeUtf8(text, length);
  CopyTextField(field, fieldSize, clean.data(), clean.size(), maxChars);
}
