#include "areafix/AreaFixReply.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <unordered_set>

#include "store/BodyLines.h"

namespace {

constexpr size_t kMaxTagBytes = 79;

enum class Section { kNone, kList, kQuery };

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

bool Contains(const std::string& lower, std::string_view what) {
  return lower.find(what) != std::string::npos;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
    text.remove_suffix(1);
  return text;
}

// The robots' words for what became of a line, by the lower-case text that follows the tag (or,
// for "Already connected: TAG", precedes it). Longer phrases come before the shorter ones they
// contain, so "not linked" is not read as "linked".
struct Phrase {
  std::string_view words;
  AreaOutcome outcome;
};
constexpr std::array<Phrase, 29> kPhrases = {{
    {"you are already attached", AreaOutcome::kSubscribed},
    {"you are not attached", AreaOutcome::kUnsubscribed},
    {"you don't have access", AreaOutcome::kRefused},
    {"already attached", AreaOutcome::kSubscribed},
    {"already connected", AreaOutcome::kSubscribed},
    {"already linked", AreaOutcome::kSubscribed},
    {"already subscribed", AreaOutcome::kSubscribed},
    {"not attached", AreaOutcome::kUnsubscribed},
    {"not connected", AreaOutcome::kUnsubscribed},
    {"not linked", AreaOutcome::kUnsubscribed},
    {"not subscribed", AreaOutcome::kUnsubscribed},
    {"unknown area", AreaOutcome::kNotFound},
    {"not found", AreaOutcome::kNotFound},
    {"no such area", AreaOutcome::kNotFound},
    {"no access", AreaOutcome::kRefused},
    {"access denied", AreaOutcome::kRefused},
    {"not allowed", AreaOutcome::kRefused},
    {"refused", AreaOutcome::kRefused},
    {"denied", AreaOutcome::kRefused},
    {"attached", AreaOutcome::kSubscribed},
    {"added", AreaOutcome::kSubscribed},
    {"subscribed", AreaOutcome::kSubscribed},
    {"linked", AreaOutcome::kSubscribed},
    {"connected", AreaOutcome::kSubscribed},
    {"detached", AreaOutcome::kUnsubscribed},
    {"removed", AreaOutcome::kUnsubscribed},
    {"unlinked", AreaOutcome::kUnsubscribed},
    {"unsubscribed", AreaOutcome::kUnsubscribed},
    {"disconnected", AreaOutcome::kUnsubscribed},
}};

// Words of a whole reply that refuse the request.
constexpr std::array<std::string_view, 9> kRefusals = {
    "wrong password",     "invalid password", "incorrect password",
    "password incorrect", "bad password",     "security violation",
    "not configured",     "unknown node",     "password is wrong"};

AreaOutcome PhraseOutcome(const std::string& lower) {
  for (const Phrase& phrase : kPhrases) {
    if (lower.compare(0, phrase.words.size(), phrase.words) == 0) {
      // The phrase must end at a word's end ("added." or "added", not "addedx").
      const size_t end = phrase.words.size();
      if (end == lower.size() || !std::isalnum(static_cast<unsigned char>(lower[end])))
        return phrase.outcome;
    }
  }
  return AreaOutcome::kNone;
}

// A tag as robots list it: a tag with at least one letter, so counts ("1 linked areas") are not
// read as echoes.
bool IsListedTag(std::string_view word) {
  return IsAreaTag(word) && std::any_of(word.begin(), word.end(), [](char c) {
           return std::isalpha(static_cast<unsigned char>(c));
         });
}

std::string_view FirstWord(std::string_view text, std::string_view* rest) {
  const size_t end = text.find_first_of(" \t");
  *rest = end == std::string_view::npos ? std::string_view() : Trim(text.substr(end));
  return text.substr(0, end);
}

// "+TAG   Attached", "FSX_BOT added.", "- FSX_GEN   REMOVED", "Already connected: FSX_GEN".
bool ReadResult(std::string_view line, RequestResult* result) {
  std::string_view body = line;
  if (!body.empty() && (body.front() == '+' || body.front() == '-' || body.front() == '=' ||
                        body.front() == '?' || body.front() == '!'))
    body = Trim(body.substr(1));
  const size_t colon = body.find(':');
  if (colon != std::string_view::npos) {
    const std::string lead = Lower(Trim(body.substr(0, colon)));
    const std::string_view tag = Trim(body.substr(colon + 1));
    for (const Phrase& phrase : kPhrases) {
      if (lead == phrase.words && IsListedTag(tag)) {
        *result = {std::string(tag), phrase.outcome, std::string(Trim(line))};
        return true;
      }
    }
  }
  std::string_view rest;
  const std::string_view tag = FirstWord(body, &rest);
  if (!IsListedTag(tag) || rest.empty()) return false;
  // "Area TAG added" and "TAG: added" read the same.
  std::string lower = Lower(rest);
  if (!lower.empty() && lower.front() == ':') lower = Lower(Trim(rest.substr(1)));
  const AreaOutcome outcome = PhraseOutcome(lower);
  if (outcome == AreaOutcome::kNone) return false;
  std::string clean(tag);
  if (!clean.empty() && clean.back() == ':') clean.pop_back();
  *result = {clean, outcome, std::string(Trim(line))};
  return true;
}

// A row of a list: an optional mark ('*' linked, '&' linked but paused, '%' the point feeds it,
// "[x]" or "[ ]"), the tag, then a description with its dot leaders and a trailing traffic
// column left out.
bool ReadRow(std::string_view line, OfferedArea* area, bool* marked) {
  std::string_view body = line;
  *marked = false;
  bool linked = false;
  if (body.size() >= 3 && body[0] == '[' && body[2] == ']') {
    *marked = true;
    linked = body[1] != ' ';
    body = body.substr(3);
  } else if (!body.empty() && (body.front() == '*' || body.front() == '&' || body.front() == '%' ||
                               body.front() == '+')) {
    *marked = true;
    linked = true;
    body = body.substr(1);
  }
  body = Trim(body);
  std::string_view rest;
  const std::string_view tag = FirstWord(body, &rest);
  if (!IsListedTag(tag)) return false;
  // Prose has lower-case words; tags of lists are written in capitals.
  for (const char c : tag) {
    if (std::islower(static_cast<unsigned char>(c))) return false;
  }
  // Columns stand apart by a tab, two blanks or a dot leader; a capital word of prose by one.
  const std::string_view after = body.substr(tag.size());
  if (!after.empty() && after.front() != '\t' && after.rfind("  ", 0) != 0 &&
      after.rfind(" .", 0) != 0)
    return false;
  while (!rest.empty() &&
         (rest.front() == '.' || rest.front() == ' ' || rest.front() == '-' || rest.front() == ':'))
    rest.remove_prefix(1);
  // crashmail's "KB/week" column: a "?" or a number at the end, set off by two blanks.
  const size_t gap = rest.rfind("  ");
  if (gap != std::string_view::npos) {
    const std::string_view last = Trim(rest.substr(gap));
    if (last == "?" || (!last.empty() && std::all_of(last.begin(), last.end(), [](char c) {
          return std::isdigit(static_cast<unsigned char>(c));
        })))
      rest = Trim(rest.substr(0, gap));
  }
  area->tag = std::string(tag);
  area->description = std::string(rest);
  area->subscribed = linked;
  return true;
}

// A line that opens a list: its kind, from the robots' headings.
Section HeadingOf(const std::string& lower) {
  if (Contains(lower, "list of all connected areas") || Contains(lower, "linked area") ||
      Contains(lower, "connected areas") || Contains(lower, "subscribed areas") ||
      Contains(lower, "areas you are linked") || Contains(lower, "areas linked"))
    return Section::kQuery;
  if (Contains(lower, "list of all available areas") || Contains(lower, "available area") ||
      Contains(lower, "areas available") || Contains(lower, "areas are available") ||
      Contains(lower, "area list"))
    return Section::kList;
  return Section::kNone;
}

AreaFixDialect DialectOf(const std::string& lower) {
  if (Contains(lower, "this is a list of all") || Contains(lower, "a '*' means that you are"))
    return AreaFixDialect::kCrashmail;
  if (Contains(lower, "' = area active for") || Contains(lower, "available area list"))
    return AreaFixDialect::kHpt;
  if (Contains(lower, "the following areas are available to") ||
      Contains(lower, "connected areas\n") || Contains(lower, "sbbsecho"))
    return AreaFixDialect::kSbbsecho;
  if (Contains(lower, "areafix area list") || Contains(lower, "areafix request results") ||
      Contains(lower, "mystic"))
    return AreaFixDialect::kMystic;
  return AreaFixDialect::kUnknown;
}

// A robot's echo of a "%" command of the request ("%LIST   Sending list of all areas"); a
// '%' before a tag is crashmail's mark of an echo the point feeds.
bool IsCommandEcho(std::string_view line) {
  static constexpr std::array<std::string_view, 19> kCommands = {
      "%list",   "%query", "%unlinked", "%help",     "%avail",  "%linked", "%pause",
      "%resume", "%pwd",   "%password", "%compress", "%rescan", "%active", "%passive",
      "%info",   "%from",  "%notify",   "%pktpwd",   "%ticpwd"};
  if (line.empty() || line.front() != '%') return false;
  std::string_view rest;
  const std::string command = Lower(FirstWord(line, &rest));
  return std::find(kCommands.begin(), kCommands.end(), command) != kCommands.end() ||
         command == "%+all" || command == "%-all";
}

// The first row of a tag counts; `seen` holds the tags offered so far, so a list of thousands
// of echoes is not searched once per row.
void AddOffered(const OfferedArea& area, std::unordered_set<std::string>* seen,
                AreaFixReply* reply) {
  if (seen->insert(area.tag).second) reply->offered.push_back(area);
}

}  // namespace

bool IsAreaTag(std::string_view word) {
  if (word.empty() || word.size() > kMaxTagBytes) return false;
  bool alphanumeric = false;
  for (const char c : word) {
    const auto byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte)) {
      alphanumeric = true;
      continue;
    }
    if (std::string_view("._-!$#@/~&").find(c) == std::string_view::npos) return false;
  }
  return alphanumeric;
}

const char* OutcomeText(AreaOutcome outcome) {
  switch (outcome) {
    case AreaOutcome::kSubscribed:
      return "subscribed";
    case AreaOutcome::kUnsubscribed:
      return "unsubscribed";
    case AreaOutcome::kNotFound:
      return "not found";
    case AreaOutcome::kRefused:
      return "refused";
    case AreaOutcome::kNone:
      break;
  }
  return "";
}

AreaFixReply ParseAreaFixReply(std::string_view text) {
  AreaFixReply reply;
  std::vector<std::string_view> lines;
  for (size_t start = 0; start <= text.size();) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  std::string whole;
  for (const std::string_view line : lines) {
    if (!line.empty() && line.front() == '\x01') continue;
    whole += Lower(line);
    whole += '\n';
  }
  reply.dialect = DialectOf(whole);
  Section section = Section::kNone;
  bool anyHeading = false;
  std::vector<OfferedArea> loose;  // rows outside any heading, for the fallback
  std::unordered_set<std::string> seen;
  for (const std::string_view raw : lines) {
    if (!raw.empty() && raw.front() == '\x01') continue;
    const std::string_view line = Trim(raw);
    // The tear line ends what a robot says; the origin and SEEN-BY lines follow it.
    if (IsTearLine(line) || line.rfind("* Origin:", 0) == 0) break;
    if (line.empty() || IsCommandEcho(line)) continue;
    const std::string lower = Lower(line);
    for (const std::string_view refusal : kRefusals) {
      if (Contains(lower, refusal) && !reply.refused) {
        reply.refused = true;
        reply.refusal = std::string(line);
      }
    }
    const Section heading = HeadingOf(lower);
    if (heading != Section::kNone) {
      section = heading;
      anyHeading = true;
      if (heading == Section::kQuery) reply.hasQuery = true;
      if (heading == Section::kList) reply.hasList = true;
      continue;
    }
    RequestResult result;
    if (ReadResult(line, &result)) {
      reply.results.push_back(std::move(result));
      continue;
    }
    OfferedArea area;
    bool marked = false;
    // A row starts at the line's beginning or right after a mark; indented prose does not count.
    if (!ReadRow(line, &area, &marked)) continue;
    if (section == Section::kQuery) {
      area.subscribed = true;
      reply.linked.push_back(area.tag);
      AddOffered(area, &seen, &reply);
    } else if (section == Section::kList) {
      reply.marksLinked = reply.marksLinked || marked;
      AddOffered(area, &seen, &reply);
    } else {
      loose.push_back(area);
      reply.marksLinked = reply.marksLinked || marked;
    }
  }
  // No heading of a known robot: lines that start with an area tag are its list.
  if (!anyHeading && reply.results.empty() && !reply.refused && !loose.empty()) {
    reply.hasList = true;
    for (const OfferedArea& area : loose) AddOffered(area, &seen, &reply);
  }
  // A refused request lists nothing and changes nothing.
  if (reply.refused) {
    reply.hasList = reply.hasQuery = false;
    reply.offered.clear();
    reply.linked.clear();
  }
  return reply;
}
