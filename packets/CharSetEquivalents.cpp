#include "packets/CharSetEquivalents.h"

#include <algorithm>
#include <cstring>

#include "store/Utf8.h"

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

enum class Line { kEntry, kSkipped, kMalformed };

// Reads one line (without its LF) into `entry`.
Line ParseLine(std::string_view line, CharEquivalents::Entry* entry) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (line.empty() || line[0] == '#') return Line::kSkipped;
  if (line.size() < 3 || line[0] != 'U' || line[1] != '+') return Line::kMalformed;
  size_t p = 2;
  uint32 value = 0;
  const size_t digits = p;
  while (p < line.size() && HexDigit(line[p]) >= 0 && p - digits < 6) {
    value = (value << 4) | static_cast<uint32>(HexDigit(line[p]));
    p++;
  }
  if (p == digits || (p < line.size() && HexDigit(line[p]) >= 0)) return Line::kMalformed;
  if (value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff)) return Line::kMalformed;
  const size_t blanks = p;
  while (p < line.size() && (line[p] == ' ' || line[p] == '\t')) p++;
  if (p == blanks || p >= line.size() || (line[p] != '"' && line[p] != '\'')) {
    return Line::kMalformed;
  }
  const char quote = line[p++];
  const size_t close = line.find(quote, p);
  if (close == std::string_view::npos) return Line::kMalformed;
  const std::string_view text = line.substr(p, close - p);
  if (text.size() > CharEquivalents::kMaxBytes) return Line::kMalformed;
  for (const char c : text) {
    if (c < 0x20 || c > 0x7e) return Line::kMalformed;
  }
  // ASCII stands for itself in every set, so an entry for it would never be asked for.
  if (value < 0x80) return Line::kSkipped;
  char bytes[4];
  entry->key = CharEquivalents::Utf8Key(bytes, Utf8Encode(value, bytes));
  entry->length = static_cast<uint8>(text.size());
  memset(entry->text, 0, sizeof entry->text);
  memcpy(entry->text, text.data(), text.size());
  return Line::kEntry;
}

}  // namespace

uint32 CharEquivalents::Utf8Key(const char* bytes, size_t length) {
  uint32 key = 0;
  for (size_t i = 0; i < length && i < 4; i++) key = (key << 8) | static_cast<uint8>(bytes[i]);
  return key;
}

std::string_view CharEquivalents::KeyBytes(uint32 key, char (&out)[4]) {
  // Keys of characters never start with a zero byte, so the leading zeros are no bytes.
  size_t length = 0;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const auto byte = static_cast<char>((key >> shift) & 0xff);
    if (length > 0 || byte != '\0') out[length++] = byte;
  }
  return std::string_view(out, length);
}

status_t CharEquivalents::Parse(const char* data, size_t size) {
  entries_.clear();
  if (data == nullptr) return size == 0 ? B_OK : B_BAD_VALUE;
  status_t status = B_OK;
  const std::string_view text(data, size);
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t lf = text.find('\n', pos);
    const size_t end = lf == std::string_view::npos ? text.size() : lf;
    Entry entry;
    switch (ParseLine(text.substr(pos, end - pos), &entry)) {
      case Line::kEntry:
        entries_.push_back(entry);
        break;
      case Line::kSkipped:
        break;
      case Line::kMalformed:
        status = B_ERROR;
        break;
    }
    pos = end + 1;
  }
  // Sorted for the search; of two lines for one character the later one stays.
  std::stable_sort(entries_.begin(), entries_.end(),
                   [](const Entry& a, const Entry& b) { return a.key < b.key; });
  std::vector<Entry> unique;
  unique.reserve(entries_.size());
  for (const Entry& entry : entries_) {
    if (!unique.empty() && unique.back().key == entry.key) {
      unique.back() = entry;
    } else {
      unique.push_back(entry);
    }
  }
  entries_.swap(unique);
  return status;
}

const CharEquivalents::Entry* CharEquivalents::Find(uint32 key) const {
  const auto found = std::lower_bound(entries_.begin(), entries_.end(), key,
                                      [](const Entry& e, uint32 k) { return e.key < k; });
  return found != entries_.end() && found->key == key ? &*found : nullptr;
}
