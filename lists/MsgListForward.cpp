#include "lists/MsgListForward.h"

#include <string_view>

namespace {

bool StartsWith(std::string_view line, std::string_view prefix) {
  return line.substr(0, prefix.size()) == prefix;
}

bool IsControlLine(std::string_view line) {
  return StartsWith(line, "\x01") || StartsWith(line, "SEEN-BY:") || StartsWith(line, "PATH:");
}

// A tear line is "---" alone or followed by a blank.
bool IsTearLine(std::string_view line) {
  return StartsWith(line, "---") && (line.size() == 3 || line[3] == ' ');
}

}  // namespace

std::string ForwardedBody(const char* body) {
  std::string out;
  if (body == nullptr) return out;
  std::string_view rest(body);
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    const bool ended = end != std::string_view::npos;
    std::string_view line = rest.substr(0, ended ? end : rest.size());
    rest.remove_prefix(ended ? end + 1 : rest.size());
    if (IsControlLine(line)) continue;
    if (IsTearLine(line)) {
      out.append("-+-");
      out.append(line.substr(3));
    } else if (StartsWith(line, " * Origin:")) {
      out.append(" + Origin:");
      out.append(line.substr(10));
    } else {
      out.append(line);
    }
    if (ended) out.push_back('\n');
  }
  return out;
}
