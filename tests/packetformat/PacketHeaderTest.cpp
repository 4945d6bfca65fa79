// The 58-byte packet header: every field at its offset, the password field, the packet address.

#include "packets/PacketHeader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

FidoAddr Addr(int16 zone, int16 net, int16 node, int16 point) {
  FidoAddr a;
  a.zone = zone;
  a.net = net;
  a.node = node;
  a.point = point;
  return a;
}

uint16 WordAt(const std::string& bytes, size_t offset) {
  return static_cast<uint16>(static_cast<uint8>(bytes[offset]) |
                             (static_cast<uint8>(bytes[offset + 1]) << 8));
}

std::string Written(const PacketHeader& header) {
  std::string bytes;
  ByteWriter writer(&bytes);
  header.Write(&writer);
  return bytes;
}

struct tm When(int year, int month, int day, int hour, int minute, int second) {
  struct tm t = {};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return t;
}

struct WordCase {
  size_t offset;
  uint16 value;
  const char* field;
};

TEST(PacketHeaderTest, ANewPacketHasEveryWordAtItsOffset) {
  const PacketHeader header = PacketHeader::Make(Addr(2, 500, 17, 3), Addr(3, 600, 42, 7),
                                                 When(1999, 3, 5, 7, 4, 9), "secret");
  const std::string bytes = Written(header);
  ASSERT_EQ(bytes.size(), kPacketHeaderSize);
  const std::vector<WordCase> cases = {
      {0, 17, "originating node"},
      {2, 42, "destination node"},
      {4, 1999, "year"},
      {6, 2, "month from 0"},
      {8, 5, "day"},
      {10, 7, "hour"},
      {12, 4, "minute"},
      {14, 9, "second"},
      {16, 33600, "baud"},
      {18, 2, "packet version"},
      {20, 500, "originating net"},
      {22, 600, "destination net"},
      {34, 2, "originating zone copy"},
      {36, 3, "destination zone copy"},
      {38, 0, "auxiliary net"},
      {40, 0x0100, "capability word swapped"},
      {44, 0x0001, "capability word"},
      {46, 2, "originating zone"},
      {48, 3, "destination zone"},
      {50, 3, "originating point"},
      {52, 7, "destination point"},
      {54, 0, "product data low"},
      {56, 0, "product data high"},
  };
  for (const WordCase& c : cases) {
    EXPECT_EQ(WordAt(bytes, c.offset), c.value) << c.field << " at " << c.offset;
  }
  // Product code and revisions are zero bytes; the capability words read 00 01 and 01 00.
  for (size_t offset : {24, 25, 42, 43}) EXPECT_EQ(bytes[offset], 0) << offset;
  EXPECT_EQ(bytes.substr(40, 2), std::string("\x00\x01", 2));
  EXPECT_EQ(bytes.substr(44, 2), std::string("\x01\x00", 2));
}

struct PasswordCase {
  const char* name;
  const char* setting;
  std::string field;  // offsets 26 to 33
};

TEST(PacketHeaderTest, ThePasswordFillsOffsets26To33) {
  const std::vector<PasswordCase> cases = {
      {"ten characters are cut to eight", "0123456789", "01234567"},
      {"eight characters carry no NUL", "ABCDEFGH", "ABCDEFGH"},
      {"short is padded with NUL", "pw", std::string("pw\0\0\0\0\0\0", 8)},
      {"empty is all NUL", "", std::string(8, '\0')},
      {"missing is all NUL", nullptr, std::string(8, '\0')},
  };
  for (const PasswordCase& c : cases) {
    SCOPED_TRACE(c.name);
    const PacketHeader header = PacketHeader::Make(Addr(2, 500, 17, 3), Addr(2, 500, 17, 0),
                                                   When(2024, 1, 1, 0, 0, 0), c.setting);
    const std::string bytes = Written(header);
    EXPECT_EQ(bytes.substr(26, 8), c.field);
    EXPECT_EQ(WordAt(bytes, 34), 2) << "offset 34 holds the originating zone";
    PacketHeader read;
    ASSERT_EQ(read.Read(ByteReader(bytes.data(), bytes.size())), B_OK);
    EXPECT_EQ(read.Password(), c.field.substr(0, c.field.find('\0')));
  }
}

TEST(PacketHeaderTest, ThePacketAddressTakesTheOriginatingZone) {
  // Origin zone 2 at 46, destination zone 9 at 48: the importer's address is 2:500/17.3.
  PacketHeader header =
      PacketHeader::Make(Addr(2, 400, 1, 0), Addr(9, 500, 17, 3), When(2024, 1, 1, 0, 0, 0), "");
  header.destZoneCopy = 5;
  const std::string bytes = Written(header);
  PacketHeader read;
  ASSERT_EQ(read.Read(ByteReader(bytes.data(), bytes.size())), B_OK);
  const FidoAddr address = read.PacketAddress();
  EXPECT_STREQ(address.ToText().c_str(), "2:500/17.3");
  EXPECT_STREQ(read.Origin().ToText().c_str(), "2:400/1.0");
  EXPECT_STREQ(read.Destination().ToText().c_str(), "9:500/17.3");
}

TEST(PacketHeaderTest, ReadingNeedsAllFiftyEightBytes) {
  const std::string bytes = Written(PacketHeader::Make(Addr(2, 500, 17, 3), Addr(2, 500, 17, 0),
                                                       When(2024, 6, 1, 12, 0, 0), "pw"));
  PacketHeader read;
  EXPECT_EQ(read.Read(ByteReader(bytes.data(), 57)), B_BAD_VALUE);
  ASSERT_EQ(read.Read(ByteReader(bytes.data(), 58)), B_OK);
  EXPECT_EQ(Written(read), bytes);
}

}  // namespace
