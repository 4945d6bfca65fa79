#pragma once
// A parsed query predicate: terms `name == value` (or `=`) joined by `&&`, with optional
// parentheses. Values are quoted with ' or " (a backslash escapes the next character) or
// written bare; a value that reads as a whole decimal number also matches integer attributes.

#include <string>
#include <vector>

#include "app/SupportDefs.h"
#include "storage/IndexStore.h"

class QueryPredicate {
 public:
  struct Term {
    std::string name;
    std::string text;
    bool hasInteger = false;
    int64 integer = 0;
  };

  // B_BAD_VALUE for text that does not parse; the predicate is then empty.
  status_t Parse(const char* text);
  const std::vector<Term>& Terms() const { return terms_; }
  // The values an index row may hold for `term` to match.
  static std::vector<storage_detail::IndexValue> Candidates(const Term& term);
  // Whether an attribute of that type and raw value satisfies `term`.
  static bool Matches(const Term& term, type_code type, const std::string& raw);

 private:
  std::vector<Term> terms_;
};
