#pragma once
// The part of a message a reply quotes: the writer's own words. Kludge, SEEN-BY and PATH lines
// never, nor the tear and origin lines that end the text; a run of blank lines as one.

#include <string>

// `body` as the store keeps it (LF-ended lines); the result keeps its first line break, so the
// quoting treats the first line as it treats the body's.
std::string QuotedText(const char* body);
