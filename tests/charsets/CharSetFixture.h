#pragma once
// What the CharSet tests share: a tables directory of their own for every test, and bytes
// shown as hexadecimal so that a failure says which byte differs.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "packets/CharSet.h"
#include "tests/charsets/TempDir.h"

inline std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (const unsigned char c : bytes) {
    if (!out.empty()) out += ' ';
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// Every test gets its own tables directory; CharSet is pointed at it and back afterwards.
class CharSetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.Ok());
    tables_ = dir_.File("CharSets");
    ASSERT_EQ(mkdir(tables_.c_str(), 0755), 0);
    CharSet::SetCharSetDirectoryForTesting(tables_.c_str());
  }
  void TearDown() override { CharSet::SetCharSetDirectoryForTesting(nullptr); }

  void Table(const std::string& name, const std::string& text) {
    ASSERT_TRUE(dir_.Write("CharSets/" + name, text));
  }

  static std::string Entry(const CharSet& set, uint8 code) {
    char buffer[8] = {};
    char* out = buffer;
    const uint16 count = set.asciiToUTF2(code, out);
    EXPECT_EQ(out - buffer, count);
    return std::string(buffer, count);
  }

  TempDir dir_;
  std::string tables_;
};
