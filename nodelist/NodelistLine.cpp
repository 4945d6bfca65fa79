#include "nodelist/NodelistLine.h"

#include <array>
#include <charconv>
#include <vector>

namespace {

// Fields 1 to 7 are required (keyword, number, name, place, sysop, phone, speed).
constexpr size_t kRequiredFields = 7;
constexpr char kEndOfFile = '\x1A';

struct Keyword {
  std::string_view name;
  NodeKind kind;
};
constexpr std::array<Keyword, 9> kKeywords = {{{"", NodeKind::kNode},
                                               {"Zone", NodeKind::kZone},
                                               {"Region", NodeKind::kRegion},
                                               {"Host", NodeKind::kHost},
                                               {"Hub", NodeKind::kHub},
                                               {"Pvt", NodeKind::kPvt},
                                               {"Hold", NodeKind::kHold},
                                               {"Down", NodeKind::kDown},
                                               {"Point", NodeKind::kPoint}}};

bool SameIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

bool ParseNumber(std::string_view text, int16* value) {
  int number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size() || number < 0 || number > 32767)
    return false;
  *value = static_cast<int16>(number);
  return true;
}

// "2:500/17", as a "Boss" line names its node.
bool ParseBoss(std::string_view text, FidoAddr* address) {
  const size_t colon = text.find(':');
  const size_t slash = text.find('/');
  if (colon == std::string_view::npos || slash == std::string_view::npos || slash < colon)
    return false;
  FidoAddr boss;
  if (!ParseNumber(text.substr(0, colon), &boss.zone) ||
      !ParseNumber(text.substr(colon + 1, slash - colon - 1), &boss.net) ||
      !ParseNumber(text.substr(slash + 1), &boss.node))
    return false;
  *address = boss;
  return true;
}

std::string Spaced(std::string_view field) {
  std::string text(field);
  for (char& c : text) {
    if (c == '_') c = ' ';
  }
  return text;
}

std::vector<std::string_view> Split(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  for (size_t comma; (comma = line.find(',', start)) != std::string_view::npos; start = comma + 1)
    fields.push_back(line.substr(start, comma - start));
  fields.push_back(line.substr(start));
  return fields;
}

}  // namespace

LineKind ReadNodelistLine(std::string_view line, NodelistCursor* cursor, NodeEntry* entry,
                          std::string* why) {
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t' ||
                           line.back() == kEndOfFile))
    line.remove_suffix(1);
  if (line.empty() || line.front() == ';' || line.front() == kEndOfFile) return LineKind::kIgnored;
  const std::vector<std::string_view> fields = Split(line);
  if (fields.size() >= 2 && SameIgnoringAsciiCase(fields[0], "Boss")) {
    // The node whose points follow in a point list.
    FidoAddr boss;
    if (!ParseBoss(fields[1], &boss)) {
      *why = "a Boss line without a zone:net/node address";
      return LineKind::kDamaged;
    }
    cursor->zone = boss.zone;
    cursor->net = boss.net;
    cursor->lastNode = boss;
    cursor->haveNode = true;
    cursor->underBoss = true;
    return LineKind::kIgnored;
  }
  if (fields.size() < kRequiredFields) {
    *why = "fewer than seven fields";
    return LineKind::kDamaged;
  }
  const Keyword* keyword = nullptr;
  for (const Keyword& known : kKeywords) {
    if (SameIgnoringAsciiCase(fields[0], known.name)) keyword = &known;
  }
  if (keyword == nullptr) {
    *why = "an unknown keyword";
    return LineKind::kDamaged;
  }
  int16 number = 0;
  if (!ParseNumber(fields[1], &number)) {
    *why = "no number in the second field";
    return LineKind::kDamaged;
  }
  NodeKind kind = keyword->kind;
  const bool opensNet =
      kind == NodeKind::kZone || kind == NodeKind::kRegion || kind == NodeKind::kHost;
  if (opensNet) cursor->underBoss = false;
  const bool point = kind == NodeKind::kPoint || (cursor->underBoss && kind != NodeKind::kHub);
  FidoAddr address;
  switch (point ? NodeKind::kPoint : kind) {
    case NodeKind::kZone:
      cursor->zone = number;
      cursor->net = number;
      address = FidoAddr{number, number, 0, 0};
      break;
    case NodeKind::kRegion:
    case NodeKind::kHost:
      if (cursor->zone == 0) {
        *why = "a net before any zone";
        return LineKind::kDamaged;
      }
      cursor->net = number;
      address = FidoAddr{cursor->zone, number, 0, 0};
      break;
    case NodeKind::kPoint:
      if (!cursor->haveNode || number == 0) {
        *why = number == 0 ? "point number 0" : "a point before any node";
        return LineKind::kDamaged;
      }
      address = cursor->lastNode;
      address.point = number;
      break;
    default:
      if (cursor->zone == 0) {
        *why = "a node before any zone";
        return LineKind::kDamaged;
      }
      address = FidoAddr{cursor->zone, cursor->net, number, 0};
      break;
  }
  if (!point) {
    cursor->lastNode = address;
    cursor->haveNode = true;
  }
  entry->address = address;
  entry->kind = point ? NodeKind::kPoint : kind;
  entry->system = Spaced(fields[2]);
  entry->place = Spaced(fields[3]);
  entry->sysop = Spaced(fields[4]);
  return LineKind::kEntry;
}
