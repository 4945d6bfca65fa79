// Message text: the lines written for each kind of message, and the kludges read back.

#include "packets/MessageText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "packets/CharSet.h"
#include "tests/charsets/TempDir.h"
#include "tests/packetformat/PacketFixture.h"

namespace {

// Splits at CR, keeping empty lines, for comparing line lists.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); i++) {
    if (text[i] == '\r') {
      lines.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

class OutgoingTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.Ok());
    ASSERT_TRUE(dir_.Write("LATIN-1", "=E9 U+00E9\n"));
    CharSet::SetCharSetDirectoryForTesting(dir_.Path().c_str());
    ASSERT_EQ(latin1_.SetTo("LATIN-1"), B_OK);
  }
  void TearDown() override { CharSet::SetCharSetDirectoryForTesting(nullptr); }

  OutgoingText Base() const {
    OutgoingText m;
    m.areaName = "FIDO.TEST";
    m.fromAddr = Addr(2, 500, 17, 3);
    m.toAddr = Addr(2, 500, 17, 1);
    m.msgId = "2:500\\17.3 0001";
    m.body = "First line\nSecond caf\xC3\xA9\n";
    m.origin = "My point";
    m.yourAddr = Addr(2, 500, 17, 3);
    return m;
  }

  std::vector<std::string> Write(const OutgoingText& m) const {
    std::string out;
    AppendOutgoingText(m, latin1_, &out);
    return Lines(out);
  }

  TempDir dir_;
  CharSet latin1_;
};

struct KindCase {
  const char* name;
  bool netmail;
  bool gateway;
  const char* reply;
  const char* charSet;
  std::vector<std::string> lines;
};

TEST_F(OutgoingTextTest, LinesInTheirOrderForEachKind) {
  // The program's own version, set in the project, and the system it runs on.
  const std::string tear = "--- Mobek " MOBEK_PROJECT_VERSION " (Linux)";
  const std::vector<KindCase> cases = {
      {"netmail between points",
       true,
       false,
       "",
       "",
       {"\x01TOPT 1",
        "\x01"
        "FMPT 3",
        "\x01INTL 2:500/17 2:500/17", "\x01MSGID: 2:500/17.3 0001", "First line", "Second caf\xE9",
        "", tear}},
      {"echomail",
       false,
       false,
       "2:500\\1.0 abcd",
       "LATIN-1",
       {"AREA:FIDO.TEST", "\x01MSGID: 2:500/17.3 0001", "\x01REPLY: 2:500/1.0 abcd",
        "\x01"
        "CHRS: LATIN-1 2",
        "First line", "Second caf\xE9", "", tear, " * Origin: My point (2:500/17.3)",
        "SEEN-BY: 500/17", "\x01PATH: 500/17"}},
      {"echomail through a gateway ends with the tear line",
       false,
       true,
       "",
       "",
       {"AREA:FIDO.TEST", "\x01MSGID: 2:500/17.3 0001", "First line", "Second caf\xE9", "", tear}},
      {"gateway netmail names the recipient first",
       true,
       true,
       "",
       "LATIN-1",
       {"\x01TOPT 1",
        "\x01"
        "FMPT 3",
        "\x01INTL 2:500/17 2:500/17", "\x01MSGID: 2:500/17.3 0001",
        "\x01"
        "CHRS: LATIN-1 2",
        "To: someone@example.org", "First line", "Second caf\xE9", "", tear}},
  };
  for (const KindCase& c : cases) {
    SCOPED_TRACE(c.name);
    OutgoingText m = Base();
    m.netmail = c.netmail;
    m.gateway = c.gateway;
    m.reply = c.reply;
    m.charSetName = c.charSet;
    m.toName = "someone@example.org";
    EXPECT_EQ(Write(m), c.lines);
  }
}

TEST_F(OutgoingTextTest, PointKludgesOnlyForPoints) {
  OutgoingText m = Base();
  m.netmail = true;
  m.fromAddr = Addr(2, 500, 17, 0);
  m.toAddr = Addr(1, 100, 5, 0);
  const std::vector<std::string> lines = Write(m);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "\x01INTL 1:100/5 2:500/17");
  EXPECT_EQ(lines[1], "\x01MSGID: 2:500/17.3 0001");
}

TEST_F(OutgoingTextTest, Utf8AreasCarryLevelFourAndUnconvertedText) {
  CharSet utf8;
  ASSERT_EQ(utf8.SetTo("UTF-8"), B_OK);
  OutgoingText m = Base();
  m.charSetName = "UTF-8";
  m.body = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xE2\x82\xAC\n";
  std::string out;
  AppendOutgoingText(m, utf8, &out);
  const std::vector<std::string> lines = Lines(out);
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[2],
            "\x01"
            "CHRS: UTF-8 4");
  EXPECT_EQ(lines[3], "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xE2\x82\xAC");
}

TEST_F(OutgoingTextTest, MissingCharactersBecomeQuestionMarksAndTheRestStays) {
  OutgoingText m = Base();
  m.body = "Price 5\xE2\x82\xAC, caf\xC3\xA9 ok";
  const std::vector<std::string> lines = Write(m);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[2], "Price 5?, caf\xE9 ok");
}

TEST_F(OutgoingTextTest, LineBreaksInOneLineValuesCannotAddLines) {
  // Values that come from outside must not smuggle kludge lines into the packet.
  OutgoingText m = Base();
  m.msgId =
      "2:500/17.3 1\r\x01"
      "FMPT 9";
  m.origin = "Point\rSEEN-BY: 1/1";
  m.areaName = "AREA\rX";
  const std::vector<std::string> lines = Write(m);
  for (const std::string& line : lines) {
    EXPECT_EQ(line.find("\x01"
                        "FMPT"),
              std::string::npos)
        << line;
    EXPECT_NE(line, "SEEN-BY: 1/1");
    EXPECT_NE(line, "X");
  }
  EXPECT_EQ(lines[0], "AREA:AREA X");
}

TEST(AreaLineTest, TheAreaLineIsReadAndSkipped) {
  struct Case {
    std::string text;
    bool found;
    std::string area;
    std::string rest;
  };
  for (const Case& c : std::vector<Case>{
           {"AREA:FIDO.TEST\rHello\r", true, "FIDO.TEST", "Hello\r"},
           {"AREA:NOCR", true, "NOCR", ""},
           {"AREA", true, "", ""},
           {"AREA:" + std::string(100, 'A') + "\rText", true, std::string(78, 'A'), "Text"},
           {"area:lower\rText", false, "", "area:lower\rText"},
           {"Hello\r", false, "", "Hello\r"},
       }) {
    std::string_view area;
    std::string_view rest;
    EXPECT_EQ(ReadAreaLine(c.text, &area, &rest), c.found) << c.text;
    EXPECT_EQ(area, c.area) << c.text;
    EXPECT_EQ(rest, c.rest) << c.text;
  }
}

TEST(KludgeScannerTest, KludgesAreFoundAnywhereWithTheirValues) {
  const std::string text = std::string("\x01MSGID: 2:500/17.3 12345678\rHello \x01") +
                           "CHRS IBMPC 2\rBody\r\x01NOVALUE\rmore\x01"
                           "FLAGS:  DIR\r" +
                           "\x01TRAILING: last";
  KludgeScanner scanner(text);
  std::vector<std::pair<std::string, std::string>> found;
  Kludge k;
  while (scanner.Next(&k)) found.emplace_back(k.name, k.value);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"MSGID", "2:500/17.3 12345678"},
      {"CHRS", "IBMPC 2"},
      {"NOVALUE", ""},
      {"FLAGS", " DIR"},  // one blank behind the colon is skipped, not two
      {"TRAILING", "last"},
  };
  EXPECT_EQ(found, expected);
}

TEST(KludgeScannerTest, NamesAndValuesAreCut) {
  const std::string text = "\x01" + std::string(50, 'N') + ": " + std::string(200, 'v') + "\r";
  KludgeScanner scanner(text);
  Kludge k;
  ASSERT_TRUE(scanner.Next(&k));
  EXPECT_EQ(k.name, std::string(kKludgeNameMax, 'N'));
  EXPECT_EQ(k.value, std::string(kKludgeValueMax, 'v'));
  EXPECT_FALSE(scanner.Next(&k));

  // A lone 0x01 at the very end is a kludge with an empty name.
  const std::string loneText = "text\x01";
  KludgeScanner lone(loneText);
  ASSERT_TRUE(lone.Next(&k));
  EXPECT_EQ(k.name, "");
  EXPECT_FALSE(lone.Next(&k));
}

TEST(KludgeScannerTest, NamesCompareByPrefix) {
  EXPECT_TRUE(KludgeNameIs("REPLYADDR", "REPLY"));
  EXPECT_TRUE(KludgeNameIs("REPLYADDR", "REPLYADDR"));
  EXPECT_TRUE(KludgeNameIs("CHRSET", "CHRS"));
  EXPECT_FALSE(KludgeNameIs("CHR", "CHRS"));
  EXPECT_FALSE(KludgeNameIs("msgid", "MSGID"));
}

TEST(KludgeValueTest, AddressesAndNumbers) {
  struct FourD {
    const char* value;
    bool ok;
    const char* address;
  };
  for (const FourD& c : std::vector<FourD>{{"2:500/17.3 1234abcd", true, "2:500/17.3"},
                                           {"2:500/17.0", true, "2:500/17.0"},
                                           {" 1:2/3.4", true, "1:2/3.4"},
                                           {"2:500/17 1234", false, "9:9/9.9"},
                                           {"user@example.org 12", false, "9:9/9.9"},
                                           {"2:-1/17.3", true, "2:-1/17.3"},
                                           {"", false, "9:9/9.9"}}) {
    FidoAddr a = Addr(9, 9, 9, 9);
    EXPECT_EQ(ParseFourDAddress(c.value, &a), c.ok) << c.value;
    EXPECT_STREQ(a.ToText().c_str(), c.address) << c.value;
  }

  FidoAddr to = Addr(0, 0, 0, 5);
  FidoAddr from = Addr(0, 0, 0, 6);
  EXPECT_TRUE(ParseIntl("2:500/17 1:100/5", &to, &from));
  EXPECT_STREQ(to.ToText().c_str(), "2:500/17.5");
  EXPECT_STREQ(from.ToText().c_str(), "1:100/5.6");
  FidoAddr keep = Addr(7, 7, 7, 7);
  FidoAddr keep2 = Addr(8, 8, 8, 8);
  EXPECT_FALSE(ParseIntl("2:500/17 1:100", &keep, &keep2));
  EXPECT_STREQ(keep.ToText().c_str(), "7:7/7.7");
  EXPECT_STREQ(keep2.ToText().c_str(), "8:8/8.8");

  int16 n = 99;
  EXPECT_TRUE(ParseKludgeNumber("3", &n));
  EXPECT_EQ(n, 3);
  EXPECT_TRUE(ParseKludgeNumber("65537", &n));
  EXPECT_EQ(n, 1);
  EXPECT_FALSE(ParseKludgeNumber("x3", &n));
  EXPECT_EQ(n, 1);
}

}  // namespace
