// Sniffer rules: the texts that are rules, those that are not, and the <magic> element each
// becomes in the desktop package.

#include "storage/SnifferRule.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct RuleCase {
  const char* name;
  std::string text;
  std::string xml;  // the <magic> element, indented by two blanks
};

TEST(SnifferRuleTest, RulesBecomeMagicElements) {
  const std::vector<RuleCase> cases = {
      {"one string at offset 0", "0.40 (\"\\n\\001\")",
       "  <magic priority=\"40\">\n"
       "    <match type=\"string\" value=\"\\x0a\\x01\" offset=\"0\"/>\n"
       "  </magic>\n"},
      {"a range, a choice, hex and single quotes", "1 [4:8] ('GIF8' | 0x89504e47)",
       "  <magic priority=\"100\">\n"
       "    <match type=\"string\" value=\"GIF8\" offset=\"4:8\"/>\n"
       "    <match type=\"string\" value=\"\\x89PNG\" offset=\"4:8\"/>\n"
       "  </magic>\n"},
      {"two conjuncts nest, a mask", ".5(\"ab\" & 0xff0f)[2]('\\x5c\"<&')",
       "  <magic priority=\"50\">\n"
       "    <match type=\"string\" value=\"ab\" offset=\"0\" mask=\"0xff0f\">\n"
       "      <match type=\"string\" value=\"\\x5c\\x22\\x3c\\x26\" offset=\"2\"/>\n"
       "    </match>\n"
       "  </magic>\n"},
      {"escapes", "0 (\"\\t\\r\\'\\\\\\7x\")",
       "  <magic priority=\"0\">\n"
       "    <match type=\"string\" value=\"\\x09\\x0d\\x27\\x5c\\x07x\" offset=\"0\"/>\n"
       "  </magic>\n"},
  };
  for (const RuleCase& c : cases) {
    SCOPED_TRACE(c.name);
    SnifferRule rule;
    std::string error = "unchanged";
    ASSERT_EQ(SnifferRule::Parse(c.text.c_str(), &rule, &error), B_OK);
    EXPECT_EQ(error, "");
    EXPECT_EQ(rule.MagicXml("  "), c.xml);
  }
}

TEST(SnifferRuleTest, TextsThatAreNoRulesAreRefusedWithAReason) {
  const std::vector<std::string> invalid = {
      "",
      "0.4",
      "(\"a\")",
      "1.5 (\"a\")",
      "0.4.1 (\"a\")",
      "0.4 \"a\"",
      "0.4 (\"a\"",
      "0.4 (\"a\" |)",
      "0.4 (\"\")",
      "0.4 (\"unterminated)",
      "0.4 (\"a\" & 0xffff)",
      "0.4 (0x1)",
      "0.4 (0x)",
      "0.4 [8:4] (\"a\")",
      "0.4 [70000] (\"a\")",
      "0.4 (\"\\q\")",
      "0.4 (\"\\777\")",
      "0.4 (\"\\x4\")",
      "0.4 (\"a\") junk",
      "0.4 (\"" + std::string(257, 'a') + "\")",
      "0.4 (\"a\")(\"a\")(\"a\")(\"a\")(\"a\")",
      "0.4 (\"a\"|\"b\"|\"c\"|\"d\") (\"a\"|\"b\"|\"c\"|\"d\") (\"a\"|\"b\"|\"c\"|\"d\"|\"e\")",
  };
  for (const std::string& text : invalid) {
    SnifferRule rule;
    std::string error;
    EXPECT_EQ(SnifferRule::Parse(text.c_str(), &rule, &error), B_BAD_VALUE) << text;
    EXPECT_FALSE(error.empty()) << text;
    EXPECT_EQ(rule.MagicXml(""), "") << "a refused rule holds nothing: " << text;
  }
  SnifferRule rule;
  EXPECT_EQ(SnifferRule::Parse(nullptr, &rule), B_BAD_VALUE);
}

}  // namespace
