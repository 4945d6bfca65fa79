#include "nodelist/Nodediff.h"

#include <charconv>
#include <vector>

#include "app/Errors.h"

namespace {

constexpr char kEndOfFile = '\x1A';

std::string_view Trimmed(std::string_view line) {
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
  return line;
}

bool ReadCommand(std::string_view line, char* command, size_t* count) {
  line = Trimmed(line);
  if (line.size() < 2) return false;
  *command = line[0];
  if (*command != 'A' && *command != 'C' && *command != 'D') return false;
  const auto [end, error] = std::from_chars(line.data() + 1, line.data() + line.size(), *count);
  return error == std::errc() && end == line.data() + line.size();
}

// The five digits after the last ':' of a list's first line, when there are such.
bool StatedCrc(std::string_view header, uint16* crc) {
  const size_t colon = header.rfind(':');
  if (colon == std::string_view::npos) return false;
  std::string_view digits = Trimmed(header.substr(colon + 1));
  while (!digits.empty() && digits.front() == ' ') digits.remove_prefix(1);
  unsigned value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size() || digits.empty() ||
      value > 0xFFFF)
    return false;
  *crc = static_cast<uint16>(value);
  return true;
}

}  // namespace

void SplitListLines(std::string_view text, std::vector<std::string_view>* lines) {
  const size_t eof = text.find(kEndOfFile);
  if (eof != std::string_view::npos) text = text.substr(0, eof);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines->push_back(line);
    start = end + 1;
  }
}

std::string_view FirstLine(std::string_view text) {
  std::string_view line = text.substr(0, text.find('\n'));
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

uint16 NodelistCrc(std::string_view text) {
  uint16 crc = 0;
  for (const char byte : text) {
    crc = static_cast<uint16>(crc ^ (static_cast<uint8>(byte) << 8));
    for (int bit = 0; bit < 8; ++bit)
      crc = static_cast<uint16>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
  }
  return crc;
}

status_t ApplyNodediff(std::string_view oldList, std::string_view diff, std::string* result,
                       std::string* why) {
  std::vector<std::string_view> oldLines, diffLines;
  SplitListLines(oldList, &oldLines);
  SplitListLines(diff, &diffLines);
  if (diffLines.empty() || oldLines.empty() || Trimmed(diffLines[0]) != Trimmed(oldLines[0])) {
    *why = "made from another list";
    return B_MISMATCHED_VALUES;
  }
  std::string out;
  out.reserve(oldList.size() + diff.size());
  size_t oldAt = 0;
  for (size_t at = 1; at < diffLines.size();) {
    char command = 0;
    size_t count = 0;
    if (!ReadCommand(diffLines[at], &command, &count)) {
      *why = "line " + std::to_string(at + 1) + " is no command";
      return B_BAD_DATA;
    }
    ++at;
    if (command == 'A') {
      if (count > diffLines.size() - at) {
        *why = "an addition runs past the end of the diff";
        return B_BAD_DATA;
      }
      for (size_t i = 0; i < count; ++i, ++at) out.append(diffLines[at]).append("\r\n");
    } else {
      if (count > oldLines.size() - oldAt) {
        *why = "a copy or deletion runs past the end of the old list";
        return B_BAD_DATA;
      }
      if (command == 'C') {
        for (size_t i = 0; i < count; ++i) out.append(oldLines[oldAt + i]).append("\r\n");
      }
      oldAt += count;
    }
  }
  uint16 stated = 0;
  const std::string_view header = FirstLine(out);
  const size_t bodyStart = std::min(out.size(), header.size() + 2);
  if (StatedCrc(header, &stated) &&
      NodelistCrc(std::string_view(out).substr(bodyStart)) != stated) {
    *why = "the new list's CRC does not match";
    return B_BAD_DATA;
  }
  *result = std::move(out);
  return B_OK;
}
