#include "store/SafeName.h"

#include <gtest/gtest.h>

#include <string>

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
    {"parent_escape", "../x", B_OK, "_.\\x"},
    {"slash", "a/b", B_OK, "a\\b"},
    {"absolute", "/etc/passwd", B_OK, "\\etc\\passwd"},
    {"empty", "", B_BAD_VALUE, ""},
    {"dot", ".", B_OK, "_"},
    {"dotdot", "..", B_OK, "_."},
    {"hidden", ".hidden", B_OK, "_hidden"},
    {"tab", "a\tb", B_OK, "a_b"},
    {"newline", "a\nb", B_OK, "a_b"},
    {"escape", "a\x1b[2Jb", B_OK, "a_[2Jb"},
    {"delete", "a\x7F", B_OK, "a_"},
    {"c1_control", "a\xC2\x85z", B_OK, "a_z"},
    {"latin1_bytes", "M\xFCller", B_OK, "M_ller"},
    // Over-long forms of '.' and '/' are no way around the rules either.
    {"overlong_dots", "\xC0\xAE\xC0\xAE", B_OK, "____"},
    {"overlong_slash", std::string("a\xC0\xAF") + "b", B_OK, "a__b"},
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
  EXPECT_EQ(MakeSafeStoreName("..", 5), "_.");
}

}  // namespace
