#include "msgwin/QuotedText.h"

#include <string_view>
#include <vector>

#include "store/BodyLines.h"

std::string QuotedText(const char* body) {
  std::string out;
  if (body == nullptr) return out;
  std::vector<std::string_view> lines;
  for (std::string_view rest(body);;) {
    const size_t end = rest.find('\n');
    lines.push_back(rest.substr(0, end));
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  // The text ends with its last line of words: what follows (the tear line, the origin, the
  // control lines and blank lines) is the trailer, which is never quoted.
  size_t words = lines.size();
  while (words > 0) {
    const std::string_view line = lines[words - 1];
    if (!line.empty() && !IsControlLine(line) && !IsTearLine(line) && !IsOriginLine(line)) break;
    --words;
  }
  // The first line stays as it is (the store's texts begin with a line break); blank lines
  // count only between words, and a run of them as one.
  bool emitted = false;
  bool wordsBefore = false;
  bool blankBefore = false;
  for (size_t i = 0; i < words; ++i) {
    const std::string_view line = lines[i];
    if (IsControlLine(line) || IsOriginLine(line)) continue;
    if (emitted && line.empty()) {
      blankBefore = wordsBefore;
      continue;
    }
    if (emitted) {
      if (blankBefore) out.push_back('\n');
      out.push_back('\n');
    }
    blankBefore = false;
    out.append(line);
    emitted = true;
    wordsBefore = wordsBefore || !line.empty();
  }
  // The last line of words ends as it did.
  if (words < lines.size()) out.push_back('\n');
  return out;
}
