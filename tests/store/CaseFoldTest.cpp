// Names compared without letter case: one Unicode fold for every script, whatever the locale,
// and the UTF-8 decoding under it.

#include "store/CaseFold.h"

#include <gtest/gtest.h>

#include <string>

#include "store/Utf8.h"

namespace {

struct SameCase {
  const char* name;
  const char* a;
  const char* b;
  bool same;
};

class SameTextIgnoringCaseTable : public ::testing::TestWithParam<SameCase> {};

TEST_P(SameTextIgnoringCaseTable, FoldsEveryScriptAlike) {
  const SameCase& c = GetParam();
  EXPECT_EQ(SameTextIgnoringCase(c.a, c.b), c.same);
  EXPECT_EQ(SameTextIgnoringCase(c.b, c.a), c.same);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SameTextIgnoringCaseTable,
    ::testing::Values(SameCase{"Ascii", "Boris Point", "BORIS POINT", true},
                      SameCase{"Cyrillic", "Пётр Поинтов", "ПЁТР ПОИНТОВ", true},
                      SameCase{"GreekFinalSigma", "ΟΔΥΣΣΕΥΣ", "Οδυσσευς", true},
                      SameCase{"LatinOne", "Jörg Müller", "JÖRG MÜLLER", true},
                      SameCase{"KelvinSign", "\u212Aate", "kate", true},
                      SameCase{"Armenian", "Արամ", "արամ", true},
                      SameCase{"Deseret", "\U00010400", "\U00010428", true},
                      SameCase{"CapitalSharpS", "\u1E9E", "ß", true},
                      // Simple folding maps one character to one: ß is not "ss".
                      SameCase{"SharpSIsNotSs", "ß", "ss", false},
                      SameCase{"DifferentLetters", "Anna", "Anne", false},
                      SameCase{"Prefix", "Anna", "Anna Point", false},
                      SameCase{"Empty", "", "", true},
                      // Bytes that are no UTF-8 meet only themselves, never another such byte.
                      SameCase{"SameBrokenBytes", "a\xFF", "A\xFF", true},
                      SameCase{"OtherBrokenBytes", "a\xFF", "a\xFE", false},
                      SameCase{"BrokenAgainstReplacement", "a\xFF", "a\uFFFD", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CaseFold, FoldsToOneCharacterAndLeavesUncasedOnesAlone) {
  EXPECT_EQ(FoldCase(U'A'), U'a');
  EXPECT_EQ(FoldCase(U'a'), U'a');
  EXPECT_EQ(FoldCase(U'Ё'), U'ё');
  EXPECT_EQ(FoldCase(U'ς'), U'σ');
  EXPECT_EQ(FoldCase(U'µ'), U'μ');
  EXPECT_EQ(FoldCase(U'\u13F8'), U'\u13F0');  // Cherokee folds to its capitals
  EXPECT_EQ(FoldCase(U'1'), U'1');
  EXPECT_EQ(FoldCase(U'中'), U'中');
  EXPECT_EQ(FoldCase(U'\u0130'), U'\u0130');  // Turkish dotted I has only a full folding
}

TEST(FoldedText, FoldsEveryCharacterAndKeepsBrokenBytes) {
  const struct {
    std::string text;
    std::string folded;
  } cases[] = {
      {"Boris POINT", "boris point"},
      {"JÖRG", "jörg"},
      {"ПЁТР", "пётр"},
      {"\U00010400x", "\U00010428x"},  // four bytes stay four
      {"\u212A", "k"},                 // three bytes fold to one
      {"A\xFF\xE2\x82Z", "a\xFF\xE2\x82z"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(FoldedText(c.text), c.folded) << c.text;
  EXPECT_TRUE(StartsWithFolded(FoldedText("Jörg Müller"), FoldedText("JÖRG M")));
  EXPECT_TRUE(StartsWithFolded("jörg", ""));
  EXPECT_FALSE(StartsWithFolded(FoldedText("Jörg"), FoldedText("Jörg Müller")));
  EXPECT_FALSE(StartsWithFolded(FoldedText("Müller Jörg"), FoldedText("Jörg")));
}

TEST(Utf8Decode, GivesTheCodePointOrMarksTheBrokenUnit) {
  const struct {
    std::string bytes;
    char32_t code;
    size_t size;
  } cases[] = {
      {"A", U'A', 1},
      {"Ж", U'Ж', 2},
      {"€", U'€', 3},
      {"\U0001F600", U'\U0001F600', 4},
      {"\x80", kUtf8Invalid, 1},
      {"\xE2\x82", kUtf8Invalid, 2},      // cut short: the prefix is one unit
      {"\xED\xA0\x80", kUtf8Invalid, 1},  // a surrogate
      {"\xC0\xAF", kUtf8Invalid, 1},      // an overlong form
  };
  for (const auto& c : cases) {
    size_t size = 0;
    EXPECT_EQ(Utf8Decode(c.bytes.data(), c.bytes.size(), &size), c.code) << c.bytes;
    EXPECT_EQ(size, c.size) << c.bytes;
  }
}

}  // namespace
