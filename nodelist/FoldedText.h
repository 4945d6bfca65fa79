#pragma once
// The key a name is found by: the text with every character case-folded (store/CaseFold.h), so
// "jörg" finds "JÖRG" in any locale; bytes that are not UTF-8 stay as they are.

#include <string>
#include <string_view>

std::string FoldedText(std::string_view text);
// Whether `text` begins with `prefix`, both folded already.
bool StartsWith(std::string_view text, std::string_view prefix);
