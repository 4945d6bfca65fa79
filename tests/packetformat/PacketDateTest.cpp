// The date field of a packed message: written bytes, and the graded reading of what others wrote.

#include "packets/PacketDate.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

TEST(PacketDateTest, FifthOfMarch1999IsTwentyBytes) {
  struct tm t = {};
  t.tm_year = 99;
  t.tm_mon = 2;
  t.tm_mday = 5;
  t.tm_hour = 7;
  t.tm_min = 4;
  t.tm_sec = 9;
  char field[kPackedDateSize];
  memset(field, 'x', sizeof field);
  FormatPacketDate(t, field);
  EXPECT_EQ(std::string(field, kPackedDateSize), std::string("05 Mar 99  07:04:09\0", 20));

  t.tm_year = 124;
  t.tm_mon = 11;
  t.tm_mday = 31;
  t.tm_hour = 23;
  t.tm_min = 59;
  t.tm_sec = 58;
  FormatPacketDate(t, field);
  EXPECT_EQ(std::string(field, kPackedDateSize), std::string("31 Dec 24  23:59:58\0", 20));
}

struct DateCase {
  const char* field;
  PacketDateQuality quality;
  int year, month, day, hour, minute, second;  // month from 1
};

TEST(PacketDateTest, FieldsAreReadAndGraded) {
  using Q = PacketDateQuality;
  const std::vector<DateCase> cases = {
      {"31 Dec 99  23:59:59", Q::kGood, 1999, 12, 31, 23, 59, 59},
      {"01 Jan 00  00:00:00", Q::kGood, 2000, 1, 1, 0, 0, 0},
      {"15 Jun 69  12:00:00", Q::kGood, 2069, 6, 15, 12, 0, 0},
      {"15 Jun 70  12:00:00", Q::kGood, 1970, 6, 15, 12, 0, 0},
      {"05 DEC 99  10:11:12", Q::kFlawed, 1999, 1, 5, 10, 11, 12},  // unknown month: January
      {"5 Mar 99  07:04:09", Q::kFlawed, 1999, 3, 5, 7, 4, 9},
      {"05 Mar 99 07:04:09", Q::kFlawed, 1999, 3, 5, 7, 4, 9},
      {"Fri  5 Mar 99 07:04", Q::kFlawed, 1999, 3, 5, 7, 4, 0},
      {"05 Mar 1999 07:04:09", Q::kFlawed, 1999, 3, 5, 7, 4, 9},
      {"", Q::kBroken, 1970, 1, 1, 0, 0, 0},
      {"garbage", Q::kBroken, 1970, 1, 1, 0, 0, 0},
      {"99 Mar 99  07:04:09", Q::kBroken, 1970, 1, 1, 0, 0, 0},
      {"05 Mar 99  25:04:09", Q::kBroken, 1970, 1, 1, 0, 0, 0},
  };
  for (const DateCase& c : cases) {
    SCOPED_TRACE(c.field);
    struct tm t;
    EXPECT_EQ(ParsePacketDate(c.field, &t), c.quality);
    EXPECT_EQ(t.tm_year + 1900, c.year);
    EXPECT_EQ(t.tm_mon + 1, c.month);
    EXPECT_EQ(t.tm_mday, c.day);
    EXPECT_EQ(t.tm_hour, c.hour);
    EXPECT_EQ(t.tm_min, c.minute);
    EXPECT_EQ(t.tm_sec, c.second);
  }
}

TEST(PacketDateTest, TheFieldIsLocalTime) {
  PacketDateQuality quality;
  const time_t when = PacketDateToTime("31 Dec 99  23:59:59", &quality);
  EXPECT_EQ(quality, PacketDateQuality::kGood);
  struct tm local;
  ASSERT_NE(localtime_r(&when, &local), nullptr);
  EXPECT_EQ(local.tm_year, 99);
  EXPECT_EQ(local.tm_mon, 11);
  EXPECT_EQ(local.tm_mday, 31);
  EXPECT_EQ(local.tm_hour, 23);
  EXPECT_EQ(local.tm_min, 59);
  EXPECT_EQ(local.tm_sec, 59);
  // One second later is the next year.
  EXPECT_EQ(PacketDateToTime("01 Jan 00  00:00:00"), when + 1);
  EXPECT_EQ(PacketDateToTime("not a date", &quality), 0);
  EXPECT_EQ(quality, PacketDateQuality::kBroken);
}

TEST(PacketDateTest, AFieldWithoutNulIsReadOnlyToItsTwentiethByte) {
  // The parser never looks past 20 bytes, even when no NUL ends them.
  char field[kPackedDateSize];
  memcpy(field, "05 Mar 99  07:04:09X", kPackedDateSize);
  struct tm t;
  EXPECT_NE(ParsePacketDate(field, &t), PacketDateQuality::kGood);
  EXPECT_EQ(t.tm_mday, 5);
}

}  // namespace
