#include "store/BodyLines.h"

namespace {

bool StartsWith(std::string_view line, std::string_view prefix) {
  return line.substr(0, prefix.size()) == prefix;
}

}  // namespace

bool IsControlLine(std::string_view line) {
  return StartsWith(line, "\x01") || StartsWith(line, "SEEN-BY:") || StartsWith(line, "PATH:");
}

bool IsTearLine(std::string_view line) {
  return StartsWith(line, "---") && (line.size() == 3 || line[3] == ' ');
}

bool IsOriginLine(std::string_view line) {
  return StartsWith(line, " * Origin:");
}
