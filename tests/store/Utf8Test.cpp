#include "store/Utf8.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Repeats a text `count` times.
std::string Times(const std::string& text, int count) {
  std::string result;
  for (int i = 0; i < count; ++i) result += text;
  return result;
}

struct CountCase {
  const char* name;
  std::string text;
  size_t chars;
};

class Utf8Count : public ::testing::TestWithParam<CountCase> {};

TEST_P(Utf8Count, CountsCharactersNotBytes) {
  const CountCase& c = GetParam();
  EXPECT_EQ(Utf8CharCount(c.text.data(), c.text.size()), c.chars);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Utf8Count,
    ::testing::Values(CountCase{"ascii", "Hello", 5}, CountCase{"cyrillic", "Привет", 6},
                      CountCase{"three_byte", "\xE2\x82\xAC\xE2\x82\xAC", 2},
                      CountCase{"four_byte", "\xF0\x9F\x98\x80x", 2},
                      // Each broken unit counts once, as a replacement character would.
                      CountCase{"lone_continuation",
                                "a\x80"
                                "b",
                                3},
                      CountCase{"truncated_sequence", "a\xD0", 2},
                      CountCase{"overlong", "\xC0\xAF", 2},
                      CountCase{"surrogate", "\xED\xA0\x80", 3}),
    [](const auto& info) { return std::string(info.param.name); });

struct CutCase {
  const char* name;
  std::string text;
  size_t maxChars;
  std::string expected;
};

class Utf8Cut : public ::testing::TestWithParam<CutCase> {};

TEST_P(Utf8Cut, CopyKeepsWholeCharacters) {
  const CutCase& c = GetParam();
  char field[32];
  std::memset(field, 'X', sizeof field);
  CopyTextField(field, sizeof field, c.text.c_str(), c.maxChars);
  EXPECT_EQ(std::string(field), c.expected);
  EXPECT_TRUE(IsValidUtf8(field, std::strlen(field)) || !IsValidUtf8(c.text.data(), c.text.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Table, Utf8Cut,
    ::testing::Values(CutCase{"fits", "abc", 5, "abc"}, CutCase{"ascii_cut", "abcdef", 4, "abcd"},
                      CutCase{"cyrillic_cut", "ЖЖЖЖЖ", 3, "ЖЖЖ"},
                      CutCase{"mixed_cut", "aЖ€😀b", 4, "aЖ€😀"}, CutCase{"zero", "abc", 0, ""},
                      // The field itself is the last limit: 31 bytes leave room for 15 two-byte
                      // characters, never half of the sixteenth.
                      CutCase{"field_bytes", Times("Ж", 20), 20, Times("Ж", 15)}),
    [](const auto& info) { return std::string(info.param.name); });

class Utf8OutsideCopy : public ::testing::TestWithParam<CutCase> {};

// Bytes from outside land in a field as UTF-8: broken units are replaced before the cut, so the
// limit counts the replacement characters and the field never holds half of one.
TEST_P(Utf8OutsideCopy, FieldHoldsValidUtf8) {
  const CutCase& c = GetParam();
  char field[16];
  std::memset(field, 'X', sizeof field);
  CopyUtf8Field(field, sizeof field, c.text.data(), c.text.size(), c.maxChars);
  EXPECT_EQ(std::string(field), c.expected);
  EXPECT_TRUE(IsValidUtf8(field, std::strlen(field)));
}

INSTANTIATE_TEST_SUITE_P(
    Table, Utf8OutsideCopy,
    ::testing::Values(CutCase{"valid", "Привет", 10, "Привет"},
                      CutCase{"valid_cut", "Привет", 2, "Пр"},
                      CutCase{"latin1_byte", "Gr\xFC\xDF", 10, "Gr\uFFFD\uFFFD"},
                      CutCase{"cut_counts_replacements", "\xFFz\xFE", 2, "\uFFFDz"},
                      CutCase{"stops_at_nul", std::string("a\xFF\0b", 4), 10, "a\uFFFD"},
                      // 15 bytes of room: five replacement characters, never a sixth in part.
                      CutCase{"field_bytes", Times("\x80", 8), 8, Times("\uFFFD", 5)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Utf8, CopyStopsAtEmbeddedNul) {
  const char stored[] = {'a', 'b', '\0', 'c', 'd'};
  char field[8];
  CopyTextField(field, sizeof field, stored, sizeof stored, 10);
  EXPECT_STREQ(field, "ab");
}

TEST(Utf8, PrefixHonoursByteAndCharacterLimits) {
  const std::string text = "ЖЖЖ";  // 6 bytes
  EXPECT_EQ(Utf8PrefixBytes(text.data(), text.size(), 2, 100), 4u);
  EXPECT_EQ(Utf8PrefixBytes(text.data(), text.size(), 10, 5), 4u);
  EXPECT_EQ(Utf8PrefixBytes(text.data(), text.size(), 10, 1), 0u);
}

TEST(Utf8, SanitizeReplacesEachBrokenUnit) {
  const std::string broken =
      "a\xFF"
      "b\xD0";
  EXPECT_FALSE(IsValidUtf8(broken.data(), broken.size()));
  const std::string clean = SanitizeUtf8(broken.data(), broken.size());
  EXPECT_EQ(clean,
            "a\xEF\xBF\xBD"
            "b\xEF\xBF\xBD");
  EXPECT_TRUE(IsValidUtf8(clean.data(), clean.size()));
  const std::string good = "Привет";
  EXPECT_EQ(SanitizeUtf8(good.data(), good.size()), good);
}

TEST(Utf8, EncodeWritesEachLengthUpToItsLastCodePoint) {
  const struct {
    char32_t code;
    std::string bytes;
  } cases[] = {
      {U'\0', std::string(1, '\0')},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {U'€', "€"},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
  };
  for (const auto& c : cases) {
    char out[kUtf8MaxBytes];
    const size_t written = Utf8Encode(c.code, out);
    EXPECT_EQ(std::string(out, written), c.bytes) << static_cast<uint32_t>(c.code);
    size_t read = 0;
    EXPECT_EQ(Utf8Decode(out, written, &read), c.code);
    EXPECT_EQ(read, written);
  }
}

}  // namespace
