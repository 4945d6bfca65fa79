#pragma once
// Reading what an AreaFix robot answers. Robots of different tossers word their replies in
// their own ways (crashmail, hpt, SBBSecho and Mystic are read by their phrases); whatever the
// dialect, a reply holds one or more of: the list of echoes the node offers ("%LIST"), the list
// of those the point is linked to ("%QUERY"), one result per "+AREA"/"-AREA" line, or the
// refusal of the whole request (a wrong password). Lines of an unknown dialect that start with
// an area tag still count as offered echoes.

#include <string>
#include <string_view>
#include <vector>

enum class AreaFixDialect { kUnknown, kCrashmail, kHpt, kSbbsecho, kMystic };

// What became of one requested line.
enum class AreaOutcome { kNone, kSubscribed, kUnsubscribed, kNotFound, kRefused };

struct OfferedArea {
  std::string tag;
  std::string description;
  bool subscribed = false;  // marked as linked in a list, or named in a query reply
};

struct RequestResult {
  std::string tag;
  AreaOutcome outcome = AreaOutcome::kNone;
  std::string text;  // the robot's own words for it
};

struct AreaFixReply {
  AreaFixDialect dialect = AreaFixDialect::kUnknown;
  bool hasList = false;      // `offered` holds what the node offers
  bool hasQuery = false;     // `linked` holds every echo the point is linked to
  bool marksLinked = false;  // the list marks the linked echoes itself
  std::vector<OfferedArea> offered;
  std::vector<std::string> linked;
  std::vector<RequestResult> results;
  bool refused = false;
  std::string refusal;  // the robot's line that says why

  bool Empty() const { return !hasList && !hasQuery && results.empty() && !refused; }
};

// Reads a reply's text (LF or CR line ends; kludge lines, the tear line and what follows it are
// passed over).
AreaFixReply ParseAreaFixReply(std::string_view text);
// Whether `word` can be an echo's tag: 1 to 79 bytes of letters, digits and the few punctuation
// marks tags use.
bool IsAreaTag(std::string_view word);
const char* OutcomeText(AreaOutcome outcome);  // "subscribed", "not found", ...
