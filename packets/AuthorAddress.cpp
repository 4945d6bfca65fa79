#include "packets/AuthorAddress.h"

namespace {

constexpr std::string_view kOriginLine = " * Origin:";

// Decimal digits at `*pos` up to 65535; nothing else (no sign, no blanks).
bool ReadPart(std::string_view text, size_t* pos, int16* value) {
  size_t p = *pos;
  uint32 number = 0;
  while (p < text.size() && text[p] >= '0' && text[p] <= '9') {
    number = number * 10 + static_cast<uint32>(text[p] - '0');
    if (number > 0xFFFF) return false;
    ++p;
  }
  if (p == *pos) return false;
  *value = static_cast<int16>(static_cast<uint16>(number));
  *pos = p;
  return true;
}

bool IsDomainChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '-' || c == '_';
}

}  // namespace

bool ParseFidoAddress(std::string_view text, int16 zone, FidoAddr* address) {
  FidoAddr found;
  found.zone = zone;
  size_t p = 0;
  int16 first = 0;
  if (!ReadPart(text, &p, &first)) return false;
  if (p < text.size() && text[p] == ':') {
    found.zone = first;
    ++p;
    if (!ReadPart(text, &p, &found.net)) return false;
  } else {
    found.net = first;
  }
  if (p >= text.size() || text[p] != '/') return false;
  ++p;
  if (!ReadPart(text, &p, &found.node)) return false;
  if (p < text.size() && text[p] == '.') {
    ++p;
    if (!ReadPart(text, &p, &found.point)) return false;
  }
  if (p < text.size() && text[p] == '@') {
    ++p;
    const size_t domainStart = p;
    while (p < text.size() && IsDomainChar(text[p])) ++p;
    if (p == domainStart) return false;
  }
  if (p != text.size()) return false;
  *address = found;
  return true;
}

bool MsgIdAddress(std::string_view value, int16 zone, FidoAddr* address) {
  const size_t blank = value.find(' ');
  return ParseFidoAddress(value.substr(0, blank), zone, address);
}

bool OriginAddress(std::string_view text, int16 zone, FidoAddr* address) {
  // The last line that starts with the origin's words: quoted ones start otherwise.
  size_t line = std::string_view::npos;
  for (size_t at = text.find(kOriginLine); at != std::string_view::npos;
       at = text.find(kOriginLine, at + 1)) {
    if (at == 0 || text[at - 1] == '\r') line = at;
  }
  if (line == std::string_view::npos) return false;
  size_t end = text.find('\r', line);
  if (end == std::string_view::npos) end = text.size();
  const std::string_view origin = text.substr(line, end - line);
  bool found = false;
  for (size_t open = origin.find('('); open != std::string_view::npos;
       open = origin.find('(', open + 1)) {
    const size_t close = origin.find(')', open + 1);
    if (close == std::string_view::npos) break;
    FidoAddr candidate;
    if (ParseFidoAddress(origin.substr(open + 1, close - open - 1), zone, &candidate)) {
      *address = candidate;
      found = true;
    }
  }
  return found;
}
