#pragma once
// What the catalog's full-text index holds of a message, and how a search the user typed
// becomes a query of it: every word is quoted, so no text the user types is read as query
// syntax, and a phrase is one quoted string.

#include <string>

// The text of a message body as it is searched: without kludge lines (\x01...) and SEEN-BY
// lines, which the reader hides, and at most kMaxIndexedBytes, cut on a character boundary.
constexpr size_t kMaxIndexedBytes = 64 * 1024;
std::string IndexedBody(const char* body);

enum class SearchField { kFrom, kTo, kSubject, kText };

// The FTS5 expression for `text` in `field`: all its words (each whole, in any order), or with
// `phrase` the words one after another. Empty when the text has no word to look for.
std::string MatchExpression(const std::string& text, bool phrase, SearchField field);
