#include "store/SafeName.h"

#include <cstdio>
#include <cstring>

#include "store/Utf8.h"

namespace {

// U+FFFD in UTF-8: the mark of an escaped byte.
constexpr char kEscape[] = "\xEF\xBF\xBD";
constexpr size_t kEscapeBytes = 3;
// An escaped byte: the mark and two hexadecimal digits.
constexpr size_t kEscapedBytes = kEscapeBytes + 2;

// What one character of a name becomes: itself when it may stand in a file name, otherwise its
// bytes escaped. Broken UTF-8 is escaped too, so every stored name is UTF-8.
enum class Kind { Keep, Slash, Escape };

bool IsEscapeMark(const char* unit, size_t bytes) {
  return bytes == kEscapeBytes && std::memcmp(unit, kEscape, kEscapeBytes) == 0;
}

Kind Classify(const char* unit, size_t bytes) {
  const auto first = static_cast<unsigned char>(unit[0]);
  if (!IsValidUtf8(unit, bytes)) return Kind::Escape;
  if (bytes == 1) {
    if (first == '/') return Kind::Slash;
    if (first < 0x20 || first == 0x7F) return Kind::Escape;
    return Kind::Keep;
  }
  // U+0080..U+009F, the second block of control characters.
  if (bytes == 2 && first == 0xC2 && static_cast<unsigned char>(unit[1]) < 0xA0) {
    return Kind::Escape;
  }
  return Kind::Keep;
}

// Bytes of the character (or broken unit) that starts `text`.
size_t UnitLength(const char* text, size_t length) {
  return Utf8PrefixBytes(text, length, 1, length);
}

void AppendEscaped(const char* unit, size_t bytes, std::string* out) {
  static const char kHex[] = "0123456789ABCDEF";
  for (size_t i = 0; i < bytes; ++i) {
    const auto byte = static_cast<unsigned char>(unit[i]);
    out->append(kEscape, kEscapeBytes);
    out->push_back(kHex[byte >> 4]);
    out->push_back(kHex[byte & 0x0F]);
  }
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One piece of a mapped name: the bytes it adds and how many characters they are.
struct Piece {
  std::string bytes;
  size_t chars = 0;
};

// The mapped form of the unit at the start of a name (`first`) or inside it. `kind` decides
// what '/' and '\\' become: the store keeps the FidoNet form ("a/b" is "a\\b"), a name from a
// packet keeps every byte apart.
enum class Rule { Store, Area, MsgId };

Piece MapUnit(const char* unit, size_t bytes, bool first, Rule rule) {
  Piece piece;
  Kind kind = Classify(unit, bytes);
  if (kind == Kind::Keep) {
    const bool escapeMark = IsEscapeMark(unit, bytes);
    const bool leadingDot = first && unit[0] == '.';
    // In a name from outside U+FFFD itself is escaped, so an escape never stands for itself.
    const bool ownBackslash = rule == Rule::MsgId && unit[0] == '\\';
    if ((escapeMark && rule != Rule::Store) || leadingDot || ownBackslash) kind = Kind::Escape;
  }
  if (kind == Kind::Slash && rule == Rule::Area) kind = Kind::Escape;
  switch (kind) {
    case Kind::Keep:
      piece.bytes.assign(unit, bytes);
      piece.chars = 1;
      break;
    case Kind::Slash:
      piece.bytes.assign(1, '\\');
      piece.chars = 1;
      break;
    case Kind::Escape:
      AppendEscaped(unit, bytes, &piece.bytes);
      piece.chars = 3 * bytes;
      break;
  }
  return piece;
}

// Maps the whole of `name`, stopping before a piece that would pass `maxBytes` bytes or
// `maxChars` characters; `complete` tells whether every unit fitted.
std::string MapName(std::string_view name, Rule rule, size_t maxChars, size_t maxBytes,
                    bool* complete) {
  std::string out;
  size_t chars = 0;
  *complete = true;
  for (size_t at = 0; at < name.size();) {
    const size_t unit = UnitLength(name.data() + at, name.size() - at);
    const Piece piece = MapUnit(name.data() + at, unit, at == 0, rule);
    if (out.size() + piece.bytes.size() > maxBytes || chars + piece.chars > maxChars) {
      *complete = false;
      break;
    }
    out += piece.bytes;
    chars += piece.chars;
    at += unit;
  }
  return out;
}

uint64 HashBytes(std::string_view bytes) {
  // FNV-1a: stable across runs and builds, which a stored name needs.
  uint64 hash = 14695981039346656037ull;
  for (const char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  return hash;
}

}  // namespace

bool IsSafeStoreName(const char* name) {
  if (name == nullptr || name[0] == '\0' || name[0] == '.') return false;
  const size_t length = std::strlen(name);
  for (size_t at = 0; at < length;) {
    const size_t unit = UnitLength(name + at, length - at);
    if (Classify(name + at, unit) != Kind::Keep) return false;
    at += unit;
  }
  return true;
}

std::string MakeSafeStoreName(const char* name, size_t limit) {
  const std::string_view text = name == nullptr ? std::string_view() : std::string_view(name);
  bool complete = false;
  std::string safe = MapName(text, Rule::Store, text.size() * kEscapedBytes, limit, &complete);
  if (safe.empty() && limit > 0) safe.assign(1, '_');
  return safe;
}

status_t StoreFileName(const char* name, size_t maxChars, std::string* fileName) {
  if (name == nullptr || name[0] == '\0') return B_BAD_VALUE;
  const size_t length = std::strlen(name);
  if (IsSafeStoreName(name)) {
    if (length > kMaxStoreNameBytes || Utf8CharCount(name, length) > maxChars) {
      return B_NAME_TOO_LONG;
    }
    fileName->assign(name, length);
    return B_OK;
  }
  bool complete = false;
  std::string mapped =
      MapName(std::string_view(name, length), Rule::Store, maxChars, kMaxStoreNameBytes, &complete);
  if (!complete) return B_NAME_TOO_LONG;
  *fileName = std::move(mapped);
  return B_OK;
}

std::string NameFromOutside(std::string_view bytes, OutsideName kind, size_t maxChars) {
  const Rule rule = kind == OutsideName::MsgId ? Rule::MsgId : Rule::Area;
  bool complete = false;
  std::string name = MapName(bytes, rule, maxChars, kMaxStoreNameBytes, &complete);
  if (complete) return name;
  // '~' and 16 digits of the hash of every byte take the place of what does not fit.
  constexpr size_t kTailChars = 17;
  const size_t roomChars = maxChars > kTailChars ? maxChars - kTailChars : 0;
  name = MapName(bytes, rule, roomChars, kMaxStoreNameBytes - kTailChars, &complete);
  char tail[kTailChars + 1];
  std::snprintf(tail, sizeof tail, "~%016llX", static_cast<unsigned long long>(HashBytes(bytes)));
  name += tail;
  return name;
}

std::string WholeFromOutside(std::string_view bytes, OutsideName kind) {
  bool complete = false;
  return MapName(bytes, kind == OutsideName::MsgId ? Rule::MsgId : Rule::Area, bytes.size() * 3,
                 bytes.size() * kEscapedBytes, &complete);
}

std::string NameToOutside(std::string_view name, OutsideName kind) {
  std::string bytes;
  bytes.reserve(name.size());
  for (size_t at = 0; at < name.size();) {
    if (name.size() - at >= kEscapedBytes && name.compare(at, kEscapeBytes, kEscape) == 0) {
      const int high = HexValue(name[at + kEscapeBytes]);
      const int low = HexValue(name[at + kEscapeBytes + 1]);
      if (high >= 0 && low >= 0) {
        bytes.push_back(static_cast<char>(high * 16 + low));
        at += kEscapedBytes;
        continue;
      }
    }
    const char c = name[at++];
    bytes.push_back(kind == OutsideName::MsgId && c == '\\' ? '/' : c);
  }
  return bytes;
}
