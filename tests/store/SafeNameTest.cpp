#include "store/SafeName.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "store/FidoMessage.h"
#include "store/Utf8.h"

namespace {

struct NameCase {
  const char* label;
  std::string name;
  status_t status;
  std::string fileName;  // when status is B_OK
};

const NameCase kNameCases[] = {
    {"plain", "FIDO.GER", B_OK, "FIDO.GER"},
    {"msgid", "2:345\\678.9 000003E8", B_OK, "2:345\\678.9 000003E8"},
    {"cyrillic", "РУ.ФИДО", B_OK, "РУ.ФИДО"},
    {"blank_inside", "my area", B_OK, "my area"},
    {"parent_escape", "../x", B_OK, "\uFFFD2E.\\x"},
    {"slash", "a/b", B_OK, "a\\b"},
    {"absolute", "/etc/passwd", B_OK, "\\etc\\passwd"},
    {"empty", "", B_BAD_VALUE, ""},
    {"dot", ".", B_OK, "\uFFFD2E"},
    {"dotdot", "..", B_OK, "\uFFFD2E."},
    {"hidden", ".hidden", B_OK, "\uFFFD2Ehidden"},
    {"tab", "a\tb", B_OK, "a\uFFFD09b"},
    {"newline", "a\nb", B_OK, "a\uFFFD0Ab"},
    {"escape", "a\x1b[2Jb", B_OK, "a\uFFFD1B[2Jb"},
    {"delete", "a\x7F", B_OK, "a\uFFFD7F"},
    {"c1_control", "a\xC2\x85z", B_OK, "a\uFFFDC2\uFFFD85z"},
    {"latin1_bytes", "M\xFCller", B_OK, "M\uFFFDFCller"},
    // Over-long forms of '.' and '/' are no way around the rules either.
    {"overlong_dots", "\xC0\xAE\xC0\xAE", B_OK, "\uFFFDC0\uFFFDAE\uFFFDC0\uFFFDAE"},
    {"overlong_slash", std::string("a\xC0\xAF") + "b", B_OK, "a\uFFFDC0\uFFFDAFb"},
    {"at_limit", std::string(79, 'a'), B_OK, std::string(79, 'a')},
    {"over_limit", std::string(80, 'a'), B_NAME_TOO_LONG, ""},
    {"cyrillic_at_limit",
     [] {
       std::string s;
       for (int i = 0; i < 79; ++i) s += "Ж";
       return s;
     }(),
     B_OK,
     [] {
       std::string s;
       for (int i = 0; i < 79; ++i) s += "Ж";
       return s;
     }()},
    {"over_file_system_bytes",
     [] {
       std::string s;
       for (int i = 0; i < 70; ++i) s += "😀";  // 70 characters but 280 bytes
       return s;
     }(),
     B_NAME_TOO_LONG, ""},
};

class StoreNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(StoreNames, MapsToOneSafeFileName) {
  const NameCase& c = GetParam();
  std::string fileName = "untouched";
  EXPECT_EQ(StoreFileName(c.name.c_str(), 79, &fileName), c.status);
  if (c.status != B_OK) {
    EXPECT_EQ(fileName, "untouched");
    return;
  }
  EXPECT_EQ(fileName, c.fileName);
  EXPECT_TRUE(IsSafeStoreName(fileName.c_str()));
  EXPECT_EQ(fileName.find('/'), std::string::npos);
  EXPECT_NE(fileName[0], '.');
  EXPECT_TRUE(IsValidUtf8(fileName.data(), fileName.size()));
  // A record that holds the mapped name finds the same file again.
  std::string again;
  ASSERT_EQ(StoreFileName(fileName.c_str(), 79, &again), B_OK);
  EXPECT_EQ(again, fileName);
}

INSTANTIATE_TEST_SUITE_P(Table, StoreNames, ::testing::ValuesIn(kNameCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(StoreNames, NullNameIsRefused) {
  std::string fileName;
  EXPECT_EQ(StoreFileName(nullptr, 79, &fileName), B_BAD_VALUE);
  EXPECT_FALSE(IsSafeStoreName(nullptr));
}

TEST(StoreNames, MakeSafeCutsOnCharacterBoundary) {
  const std::string name = "ЖЖЖ";
  EXPECT_EQ(MakeSafeStoreName(name.c_str(), 5), "ЖЖ");
  EXPECT_EQ(MakeSafeStoreName("", 5), "_");
  // An escape is never cut in two.
  EXPECT_EQ(MakeSafeStoreName("..", 5), "\uFFFD2E");
}

TEST(StoreNames, EscapedNameTooLongForTheFieldIsRefusedNotCut) {
  // 30 bytes that are not UTF-8 escape to 90 characters.
  std::string fileName = "untouched";
  EXPECT_EQ(StoreFileName(std::string(30, '\x80').c_str(), 79, &fileName), B_NAME_TOO_LONG);
  EXPECT_EQ(fileName, "untouched");
}

// ---- Names from packets: one-to-one ----

std::string Cp866(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

TEST(OutsideNames, DistinctBytesNeverMeet) {
  // Area names and MSGIDs as they come from packets: 8-bit text without CHRS, controls, the
  // replacement character itself, and the texts the old mapping made of them.
  const std::vector<std::string> areas = {
      "RU." + Cp866({0x80, 0x81}),  // "RU.АБ" in CP866
      "RU." + Cp866({0x82, 0x83}),  // "RU.ВГ" in CP866
      "RU.__",
      "RU.\uFFFD\uFFFD",
      "RU.\uFFFD80\uFFFD81",
      "RU.\x01\x02",
      "RU/X",
      "RU\\X",
      ".X",
      "\uFFFD2EX",
  };
  const std::vector<std::string> msgIds = {
      "2:500/1 " + Cp866({0xE0}), "2:500/1 " + Cp866({0xE1}), "2:500/1 _",  "2:500/1 \uFFFD",
      "2:500/1 ctl\x02id",        "2:500/1 ctl_id",           "2:500/1 ab", "2:500\\1 ab",
  };
  for (const auto& [kind, inputs] :
       {std::pair{OutsideName::Area, areas}, std::pair{OutsideName::MsgId, msgIds}}) {
    std::set<std::string> seen;
    for (const std::string& input : inputs) {
      SCOPED_TRACE(input);
      const std::string name = NameFromOutside(input, kind, 79);
      EXPECT_TRUE(seen.insert(name).second) << "met another name: " << name;
      EXPECT_TRUE(IsSafeStoreName(name.c_str())) << name;
      std::string fileName;
      ASSERT_EQ(StoreFileName(name.c_str(), 79, &fileName), B_OK);
      EXPECT_EQ(fileName, name);  // the store keeps it as it is
      EXPECT_EQ(NameToOutside(name, kind), input);
    }
  }
}

TEST(OutsideNames, NamesValidTodayKeepTheirForm) {
  EXPECT_EQ(NameFromOutside("FIDO.GER", OutsideName::Area, 79), "FIDO.GER");
  EXPECT_EQ(NameFromOutside("РУ.ФИДО", OutsideName::Area, 79), "РУ.ФИДО");
  EXPECT_EQ(NameFromOutside("2:500/1 0000abcd", OutsideName::MsgId, 79), "2:500\\1 0000abcd");
  EXPECT_EQ(NameFromOutside("<a%b=c@host> 1234", OutsideName::MsgId, 79), "<a%b=c@host> 1234");
  EXPECT_EQ(NameFromOutside("RU." + Cp866({0x80, 0x81}), OutsideName::Area, 79),
            "RU.\uFFFD80\uFFFD81");
  EXPECT_EQ(NameFromOutside("", OutsideName::Area, 79), "");
}

TEST(OutsideNames, LongNamesThatShareTheirStartStayApart) {
  const std::string start(100, 'x');
  const std::string a = NameFromOutside(start + "1", OutsideName::MsgId, 79);
  const std::string b = NameFromOutside(start + "2", OutsideName::MsgId, 79);
  EXPECT_NE(a, b);
  for (const std::string& name : {a, b}) {
    EXPECT_EQ(Utf8CharCount(name.data(), name.size()), 79u);
    std::string fileName;
    EXPECT_EQ(StoreFileName(name.c_str(), 79, &fileName), B_OK);
  }
  // Escaped bytes that do not fit are cut whole, and the hash keeps the names apart.
  const std::string c = NameFromOutside(std::string(60, '\x80'), OutsideName::Area, 79);
  const std::string d = NameFromOutside(std::string(61, '\x80'), OutsideName::Area, 79);
  EXPECT_NE(c, d);
  EXPECT_LE(c.size(), kMaxStoreNameBytes);
  EXPECT_TRUE(IsValidUtf8(c.data(), c.size()));
}

// A value kept whole in a field has the name's form but is never cut, so its bytes come back
// whole however long the name had to be.
TEST(OutsideNames, WholeValuesComeBackByteForByte) {
  const std::vector<std::string> values = {
      "2:500/1 0000abcd",
      "2:500/1 " + Cp866({0xE0, 0xE1}) + " \\back\\slash",
      "a-rather-long-host-name.in.a-deeply-nested.subdomain.mail.example.org ffffffffbaf37792",
      std::string(FidoMessage::kWholeIdBytes, '\x80'),
      "2:500/1 \uFFFD ctl\x02",
  };
  for (const std::string& value : values) {
    SCOPED_TRACE(value);
    const std::string whole = WholeFromOutside(value, OutsideName::MsgId);
    EXPECT_TRUE(IsValidUtf8(whole.data(), whole.size()));
    EXPECT_EQ(NameToOutside(whole, OutsideName::MsgId), value);
    EXPECT_LT(whole.size(), FidoMessage::kWholeIdFieldSize);
    EXPECT_LE(Utf8CharCount(whole.data(), whole.size()), FidoMessage::kWholeIdChars);
    // The file name is the same as far as it goes.
    const std::string name = NameFromOutside(value, OutsideName::MsgId, FidoMessage::kMsgIdChars);
    if (name.find('~') == std::string::npos) {
      EXPECT_EQ(name, whole);
    }
  }
  EXPECT_EQ(
      NameToOutside(WholeFromOutside("RU/" + Cp866({0x80}), OutsideName::Area), OutsideName::Area),
      "RU/" + Cp866({0x80}));
}

}  // namespace
