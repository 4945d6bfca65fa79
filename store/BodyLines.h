#pragma once
// The lines of a stored message text (LF-ended, as the store keeps it) that are not the
// writer's own words: kludges, SEEN-BY and PATH lines, the tear line and the origin.

#include <string_view>

// A kludge (0x01 first), SEEN-BY or PATH line.
bool IsControlLine(std::string_view line);
// "---" alone or followed by a blank.
bool IsTearLine(std::string_view line);
// " * Origin:" and what follows.
bool IsOriginLine(std::string_view line);
