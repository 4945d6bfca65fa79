#include "storage/QueryPredicate.h"

#include <cctype>
#include <charconv>
#include <cstring>

namespace {

bool IsBareChar(char c) {
  return c != '\0' && !std::isspace(static_cast<unsigned char>(c)) &&
         std::strchr("=!<>&|()'\"", c) == nullptr;
}

class Parser {
 public:
  explicit Parser(const char* text) : p_(text) {}

  bool ParseExpression(std::vector<QueryPredicate::Term>* terms, int depth) {
    if (depth > 32) return false;
    if (!ParseFactor(terms, depth)) return false;
    for (;;) {
      SkipSpace();
      if (p_[0] == '&' && p_[1] == '&') {
        p_ += 2;
        if (!ParseFactor(terms, depth)) return false;
      } else {
        return true;
      }
    }
  }

  bool AtEnd() {
    SkipSpace();
    return *p_ == '\0';
  }

 private:
  void SkipSpace() {
    while (std::isspace(static_cast<unsigned char>(*p_))) p_++;
  }

  bool ParseFactor(std::vector<QueryPredicate::Term>* terms, int depth) {
    SkipSpace();
    if (*p_ == '(') {
      p_++;
      if (!ParseExpression(terms, depth + 1)) return false;
      SkipSpace();
      if (*p_ != ')') return false;
      p_++;
      return true;
    }
    QueryPredicate::Term term;
    bool quoted = false;
    if (!ParseWord(&term.name, &quoted) || term.name.empty()) return false;
    SkipSpace();
    if (p_[0] == '=' && p_[1] == '=') {
      p_ += 2;
    } else if (p_[0] == '=') {
      p_ += 1;
    } else {
      return false;
    }
    SkipSpace();
    if (!ParseWord(&term.text, &quoted)) return false;
    if (!quoted && term.text.empty()) return false;
    int64 value = 0;
    const char* begin = term.text.data();
    const char* end = begin + term.text.size();
    const auto result = std::from_chars(begin, end, value);
    if (!term.text.empty() && result.ec == std::errc() && result.ptr == end) {
      term.hasInteger = true;
      term.integer = value;
    }
    terms->push_back(std::move(term));
    return true;
  }

  bool ParseWord(std::string* out, bool* quoted) {
    out->clear();
    *quoted = false;
    if (*p_ == '\'' || *p_ == '"') {
      const char quote = *p_++;
      *quoted = true;
      while (*p_ != quote) {
        if (*p_ == '\0') return false;
        if (*p_ == '\\') {
          p_++;
          if (*p_ == '\0') return false;
        }
        out->push_back(*p_++);
      }
      p_++;
      return true;
    }
    while (IsBareChar(*p_)) out->push_back(*p_++);
    return true;
  }

  const char* p_;
};

}  // namespace

status_t QueryPredicate::Parse(const char* text) {
  terms_.clear();
  if (text == nullptr) return B_BAD_VALUE;
  Parser parser(text);
  std::vector<Term> terms;
  if (!parser.ParseExpression(&terms, 0) || !parser.AtEnd()) return B_BAD_VALUE;
  terms_ = std::move(terms);
  return B_OK;
}

std::vector<storage_detail::IndexValue> QueryPredicate::Candidates(const Term& term) {
  std::vector<storage_detail::IndexValue> candidates(1);
  candidates[0].bytes = term.text;
  if (term.hasInteger) {
    storage_detail::IndexValue integer;
    integer.isInteger = true;
    integer.integer = term.integer;
    candidates.push_back(integer);
  }
  return candidates;
}

bool QueryPredicate::Matches(const Term& term, type_code type, const std::string& raw) {
  const storage_detail::IndexValue value = storage_detail::ComparableValue(type, raw);
  if (value.isInteger) return term.hasInteger && value.integer == term.integer;
  return value.bytes == term.text;
}
