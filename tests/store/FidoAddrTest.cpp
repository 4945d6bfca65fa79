#include "store/FidoAddr.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

struct ParseCase {
  const char* text;
  int16 zone, net, node, point;
  const char* back;  // the text form of the parsed address
};

const ParseCase kParseCases[] = {
    {"2:345/678.9", 2, 345, 678, 9, "2:345/678.9"},
    {"2:345/678", 2, 345, 678, 0, "2:345/678.0"},
    {"345/678", 345, 0, 0, 0, "345:0/0.0"},
    {"", 0, 0, 0, 0, ""},
    {"0:0/0.0", 0, 0, 0, 0, ""},
    {"1:40000/1", 1, -25536, 1, 0, "1:-25536/1.0"},
    {" 2: 5/ 7. 1", 2, 5, 7, 1, "2:5/7.1"},  // blanks before numbers are skipped
    {"2 :5/7.1", 2, 0, 0, 0, "2:0/0.0"},     // but not before a separator
    {"-1:+2/-3.4", -1, 2, -3, 4, "-1:2/-3.4"},
    {"2:345/678.9@fidonet", 2, 345, 678, 9, "2:345/678.9"},
    {"2:x/3.4", 2, 0, 0, 0, "2:0/0.0"},
    {"2:-/3.4", 2, 0, 0, 0, "2:0/0.0"},
    {"65535:65536/32768.32767", -1, 0, -32768, 32767, "-1:0/-32768.32767"},
    {"99999999999999999999:1/1.1", -1, 1, 1, 1, "-1:1/1.1"},  // saturates like strtol
    {"abc", 0, 0, 0, 0, ""},
};

class FidoAddrParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(FidoAddrParse, FieldsAndTextForm) {
  const ParseCase& c = GetParam();
  FidoAddr addr;
  addr.point = 77;  // assignment clears what it does not reach
  addr = c.text;
  EXPECT_EQ(addr.zone, c.zone);
  EXPECT_EQ(addr.net, c.net);
  EXPECT_EQ(addr.node, c.node);
  EXPECT_EQ(addr.point, c.point);
  EXPECT_STREQ(addr.ToText(), c.back);
}

// The parser must read exactly as the C library's formatted input does.
TEST_P(FidoAddrParse, AgreesWithSscanf) {
  const ParseCase& c = GetParam();
  short fields[4] = {0, 0, 0, 0};
  std::sscanf(c.text, "%hd:%hd/%hd.%hd", &fields[0], &fields[1], &fields[2], &fields[3]);
  FidoAddr addr;
  addr = c.text;
  EXPECT_EQ(addr.zone, fields[0]);
  EXPECT_EQ(addr.net, fields[1]);
  EXPECT_EQ(addr.node, fields[2]);
  EXPECT_EQ(addr.point, fields[3]);
}

INSTANTIATE_TEST_SUITE_P(Table, FidoAddrParse, ::testing::ValuesIn(kParseCases));

// Texts built from the characters that matter to the conversion, compared with the C library's
// own reading of each; the seed is fixed so that a failure repeats.
TEST(FidoAddr, AgreesWithSscanfOnGeneratedTexts) {
  const char alphabet[] = "0123456789::://..-+ \tx";
  std::mt19937 random(20261222);
  std::uniform_int_distribution<size_t> length(0, 24);
  std::uniform_int_distribution<size_t> pick(0, sizeof alphabet - 2);
  int disagreements = 0;
  std::string first;
  for (int i = 0; i < 20000; ++i) {
    std::string text;
    for (size_t n = length(random); n > 0; --n) text.push_back(alphabet[pick(random)]);
    short fields[4] = {0, 0, 0, 0};
    std::sscanf(text.c_str(), "%hd:%hd/%hd.%hd", &fields[0], &fields[1], &fields[2], &fields[3]);
    FidoAddr addr;
    addr = text.c_str();
    if (addr.zone != fields[0] || addr.net != fields[1] || addr.node != fields[2] ||
        addr.point != fields[3]) {
      if (disagreements++ == 0) first = text;
    }
  }
  EXPECT_EQ(disagreements, 0) << "first at \"" << first << "\"";
}

TEST(FidoAddr, EqualityOfParsedTexts) {
  FidoAddr threeD, fourD, pointOne;
  threeD = "2:345/678";
  fourD = "2:345/678.0";
  pointOne = "2:345/678.1";
  EXPECT_TRUE(threeD == fourD);
  EXPECT_FALSE(threeD == pointOne);
  EXPECT_FALSE(fourD == pointOne);
  EXPECT_TRUE(threeD != pointOne);
}

TEST(FidoAddr, NullTextGivesEmptyAddress) {
  FidoAddr addr;
  addr = "1:2/3.4";
  addr = static_cast<const char*>(nullptr);
  EXPECT_TRUE(addr.IsEmpty());
}

TEST(FidoAddr, StoredFormIsEightLittleEndianBytes) {
  FidoAddr addr;
  addr = "2:-25536/678.-1";
  uint8 bytes[FidoAddr::kStoredSize];
  addr.ToBytes(bytes);
  const uint8 expected[FidoAddr::kStoredSize] = {0x02, 0x00, 0x40, 0x9C, 0xA6, 0x02, 0xFF, 0xFF};
  EXPECT_EQ(std::memcmp(bytes, expected, sizeof bytes), 0);
  EXPECT_TRUE(FidoAddr::FromBytes(bytes) == addr);
}

// Each conversion owns its text: a conversion made later, here or on another thread, leaves an
// earlier one as it was.
TEST(FidoAddr, TextsOfConversionsAreIndependent) {
  FidoAddr a, b;
  a = "1:2/3.4";
  b = "5:6/7.8";
  const FidoAddr::Text first = a;
  const FidoAddr::Text second = b;
  EXPECT_STREQ(first, "1:2/3.4");
  EXPECT_STREQ(second, "5:6/7.8");

  std::vector<std::thread> threads;
  std::vector<int> mismatches(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &mismatches] {
      FidoAddr mine;
      mine.zone = static_cast<int16>(t + 1);
      mine.net = static_cast<int16>(100 * t);
      const std::string expected = std::to_string(t + 1) + ":" + std::to_string(100 * t) + "/0.0";
      for (int i = 0; i < 2000; ++i) {
        const FidoAddr::Text text = mine;
        if (expected != text.c_str()) ++mismatches[t];
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < 4; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
  EXPECT_STREQ(first, "1:2/3.4");
}

}  // namespace
