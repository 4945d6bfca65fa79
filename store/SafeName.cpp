#include "store/SafeName.h"

#include <cstring>

#include "store/Utf8.h"

namespace {

// What one character of a name becomes: itself when it may stand in a file name, otherwise a
// replacement. Broken UTF-8 becomes '_' too, so every stored name is UTF-8.
enum class Kind { Keep, Slash, Replace };

Kind Classify(const char* unit, size_t bytes) {
  const auto first = static_cast<unsigned char>(unit[0]);
  if (!IsValidUtf8(unit, bytes)) return Kind::Replace;
  if (bytes == 1) {
    if (first == '/') return Kind::Slash;
    if (first < 0x20 || first == 0x7F) return Kind::Replace;
    return Kind::Keep;
  }
  // U+0080..U+009F, the second block of control characters.
  if (bytes == 2 && first == 0xC2 && static_cast<unsigned char>(unit[1]) < 0xA0) {
    return Kind::Replace;
  }
  return Kind::Keep;
}

// Bytes of the character (or broken unit) that starts `text`.
size_t UnitLength(const char* text, size_t length) {
  return Utf8PrefixBytes(text, length, 1, length);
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
  std::string safe;
  const size_t length = name == nullptr ? 0 : std::strlen(name);
  for (size_t at = 0; at < length;) {
    const size_t unit = UnitLength(name + at, length - at);
    const Kind kind = Classify(name + at, unit);
    const size_t produced = kind == Kind::Keep ? unit : 1;
    if (safe.size() + produced > limit) break;  // cut on a character boundary
    if (kind == Kind::Keep) {
      safe.append(name + at, unit);
    } else {
      safe.push_back(kind == Kind::Slash ? '\\' : '_');
    }
    at += unit;
  }
  // A leading '.' would hide the file, and "." or ".." would name a directory.
  if (!safe.empty() && safe[0] == '.') safe[0] = '_';
  if (safe.empty() && limit > 0) safe = "_";
  return safe;
}

status_t StoreFileName(const char* name, size_t maxChars, std::string* fileName) {
  if (name == nullptr || name[0] == '\0') return B_BAD_VALUE;
  const size_t length = std::strlen(name);
  if (length > kMaxStoreNameBytes || Utf8CharCount(name, length) > maxChars) {
    return B_NAME_TOO_LONG;
  }
  *fileName = IsSafeStoreName(name) ? std::string(name) : MakeSafeStoreName(name, length);
  return B_OK;
}
