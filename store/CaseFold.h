#pragma once
// Letter case for comparing names: one Unicode case fold (simple folding, each character to one
// character, the same whatever the locale), so "ПЁТР" meets "пётр" and "ΟΔΥΣΣΕΥΣ" meets
// "Οδυσσευς".

#include <string>
#include <string_view>

// The character `c` folds to (itself when it has no other case).
char32_t FoldCase(char32_t c);

// Whether two UTF-8 texts are the same when letter case is not counted. Bytes that are not
// UTF-8 count as they are: only the same bytes meet.
bool SameTextIgnoringCase(const char* a, const char* b);

// The order of two UTF-8 texts by their folded characters: negative, zero or positive.
int CompareIgnoringCase(std::string_view a, std::string_view b);

// The key a text is found by as it is typed: every character folded, so "jörg" finds "JÖRG" in
// any locale; bytes that are not UTF-8 stay as they are.
std::string FoldedText(std::string_view text);
// Whether `text` begins with `prefix`, both folded already.
bool StartsWithFolded(std::string_view text, std::string_view prefix);
