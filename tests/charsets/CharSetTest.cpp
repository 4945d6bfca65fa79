// CharSet: table files, loading rules, conversions both ways, levels and set names from outside.

#include "packets/CharSet.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/charsets/CharSetFixture.h"

namespace {

struct LineCase {
  const char* name;
  std::string table;
  uint8 code;
  std::string entry;  // the bytes stored for `code`
};

TEST_F(CharSetTest, TableLinesStoreTheirCharacters) {
  const std::vector<LineCase> cases = {
      {"two-byte value", "=A0 U+00A0\n", 0xA0, "\xC2\xA0"},
      {"three-byte value", "=80 U+20AC\n", 0x80, "\xE2\x82\xAC"},
      {"ASCII value is one byte", "=A4 U+0024\n", 0xA4, "$"},
      {"lower-case hex and no blank", "=e9U+00e9\n", 0xE9, "\xC3\xA9"},
      {"name after the value and CR", "=E9 U+00E9 LATIN SMALL E ACUTE\r\n", 0xE9, "\xC3\xA9"},
      {"only the low 16 bits count", "=E9 U+1000E9\n", 0xE9, "\xC3\xA9"},
      {"last line without LF", "=80 U+0410\n=81 U+0411", 0x81, "\xD0\x91"},
      {"highest 16-bit value", "=FF U+FFFF\n", 0xFF, "\xEF\xBF\xBF"},
      {"boundary 0x7FF is two bytes", "=C0 U+07FF\n", 0xC0, "\xDF\xBF"},
      {"boundary 0x800 is three bytes", "=C1 U+0800\n", 0xC1, "\xE0\xA0\x80"},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    Table("T", c.table);
    CharSet set;
    ASSERT_EQ(set.SetTo("T"), B_OK);
    EXPECT_EQ(Hex(Entry(set, c.code)), Hex(c.entry));
  }
}

TEST_F(CharSetTest, CodesBelow0x80AndAbove0xFFAreNeverInTheTable) {
  Table("T", "=41 U+00E9\n=100 U+00E9\n=1E9 U+00E9\n");
  CharSet set;
  ASSERT_EQ(set.SetTo("T"), B_OK);
  for (int code = 0x80; code <= 0xFF; code++) {
    EXPECT_EQ(Entry(set, static_cast<uint8>(code)), "") << code;
  }
  // 'A' is copied both ways, whatever the table said about 0x41.
  EXPECT_EQ(set.ToUtf8("A"), "A");
  EXPECT_EQ(set.FromUtf8("A"), "A");
}

struct MalformedCase {
  const char* name;
  std::string table;
  int kept;  // how many leading codes 0x80, 0x81, ... keep their entries
};

TEST_F(CharSetTest, AMalformedLineEndsTheLoadAndKeepsTheEntriesBeforeIt) {
  const std::vector<MalformedCase> cases = {
      {"comment as third line", "=80 U+0410\n=81 U+0411\n# comment\n=82 U+0412\n", 2},
      {"empty line", "=80 U+0410\n\n=81 U+0411\n", 1},
      {"no equals sign", "80 U+0410\n", 0},
      {"no U+", "=80 0410\n", 0},
      {"no hex digits", "=ZZ U+0410\n", 0},
      {"value missing", "=80 U+\n", 0},
      {"blank at line start", "=80 U+0410\n =81 U+0411\n", 1},
      {"trailing empty line after the last LF", "=80 U+0410\n\n", 1},
  };
  for (const MalformedCase& c : cases) {
    SCOPED_TRACE(c.name);
    Table("T", c.table);
    CharSet set;
    EXPECT_EQ(set.SetTo("T"), B_ERROR);
    EXPECT_EQ(set.InitCheck(), B_ERROR);
    const char* expected[] = {"\xD0\x90", "\xD0\x91", "\xD0\x92"};
    for (int i = 0; i < 3; i++) {
      EXPECT_EQ(Hex(Entry(set, static_cast<uint8>(0x80 + i))), i < c.kept ? Hex(expected[i]) : "")
          << i;
    }
  }
}

TEST_F(CharSetTest, AnEmptyFileIsAValidEmptyTable) {
  Table("EMPTY", "");
  CharSet set;
  EXPECT_EQ(set.SetTo("EMPTY"), B_OK);
  EXPECT_EQ(set.ToUtf8("a\xE9z"), "az");
  EXPECT_EQ(set.FromUtf8("a\xC3\xA9z"), "a?z");
}

TEST_F(CharSetTest, TheSameNameIsNotReadAgainAndKeepsItsStatus) {
  Table("LATIN-1", "=E9 U+00E9\n");
  CharSet set;
  ASSERT_EQ(set.SetTo("LATIN-1"), B_OK);
  // Had the second call read the file, it would find it gone or broken.
  ASSERT_EQ(unlink((tables_ + "/LATIN-1").c_str()), 0);
  EXPECT_EQ(set.SetTo("LATIN-1"), B_OK);
  EXPECT_EQ(set.ToUtf8("\xE9"), "\xC3\xA9");

  // A failed load is remembered just the same: the file appearing later is not read.
  CharSet missing;
  EXPECT_EQ(missing.SetTo("LATIN-2"), B_ENTRY_NOT_FOUND);
  Table("LATIN-2", "=E9 U+00E9\n");
  EXPECT_EQ(missing.SetTo("LATIN-2"), B_ENTRY_NOT_FOUND);
  EXPECT_STREQ(missing.Name(), "LATIN-2");
  // The comparison is exact: another spelling is another set and is read.
  Table("latin-1", "=E8 U+00E8\n");
  EXPECT_EQ(set.SetTo("latin-1"), B_OK);
  EXPECT_EQ(set.ToUtf8("\xE8\xE9"), "\xC3\xA8");
}

TEST_F(CharSetTest, SwitchingSetsClearsTheOldTable) {
  Table("A", "=80 U+0410\n=81 U+0411\n");
  Table("B", "=81 U+00E9\n");
  CharSet set;
  ASSERT_EQ(set.SetTo("A"), B_OK);
  ASSERT_EQ(set.SetTo("B"), B_OK);
  EXPECT_EQ(Entry(set, 0x80), "");
  EXPECT_EQ(set.FromUtf8("\xD0\x90"), "?");
  EXPECT_EQ(set.ToUtf8("\x81"), "\xC3\xA9");
}

TEST_F(CharSetTest, AMissingTableOrDirectoryDropsOnImportAndWritesQuestionMarksOnExport) {
  CharSet set;
  EXPECT_EQ(set.SetTo("NO-SUCH-SET"), B_ENTRY_NOT_FOUND);
  EXPECT_EQ(set.ToUtf8("caf\xE9 ok"), "caf ok");
  EXPECT_EQ(set.FromUtf8("caf\xC3\xA9 \xE2\x82\xAC ok"), "caf? ? ok");

  CharSet::SetCharSetDirectoryForTesting(dir_.File("gone").c_str());
  CharSet other;
  EXPECT_EQ(other.SetTo("LATIN-1"), B_ENTRY_NOT_FOUND);
}

struct ConversionCase {
  const char* name;
  std::string utf8;
  std::string bytes;
};

TEST_F(CharSetTest, ConversionsBothWays) {
  Table("T", "=E9 U+00E9\n=80 U+20AC\n=A4 U+0024\n=C4 U+0410\n");
  CharSet set;
  ASSERT_EQ(set.SetTo("T"), B_OK);
  const std::vector<ConversionCase> cases = {
      {"two-byte character", "\xC3\xA9", "\xE9"},
      {"three-byte character", "\xE2\x82\xAC", "\x80"},
      {"ASCII copied", "plain text\r\n", "plain text\r\n"},
      {"mixed",
       "a\xC3\xA9"
       "b\xD0\x90"
       "c",
       "a\xE9"
       "b\xC4"
       "c"},
  };
  for (const ConversionCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Hex(set.FromUtf8(c.utf8)), Hex(c.bytes));
    EXPECT_EQ(Hex(set.ToUtf8(c.bytes)), Hex(c.utf8));
  }
  // 0xA4 imports as '$'; a '$' exports as itself, not as 0xA4.
  EXPECT_EQ(set.ToUtf8("\xA4"), "$");
  EXPECT_EQ(set.FromUtf8("$"), "$");
}

struct MissingCase {
  const char* name;
  std::string utf8;
  std::string bytes;
};

TEST_F(CharSetTest, EachCharacterTheSetLacksBecomesOneQuestionMark) {
  Table("T", "=E9 U+00E9\n");
  CharSet set;
  ASSERT_EQ(set.SetTo("T"), B_OK);
  const std::vector<MissingCase> cases = {
      {"euro then A",
       "\xE2\x82\xAC"
       "A",
       "?A"},
      {"two missing in a row", "\xD0\x90\xD0\x91", "??"},
      {"four-byte character",
       "\xF0\x9F\x98\x80"
       "x",
       "?x"},
      {"missing between known", "\xC3\xA9\xE2\x82\xAC\xC3\xA9", "\xE9?\xE9"},
      {"sequence cut off at the end", "ok\xE2\x82", "ok?"},
      {"stray continuation byte",
       "a\x80"
       "b",
       "a?b"},
  };
  for (const MissingCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Hex(set.FromUtf8(c.utf8)), Hex(c.bytes));
  }
}

TEST_F(CharSetTest, TheLowerCodeWinsWhenTwoCodesShareACharacter) {
  Table("T", "=F0 U+00E9\n=A0 U+00E9\n=C0 U+00E9\n");
  CharSet set;
  ASSERT_EQ(set.SetTo("T"), B_OK);
  EXPECT_EQ(Hex(set.FromUtf8("\xC3\xA9")), "A0");
}

TEST_F(CharSetTest, LowLevelOperationsMoveTheirPositions) {
  Table("T", "=E9 U+00E9\n");
  CharSet set;
  ASSERT_EQ(set.SetTo("T"), B_OK);

  char out[4] = {};
  char* p = out;
  EXPECT_EQ(set.asciiToUTF2(0xEA, p), 0);  // no entry: dropped
  EXPECT_EQ(p, out);

  const std::string text = "\xE2\x82\xAC\xC3\xA9";
  const char* in = text.data();
  EXPECT_EQ(set.UTFtoAscii2(in, text.data() + text.size()), '?');
  EXPECT_EQ(in, text.data() + 3);
  EXPECT_EQ(set.UTFtoAscii2(in, text.data() + text.size()), 0xE9);
  EXPECT_EQ(in, text.data() + text.size());

  struct UcCase {
    uint16 value;
    std::string bytes;
  };
  for (const UcCase& c : std::vector<UcCase>{{0x80, "\xC2\x80"},
                                             {0x7FF, "\xDF\xBF"},
                                             {0x800, "\xE0\xA0\x80"},
                                             {0x20AC, "\xE2\x82\xAC"}}) {
    char buffer[4] = {};
    char* q = buffer;
    EXPECT_EQ(CharSet::ucToUTF2(c.value, q), c.bytes.size());
    EXPECT_EQ(Hex(std::string(buffer, q - buffer)), Hex(c.bytes)) << c.value;
  }
}

TEST_F(CharSetTest, EveryTableSetIsLevelTwoAndUtf8IsLevelFour) {
  Table("LATIN-1", "=E9 U+00E9\n");
  Table("CP850", "=82 U+00E9\n");
  Table("latin-1", "");
  Table("CP866", "=80 U+0410\n");
  for (const char* name : {"LATIN-1", "CP850", "latin-1", "CP866", "IBMPC", "NO-SUCH-SET"}) {
    CharSet set;
    set.SetTo(name);
    EXPECT_EQ(set.Level(), 2) << name;
    EXPECT_FALSE(set.IsUtf8()) << name;
  }
  for (const char* name : {"UTF-8", "utf-8", "UTF8"}) {
    CharSet set;
    EXPECT_EQ(set.SetTo(name), B_OK) << name;
    EXPECT_EQ(set.Level(), 4) << name;
    EXPECT_TRUE(set.IsUtf8()) << name;
    EXPECT_STREQ(set.Name(), name);
  }
}

struct Utf8Case {
  const char* name;
  std::string in;
  std::string out;
};

TEST_F(CharSetTest, Utf8PassesThroughAndReplacesInvalidBytes) {
  CharSet set;
  ASSERT_EQ(set.SetTo("UTF-8"), B_OK);
  const std::string replacement = "\xEF\xBF\xBD";
  const std::vector<Utf8Case> cases = {
      {"valid text unchanged",
       "Gr\xC3\xBC\xC3\x9F"
       "e \xE2\x82\xAC \xF0\x9F\x98\x80",
       "Gr\xC3\xBC\xC3\x9F"
       "e \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"one Latin-1 byte among valid text", "caf\xE9 ok", "caf" + replacement + " ok"},
      {"cut-off sequence at the end", "ab\xE2\x82", "ab" + replacement},
  };
  for (const Utf8Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string imported = set.ToUtf8(c.in);
    EXPECT_EQ(Hex(imported), Hex(c.out));
    EXPECT_EQ(Hex(set.FromUtf8(c.in)), Hex(c.out));
  }
  // Damage is replaced, never a reason to drop the rest.
  const std::string mixed = "line one\r\xFF\xFE line two \xC3\xA9\r";
  const std::string result = set.ToUtf8(mixed);
  EXPECT_NE(result.find("line one"), std::string::npos);
  EXPECT_NE(result.find("line two \xC3\xA9\r"), std::string::npos);
  EXPECT_EQ(result.find('\xFF'), std::string::npos);
}

TEST_F(CharSetTest, CutsCountCharactersOfTheSet) {
  Table("T", "=E9 U+00E9\n");
  CharSet table;
  ASSERT_EQ(table.SetTo("T"), B_OK);
  CharSet utf8;
  ASSERT_EQ(utf8.SetTo("UTF-8"), B_OK);
  const std::string cyrillic = "\xD0\x90\xD0\x91\xD0\x92";  // three characters, six bytes
  EXPECT_EQ(table.PrefixBytes("abcdef", 4), 4u);
  EXPECT_EQ(table.PrefixBytes("ab", 4), 2u);
  EXPECT_EQ(utf8.PrefixBytes(cyrillic, 2), 4u);
  EXPECT_EQ(utf8.PrefixBytes(cyrillic, 3), 6u);
  EXPECT_EQ(utf8.PrefixBytes("a\xE2\x82\xAC", 2), 4u);
}

TEST_F(CharSetTest, SetNamesFromOutsideNeverLeaveTheTablesDirectory) {
  // A table beside the directory, one below it, and a link inside that points out of it: none
  // may be reached through a set name.
  ASSERT_TRUE(dir_.Write("OUTSIDE", "=E9 U+00E9\n"));
  ASSERT_EQ(mkdir((tables_ + "/sub").c_str(), 0755), 0);
  Table("sub/INNER", "=E9 U+00E9\n");
  ASSERT_EQ(symlink(dir_.File("OUTSIDE").c_str(), (tables_ + "/LINKED").c_str()), 0);
  ASSERT_EQ(mkfifo((tables_ + "/FIFO").c_str(), 0644), 0);
  const std::string absolute = dir_.File("OUTSIDE");
  for (const char* name : {"../OUTSIDE", "..", ".", "", "sub/INNER", "sub", absolute.c_str(),
                           "LINKED", "FIFO", "./../OUTSIDE", "LATIN-1\n", "..\\OUTSIDE"}) {
    CharSet set;
    EXPECT_NE(set.SetTo(name), B_OK) << '"' << name << '"';
    EXPECT_EQ(set.ToUtf8("\xE9"), "") << '"' << name << '"';
  }
  EXPECT_FALSE(CharSet::IsPlainTableName("a/b"));
  EXPECT_FALSE(CharSet::IsPlainTableName(nullptr));
  EXPECT_TRUE(CharSet::IsPlainTableName("KOI8-R"));
  EXPECT_TRUE(CharSet::IsPlainTableName("..LATIN"));
}

TEST_F(CharSetTest, LargeTextsConvertLikeSmallOnes) {
  // Above a megabyte the import counts its size first; the result must not differ.
  Table("T", "=E9 U+00E9\n=80 U+20AC\n");
  CharSet set;
  ASSERT_EQ(set.SetTo("T"), B_OK);
  const std::string unit = "a\xE9\x80\xEA";  // 0xEA has no character and is dropped
  const std::string expected = "a\xC3\xA9\xE2\x82\xAC";
  for (const size_t repeats : {size_t{1000}, size_t{400000}}) {
    std::string text;
    std::string utf8;
    for (size_t i = 0; i < repeats; i++) {
      text += unit;
      utf8 += expected;
    }
    std::string out = "prefix";
    set.AppendToUtf8(text, &out);
    EXPECT_EQ(out.size(), 6 + utf8.size()) << repeats;
    EXPECT_TRUE(out == "prefix" + utf8) << repeats;
    std::string back;
    for (size_t i = 0; i < repeats; i++) back += "a\xE9\x80";
    EXPECT_TRUE(set.FromUtf8(utf8) == back) << repeats;
  }
}

TEST_F(CharSetTest, TheInstalledDirectoryLiesBesideTheProgram) {
  CharSet::SetCharSetDirectoryForTesting(nullptr);
  char exe[4096];
  const ssize_t length = readlink("/proc/self/exe", exe, sizeof exe - 1);
  ASSERT_GT(length, 0);
  exe[length] = '\0';
  const std::string program(exe);
  EXPECT_EQ(CharSet::CharSetDirectory(), program.substr(0, program.rfind('/')) + "/CharSets");
  // The override wins until it is cleared.
  CharSet::SetCharSetDirectoryForTesting(tables_.c_str());
  EXPECT_EQ(CharSet::CharSetDirectory(), tables_);
}

TEST_F(CharSetTest, TableTextLoadsWithoutAFile) {
  CharSet set;
  const std::string text = "=80 U+20AC\n=E9 U+00E9\n";
  EXPECT_EQ(set.SetToTable("MEM", text.data(), text.size()), B_OK);
  EXPECT_EQ(set.FromUtf8("\xE2\x82\xAC\xC3\xA9"), "\x80\xE9");
  EXPECT_EQ(set.SetToTable("MEM", "=80", 3), B_ERROR);
}

}  // namespace
