// The equivalents file: its lines, which characters of a set take an equivalent, texts that
// grow on export, and byte limits that cut between whole characters.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/charsets/CharSetFixture.h"

namespace {

const std::string kEllipsis = "\xE2\x80\xA6";
const std::string kEnDash = "\xE2\x80\x93";
const std::string kGuillemet = "\xC2\xAB";  // «
const std::string kTradeMark = "\xE2\x84\xA2";
const std::string kSnowman = "\xE2\x98\x83";  // listed nowhere

struct EquivalentLineCase {
  const char* name;
  std::string file;
  std::string utf8;      // a character
  std::string exported;  // what a set without it writes
  status_t status;
};

TEST_F(CharSetTest, EquivalentLinesGiveTheTextsInTheirQuotes) {
  const std::vector<EquivalentLineCase> cases = {
      {"double quotes", "U+2026 \"...\" HORIZONTAL ELLIPSIS\n", kEllipsis, "...", B_OK},
      {"single quotes around a double quote", "U+00AB '\"'\n", kGuillemet, "\"", B_OK},
      {"an empty text drops the character", "U+00AD \"\"\n", "\xC2\xAD", "", B_OK},
      {"lower-case digits, a tab, CR, no final LF", "U+20ac\t \"EUR\"\r", "\xE2\x82\xAC", "EUR",
       B_OK},
      {"a text of eight bytes", "U+2122 \"(TM)(TM)\"\n", kTradeMark, "(TM)(TM)", B_OK},
      {"beyond 16 bits", "U+1F642 \":-)\"\n", "\xF0\x9F\x99\x82", ":-)", B_OK},
      {"comments and empty lines", "# about\n\nU+2026 \"...\"\n#\n", kEllipsis, "...", B_OK},
      {"the later line wins", "U+2026 \"..\"\nU+2026 \"...\"\n", kEllipsis, "...", B_OK},
      // A malformed line is left out, the lines around it count.
      {"a good line after a bad one", "U+2026\n# x\nU+2013 \"-\"\n", kEnDash, "-", B_ERROR},
      {"no U+", "2026 \"...\"\n", kEllipsis, "?", B_ERROR},
      {"no blank before the text", "U+2026\"...\"\n", kEllipsis, "?", B_ERROR},
      {"no quote", "U+2026 ...\n", kEllipsis, "?", B_ERROR},
      {"no closing quote", "U+2026 \"...\n", kEllipsis, "?", B_ERROR},
      {"a text of nine bytes", "U+2122 \"(TM)(TM)!\"\n", kTradeMark, "?", B_ERROR},
      {"a non-ASCII text", "U+2026 \"\xE2\x80\xA6\"\n", kEllipsis, "?", B_ERROR},
      {"a control character in the text", "U+2026 \"..\t\"\n", kEllipsis, "?", B_ERROR},
      {"beyond Unicode", "U+110000 \"x\"\n", "\xF4\x90\x80\x80", "?", B_ERROR},
      {"seven digits", "U+0002026 \"...\"\n", kEllipsis, "?", B_ERROR},
      {"a blank at the line start", " U+2026 \"...\"\n", kEllipsis, "?", B_ERROR},
  };
  for (const EquivalentLineCase& c : cases) {
    SCOPED_TRACE(c.name);
    CharSet set;
    ASSERT_EQ(set.SetToTable("EMPTY", "", 0), B_OK);
    EXPECT_EQ(set.SetEquivalents(c.file.data(), c.file.size()), c.status);
    EXPECT_EQ(Hex(set.FromUtf8("a" + c.utf8 + "b")), Hex("a" + c.exported + "b"));
  }
  // A surrogate is no character; its bytes are no well-formed UTF-8 either.
  CharEquivalents list;
  const std::string surrogate = "U+D800 \"x\"\n";
  EXPECT_EQ(list.Parse(surrogate.data(), surrogate.size()), B_ERROR);
  EXPECT_EQ(list.Count(), 0u);
}

TEST_F(CharSetTest, ASetKeepsTheCharactersItHasAndTakesEquivalentsForTheOthers) {
  const std::string table = "=AB U+00AB\n=96 U+2013\n";  // « and the en dash
  const std::string file = "U+00AB '\"'\nU+2013 \"-\"\nU+2026 \"...\"\n";
  CharSet set;
  ASSERT_EQ(set.SetToTable("T", table.data(), table.size()), B_OK);
  EXPECT_EQ(Hex(set.FromUtf8(kGuillemet + kEllipsis + kEnDash)), Hex("\xAB?\x96"))
      << "no equivalents before they are given";
  ASSERT_EQ(set.SetEquivalents(file.data(), file.size()), B_OK);
  EXPECT_EQ(set.EquivalentCount(), 1u);
  EXPECT_EQ(Hex(set.FromUtf8(kGuillemet + kEllipsis + kEnDash + kSnowman)), Hex("\xAB...\x96?"));
  // The one-character operation writes one byte, so it has no equivalents.
  const char* in = kEllipsis.data();
  EXPECT_EQ(set.UTFtoAscii2(in, kEllipsis.data() + kEllipsis.size()), '?');
  // Import is unchanged: every code comes back as its character.
  EXPECT_EQ(set.ToUtf8("\xAB\x96"), kGuillemet + kEnDash);
}

TEST_F(CharSetTest, SetToTakesTheEquivalentsFileOfTheTablesDirectory) {
  Table("T", "=E9 U+00E9\n");
  Table(CharEquivalents::kFileName, "U+2026 \"...\"\nU+00E9 \"e\"\nbroken line\n");
  CharSet set;
  EXPECT_EQ(set.SetTo("T"), B_OK) << "a damaged equivalents file is no damaged table";
  EXPECT_EQ(Hex(set.FromUtf8("\xC3\xA9" + kEllipsis)), Hex("\xE9..."));

  // UTF-8 needs none, and a set without a table still writes equivalents.
  CharSet utf8;
  ASSERT_EQ(utf8.SetTo("UTF-8"), B_OK);
  EXPECT_EQ(utf8.FromUtf8(kEllipsis), kEllipsis);
  CharSet missing;
  EXPECT_EQ(missing.SetTo("NO-SUCH-SET"), B_ENTRY_NOT_FOUND);
  EXPECT_EQ(missing.FromUtf8(kEllipsis + "\xC3\xA9"), "...e");

  // The file is no set: it cannot be chosen, nor named by a packet.
  const std::vector<std::string> names = CharSet::InstalledNames();
  EXPECT_EQ(std::count(names.begin(), names.end(), CharEquivalents::kFileName), 0);
  EXPECT_EQ(std::count(names.begin(), names.end(), "T"), 1);
  CharSet named;
  EXPECT_EQ(named.SetTo(CharEquivalents::kFileName), B_ENTRY_NOT_FOUND);

  // Without the file, or with a link in its place, a character the set lacks is a "?".
  ASSERT_TRUE(dir_.Write("elsewhere", "U+2026 \"...\"\n"));
  const std::string file = tables_ + "/" + CharEquivalents::kFileName;
  ASSERT_EQ(unlink(file.c_str()), 0);
  CharSet without;
  ASSERT_EQ(without.SetTo("T"), B_OK);
  EXPECT_EQ(without.FromUtf8(kEllipsis), "?");
  ASSERT_EQ(symlink(dir_.File("elsewhere").c_str(), file.c_str()), 0);
  CharSet linked;
  ASSERT_EQ(linked.SetTo("T"), B_OK);
  EXPECT_EQ(linked.FromUtf8(kEllipsis), "?");
}

TEST_F(CharSetTest, EquivalentsLongerThanTheirCharactersGrowTheText) {
  // "(TM)" is four bytes for three, "..." three for three after a one-byte code: the text
  // outgrows its UTF-8 only through the equivalents, and every one must arrive whole.
  CharSet set;
  const std::string table = "=C0 U+0410\n";
  const std::string file = "U+2122 \"(TM)\"\nU+00BD \"1/2\"\n";
  ASSERT_EQ(set.SetToTable("T", table.data(), table.size()), B_OK);
  ASSERT_EQ(set.SetEquivalents(file.data(), file.size()), B_OK);
  for (const size_t repeats : {size_t{1}, size_t{7}, size_t{100000}}) {
    std::string utf8;
    std::string expected = "prefix";
    for (size_t i = 0; i < repeats; i++) {
      utf8 += kTradeMark + "\xC2\xBD" + "\xD0\x90" + "x";
      expected += "(TM)1/2\xC0x";
    }
    std::string out = "prefix";
    set.AppendFromUtf8(utf8, &out);
    EXPECT_EQ(out.size(), expected.size()) << repeats;
    EXPECT_TRUE(out == expected) << repeats;
  }
}

struct LimitCase {
  const char* name;
  std::string utf8;
  size_t maxBytes;
  std::string written;
};

TEST_F(CharSetTest, AByteLimitCutsBetweenWholeCharactersAndTheirEquivalents) {
  CharSet set;
  const std::string table = "=C0 U+0410\n";
  const std::string file = "U+2026 \"...\"\nU+00AD \"\"\n";
  ASSERT_EQ(set.SetToTable("T", table.data(), table.size()), B_OK);
  ASSERT_EQ(set.SetEquivalents(file.data(), file.size()), B_OK);
  const std::vector<LimitCase> cases = {
      {"fits", "ab" + kEllipsis, 5, "ab..."},
      {"an equivalent that does not fit is left out whole", "ab" + kEllipsis, 4, "ab"},
      {"and so is everything behind it", "ab" + kEllipsis + "c", 4, "ab"},
      {"a code is one byte", "\xD0\x90\xD0\x90\xD0\x90", 2, "\xC0\xC0"},
      {"a question mark is one byte", kSnowman + kSnowman, 1, "?"},
      {"a dropped character costs nothing",
       "a\xC2\xAD"
       "b",
       2, "ab"},
      {"nothing fits", kEllipsis, 0, ""},
      {"shorter than the limit", "a", 35, "a"},
  };
  CharSet utf8;
  ASSERT_EQ(utf8.SetTo("UTF-8"), B_OK);
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string written = set.FromUtf8(c.utf8, c.maxBytes);
    EXPECT_EQ(Hex(written), Hex(c.written));
    EXPECT_LE(written.size(), c.maxBytes);
    // UTF-8 is cut on a character boundary of its own.
    const std::string passed = utf8.FromUtf8(c.utf8, c.maxBytes);
    EXPECT_LE(passed.size(), c.maxBytes);
    EXPECT_EQ(c.utf8.compare(0, passed.size(), passed), 0);
    EXPECT_TRUE(passed.size() == c.utf8.size() ||
                (static_cast<unsigned char>(c.utf8[passed.size()]) & 0xC0) != 0x80);
  }
}

}  // namespace
