#include "storage/SnifferRule.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// The package nests one conjunct's matches inside each match of the one before, so the number
// of innermost matches is the product of the conjuncts' pattern counts.
constexpr size_t kMaxNestedMatches = 64;

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

class Parser {
 public:
  explicit Parser(const char* text) : p_(text) {}

  status_t Rule(SnifferRule* rule) {
    Blanks();
    if (!Priority(&rule->priority)) return Fail("a priority from 0 to 1 comes first");
    size_t nested = 1;
    Blanks();
    while (*p_ != '\0') {
      if (rule->conjuncts.size() == SnifferRule::kMaxConjuncts) return Fail("too many conjuncts");
      SnifferRule::Conjunct conjunct;
      const status_t status = Conjunct(&conjunct);
      if (status != B_OK) return status;
      nested *= conjunct.patterns.size();
      if (nested > kMaxNestedMatches) return Fail("too many patterns");
      rule->conjuncts.push_back(std::move(conjunct));
      Blanks();
    }
    if (rule->conjuncts.empty()) return Fail("a pattern in parentheses follows the priority");
    return B_OK;
  }

  const std::string& Error() const { return error_; }

 private:
  status_t Fail(const char* what) {
    error_ = what;
    return B_BAD_VALUE;
  }

  void Blanks() {
    while (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r') p_++;
  }

  // Read by hand rather than by strtod, whose decimal point is the locale's.
  bool Priority(double* priority) {
    double value = 0;
    int digits = 0;
    while (*p_ >= '0' && *p_ <= '9' && digits < 8) {
      value = value * 10 + (*p_++ - '0');
      digits++;
    }
    if (*p_ == '.') {
      p_++;
      double scale = 0.1;
      while (*p_ >= '0' && *p_ <= '9' && digits < 16) {
        value += (*p_++ - '0') * scale;
        scale /= 10;
        digits++;
      }
    }
    if (digits == 0 || (*p_ >= '0' && *p_ <= '9')) return false;
    *priority = value;
    return value <= 1;
  }

  bool Offset(uint32* offset) {
    Blanks();
    if (*p_ < '0' || *p_ > '9') return false;
    uint32 value = 0;
    while (*p_ >= '0' && *p_ <= '9') {
      value = value * 10 + static_cast<uint32>(*p_ - '0');
      if (value > SnifferRule::kMaxOffset) return false;
      p_++;
    }
    *offset = value;
    return true;
  }

  status_t Conjunct(SnifferRule::Conjunct* conjunct) {
    if (*p_ == '[') {
      p_++;
      if (!Offset(&conjunct->start)) return Fail("a range holds offsets up to 65536");
      conjunct->end = conjunct->start;
      Blanks();
      if (*p_ == ':') {
        p_++;
        if (!Offset(&conjunct->end)) return Fail("a range holds offsets up to 65536");
        Blanks();
      }
      if (*p_ != ']' || conjunct->end < conjunct->start) return Fail("a range is [start:end]");
      p_++;
      Blanks();
    }
    if (*p_ != '(') return Fail("patterns stand in parentheses");
    p_++;
    for (;;) {
      if (conjunct->patterns.size() == SnifferRule::kMaxPatterns) return Fail("too many patterns");
      SnifferRule::Pattern pattern;
      Blanks();
      if (!String(&pattern.bytes)) return Fail("a pattern is a quoted string or 0x and hex digits");
      Blanks();
      if (*p_ == '&') {
        p_++;
        Blanks();
        if (!String(&pattern.mask) || pattern.mask.size() != pattern.bytes.size()) {
          return Fail("a mask has as many bytes as its pattern");
        }
        Blanks();
      }
      conjunct->patterns.push_back(std::move(pattern));
      if (*p_ == '|') {
        p_++;
        continue;
      }
      if (*p_ != ')') return Fail("patterns are parted by | and end with )");
      p_++;
      return B_OK;
    }
  }

  bool String(std::string* bytes) {
    if (p_[0] == '0' && (p_[1] == 'x' || p_[1] == 'X')) {
      p_ += 2;
      while (HexDigit(p_[0]) >= 0 && HexDigit(p_[1]) >= 0) {
        bytes->push_back(static_cast<char>(HexDigit(p_[0]) * 16 + HexDigit(p_[1])));
        p_ += 2;
      }
      return !bytes->empty() && HexDigit(*p_) < 0 && bytes->size() <= SnifferRule::kMaxPatternBytes;
    }
    if (*p_ != '"' && *p_ != '\'') return false;
    const char quote = *p_++;
    while (*p_ != quote) {
      if (*p_ == '\0' || bytes->size() == SnifferRule::kMaxPatternBytes) return false;
      if (*p_ != '\\') {
        bytes->push_back(*p_++);
        continue;
      }
      p_++;
      if (!Escape(bytes)) return false;
    }
    p_++;
    return !bytes->empty();
  }

  // The byte of the escape after a backslash.
  bool Escape(std::string* bytes) {
    const char c = *p_;
    if (c == 'x') {
      if (HexDigit(p_[1]) < 0 || HexDigit(p_[2]) < 0) return false;
      bytes->push_back(static_cast<char>(HexDigit(p_[1]) * 16 + HexDigit(p_[2])));
      p_ += 3;
      return true;
    }
    if (c >= '0' && c <= '7') {
      int value = 0;
      for (int i = 0; i < 3 && *p_ >= '0' && *p_ <= '7'; i++) value = value * 8 + (*p_++ - '0');
      if (value > 0xff) return false;
      bytes->push_back(static_cast<char>(value));
      return true;
    }
    const char* const plain = "\\\"'";
    if (c == 'n' || c == 'r' || c == 't') {
      bytes->push_back(c == 'n' ? '\n' : c == 'r' ? '\r' : '\t');
    } else if (c != '\0' && std::strchr(plain, c) != nullptr) {
      bytes->push_back(c);
    } else {
      return false;
    }
    p_++;
    return true;
  }

  const char* p_;
  std::string error_;
};

// Bytes as a shared-mime-info string value: printable ASCII as it is, the rest (and what XML
// or the value's escapes would read otherwise) as \xHH.
std::string ValueText(const std::string& bytes) {
  std::string text;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7f && std::strchr("\\\"'<>&", c) == nullptr) {
      text.push_back(c);
    } else {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\x%02x", byte);
      text += escape;
    }
  }
  return text;
}

std::string MaskText(const std::string& mask) {
  std::string text = "0x";
  for (const char c : mask) {
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02x", static_cast<unsigned char>(c));
    text += digits;
  }
  return text;
}

// The matches of conjunct `index` and, inside each, those of the conjuncts after it.
void AppendMatches(const SnifferRule& rule, size_t index, const std::string& indent,
                   std::string* xml) {
  const SnifferRule::Conjunct& conjunct = rule.conjuncts[index];
  std::string offset = std::to_string(conjunct.start);
  if (conjunct.end != conjunct.start) offset += ":" + std::to_string(conjunct.end);
  for (const SnifferRule::Pattern& pattern : conjunct.patterns) {
    *xml += indent + "<match type=\"string\" value=\"" + ValueText(pattern.bytes) + "\" offset=\"" +
            offset + "\"";
    if (!pattern.mask.empty()) *xml += " mask=\"" + MaskText(pattern.mask) + "\"";
    if (index + 1 == rule.conjuncts.size()) {
      *xml += "/>\n";
      continue;
    }
    *xml += ">\n";
    AppendMatches(rule, index + 1, indent + "  ", xml);
    *xml += indent + "</match>\n";
  }
}

}  // namespace

status_t SnifferRule::Parse(const char* text, SnifferRule* rule, std::string* error) {
  if (text == nullptr || rule == nullptr) return B_BAD_VALUE;
  *rule = SnifferRule();
  status_t status = B_OK;
  std::string problem;
  if (std::strlen(text) > kMaxTextBytes) {
    status = B_BAD_VALUE;
    problem = "the rule is too long";
  } else {
    Parser parser(text);
    status = parser.Rule(rule);
    problem = parser.Error();
  }
  if (status != B_OK) *rule = SnifferRule();
  if (error != nullptr) *error = problem;
  return status;
}

std::string SnifferRule::MagicXml(const std::string& indent) const {
  if (conjuncts.empty()) return {};
  const long priority = std::lround(this->priority * 100);
  std::string xml = indent + "<magic priority=\"" + std::to_string(priority) + "\">\n";
  AppendMatches(*this, 0, indent + "  ", &xml);
  xml += indent + "</magic>\n";
  return xml;
}
