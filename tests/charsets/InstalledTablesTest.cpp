// The tables that ship with the programs: each loads cleanly and converts as its set does,
// and writes the shipped equivalents for exactly the characters it lacks.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "packets/CharSet.h"

#ifndef MOBEK_CHARSET_TABLES_DIR
#error "MOBEK_CHARSET_TABLES_DIR must name the committed tables"
#endif

namespace {

class InstalledTablesTest : public ::testing::Test {
 protected:
  void SetUp() override { CharSet::SetCharSetDirectoryForTesting(MOBEK_CHARSET_TABLES_DIR); }
  void TearDown() override { CharSet::SetCharSetDirectoryForTesting(nullptr); }
};

// Every name of the area window's menu and the sets FidoNet uses most today.
const char* const kShipped[] = {"LATIN-1", "ASCII",    "IBMPC",   "MAC",    "VT100",    "LATIN-2",
                                "LATIN-3", "LATIN-4",  "LATIN-5", "ARABIC", "CYRILLIC", "GREEK",
                                "HEBREW",  "KATAKANA", "CP437",   "CP850",  "CP852",    "CP866",
                                "CP1250",  "CP1251",   "CP1252",  "KOI8-R", "LATIN-9"};

TEST_F(InstalledTablesTest, EverySetLoadsAndEveryCodeComesBack) {
  for (const char* name : kShipped) {
    SCOPED_TRACE(name);
    CharSet set;
    ASSERT_EQ(set.SetTo(name), B_OK);
    EXPECT_EQ(set.Level(), 2);
    // A code imports to its character and that character exports to the same code, unless a
    // lower code of the set has the same character.
    for (int code = 0x80; code <= 0xFF; code++) {
      const std::string byte(1, static_cast<char>(code));
      const std::string utf8 = set.ToUtf8(byte);
      if (utf8.empty()) continue;
      const std::string back = set.FromUtf8(utf8);
      ASSERT_EQ(back.size(), 1u) << code;
      EXPECT_LE(static_cast<uint8>(back[0]), code) << code;
      EXPECT_EQ(set.ToUtf8(back), utf8) << code;
    }
  }
}

struct KnownCase {
  const char* set;
  uint8 code;
  std::string utf8;  // empty: the set has no character for the code
};

TEST_F(InstalledTablesTest, KnownCharactersOfEachSet) {
  const std::vector<KnownCase> cases = {
      {"LATIN-1", 0xE9, "\xC3\xA9"},       // e acute
      {"LATIN-9", 0xA4, "\xE2\x82\xAC"},   // the euro sign replaced the currency sign
      {"LATIN-5", 0xDD, "\xC4\xB0"},       // capital I with dot: Latin-5 is the Turkish set
      {"LATIN-2", 0xB1, "\xC4\x85"},       // a ogonek
      {"IBMPC", 0x82, "\xC3\xA9"},         // e acute in the PC's set
      {"IBMPC", 0xC4, "\xE2\x94\x80"},     // box drawing horizontal
      {"CP437", 0xDB, "\xE2\x96\x88"},     // full block
      {"CP866", 0x80, "\xD0\x90"},         // Cyrillic capital A
      {"CP1251", 0xC0, "\xD0\x90"},        // Cyrillic capital A
      {"KOI8-R", 0xC1, "\xD0\xB0"},        // Cyrillic small a
      {"CP850", 0x9B, "\xC3\xB8"},         // o slash
      {"CP852", 0xA5, "\xC4\x85"},         // a ogonek
      {"CP1250", 0x9A, "\xC5\xA1"},        // s caron
      {"CP1252", 0x80, "\xE2\x82\xAC"},    // euro sign
      {"CP1252", 0x81, ""},                // undefined in CP1252
      {"MAC", 0x8E, "\xC3\xA9"},           // e acute
      {"GREEK", 0xE1, "\xCE\xB1"},         // alpha
      {"HEBREW", 0xE0, "\xD7\x90"},        // alef
      {"ARABIC", 0xC7, "\xD8\xA7"},        // alef
      {"CYRILLIC", 0xB0, "\xD0\x90"},      // Cyrillic capital A
      {"KATAKANA", 0xB1, "\xEF\xBD\xB1"},  // half-width katakana A
      {"KATAKANA", 0xE0, ""},              // beyond the katakana block
      {"ASCII", 0xE9, ""},
      {"VT100", 0xE9, ""},
  };
  for (const KnownCase& c : cases) {
    SCOPED_TRACE(std::string(c.set) + " " + std::to_string(c.code));
    CharSet set;
    ASSERT_EQ(set.SetTo(c.set), B_OK);
    EXPECT_EQ(set.ToUtf8(std::string(1, static_cast<char>(c.code))), c.utf8);
    if (!c.utf8.empty()) {
      EXPECT_EQ(set.FromUtf8(c.utf8), std::string(1, static_cast<char>(c.code)));
    }
  }
}

// Every character the equivalents list: a set that has it writes its code, a set that lacks it
// writes the equivalent, and only a character listed nowhere becomes "?".
TEST_F(InstalledTablesTest, EverySetWritesEquivalentsForExactlyTheCharactersItLacks) {
  std::ifstream in(std::string(MOBEK_CHARSET_TABLES_DIR) + "/" + CharEquivalents::kFileName,
                   std::ios::binary);
  const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  CharEquivalents listed;
  ASSERT_EQ(listed.Parse(file.data(), file.size()), B_OK) << "every shipped line is sound";
  ASSERT_GT(listed.Count(), 300u);
  for (const char* name : kShipped) {
    SCOPED_TRACE(name);
    CharSet set;
    ASSERT_EQ(set.SetTo(name), B_OK);
    std::map<std::string, uint8> has;  // each character of the set and its lowest code
    for (int code = 0xFF; code >= 0x80; code--) {
      const std::string utf8 = set.ToUtf8(std::string(1, static_cast<char>(code)));
      if (!utf8.empty()) has[utf8] = static_cast<uint8>(code);
    }
    size_t lacked = 0;
    for (const CharEquivalents::Entry& entry : listed.Entries()) {
      char bytes[4];
      const std::string utf8(CharEquivalents::KeyBytes(entry.key, bytes));
      const auto found = has.find(utf8);
      const std::string expected = found != has.end()
                                       ? std::string(1, static_cast<char>(found->second))
                                       : std::string(entry.text, entry.length);
      lacked += found == has.end() ? 1 : 0;
      EXPECT_EQ(set.FromUtf8("<" + utf8 + ">"), "<" + expected + ">") << utf8;
    }
    EXPECT_EQ(set.EquivalentCount(), lacked);
    EXPECT_EQ(set.FromUtf8("\xE2\x98\x83"), "?") << "a snowman has no equivalent";
  }
}

struct TypographyCase {
  const char* set;
  std::string written;  // for the characters of kTypography, in their order
};

// What a reply typed with typographic quotes, dashes and an ellipsis becomes in the sets that
// FidoNet uses most.
TEST_F(InstalledTablesTest, TypographyInTheSetsOfTheEchoes) {
  const std::string kTypography =
      "\xC2\xAB\xC2\xBB\xE2\x80\x93\xE2\x80\x94\xE2\x80\x98\xE2\x80\x99\xE2\x80\x9C\xE2\x80\x9D"
      "\xE2\x80\xA6";  // « » – — ‘ ’ “ ” …
  const std::vector<TypographyCase> cases = {
      {"CP866", "\"\"--''\"\"..."},
      {"KOI8-R", "\"\"--''\"\"..."},
      {"ASCII", "\"\"--''\"\"..."},
      {"CP1251", "\xAB\xBB\x96\x97\x91\x92\x93\x94\x85"},
      {"CP1252", "\xAB\xBB\x96\x97\x91\x92\x93\x94\x85"},
      {"LATIN-1", "\xAB\xBB--''\"\"..."},
      {"IBMPC", "\xAE\xAF--''\"\"..."},
  };
  for (const TypographyCase& c : cases) {
    SCOPED_TRACE(c.set);
    CharSet set;
    ASSERT_EQ(set.SetTo(c.set), B_OK);
    EXPECT_EQ(set.FromUtf8(kTypography), c.written);
  }
}

}  // namespace
