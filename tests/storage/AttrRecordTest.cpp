// The packed attribute record: what it keeps, and what damaged or hostile bytes do to it.

#include "storage/AttrRecord.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

void PutU16(std::string* out, uint16 v) {
  out->push_back(static_cast<char>(v & 0xff));
  out->push_back(static_cast<char>(v >> 8));
}

void PutU32(std::string* out, uint32 v) {
  for (int i = 0; i < 4; i++) out->push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

std::string Entry(const std::string& name, uint32 type, const std::string& value,
                  int nameLength = -1, int64 valueLength = -1) {
  std::string out;
  PutU16(&out, static_cast<uint16>(nameLength < 0 ? name.size() : nameLength));
  PutU32(&out, type);
  PutU32(&out, static_cast<uint32>(valueLength < 0 ? value.size() : valueLength));
  return out + name + value;
}

// A record with a correct checksum over whatever payload it is given, so that decoding has to
// look past the checksum to find what is wrong.
std::string Record(uint32 count, const std::string& payload, int64 payloadLength = -1,
                   uint16 version = 1, uint16 reserved = 0, const char* magic = "MBKA") {
  std::string out(magic, 4);
  PutU16(&out, version);
  PutU16(&out, reserved);
  PutU32(&out, count);
  PutU32(&out, static_cast<uint32>(payloadLength < 0 ? payload.size() : payloadLength));
  PutU32(&out, AttrRecord::Crc32(payload.data(), payload.size()));
  return out + payload;
}

AttrRecord Sample() {
  AttrRecord record;
  record.Set("BEOS:TYPE", 'MIME', std::string("text/Fido-msg\0", 14));
  record.Set("Fido:From", 'CSTR', std::string("Joe\0", 4));
  record.Set("Fido:Flags", 'SHRT', std::string("\x05\x00", 2));
  record.Set("empty", 'RAWT', "");
  return record;
}

TEST(AttrRecordTest, RoundTripKeepsNamesTypesValuesAndOrder) {
  const AttrRecord original = Sample();
  AttrRecord decoded;
  const std::string bytes = original.Encode();
  ASSERT_EQ(B_OK, decoded.Decode(bytes.data(), bytes.size()));
  ASSERT_EQ(original.Entries().size(), decoded.Entries().size());
  for (size_t i = 0; i < original.Entries().size(); i++) {
    EXPECT_EQ(original.Entries()[i].name, decoded.Entries()[i].name);
    EXPECT_EQ(original.Entries()[i].type, decoded.Entries()[i].type);
    EXPECT_EQ(original.Entries()[i].value, decoded.Entries()[i].value);
  }
  EXPECT_EQ(bytes.size(), original.EncodedSize());
}

TEST(AttrRecordTest, SetReplacesInPlaceAndRemoveReportsWhetherThereWasOne) {
  AttrRecord record = Sample();
  record.Set("Fido:From", 'RAWT', "xy");
  ASSERT_EQ(4u, record.Entries().size());
  EXPECT_EQ("Fido:From", record.Entries()[1].name);
  EXPECT_EQ(static_cast<type_code>('RAWT'), record.Entries()[1].type);
  EXPECT_EQ("xy", record.Entries()[1].value);
  EXPECT_TRUE(record.Remove("Fido:From"));
  EXPECT_FALSE(record.Remove("Fido:From"));
  EXPECT_EQ(nullptr, record.Find("Fido:From"));
}

TEST(AttrRecordTest, HostileRecordsAreRejected) {
  const std::string good = Entry("a", 'CSTR', "x");
  struct Case {
    const char* what;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {"empty", ""},
      {"shorter than a header", Record(0, "").substr(0, 12)},
      {"wrong magic", Record(1, good, -1, 1, 0, "MBKB")},
      {"unknown version", Record(1, good, -1, 2)},
      {"reserved bits set", Record(1, good, -1, 1, 7)},
      {"payload length beyond the bytes", Record(1, good, good.size() + 1)},
      {"payload length short of the bytes", Record(1, good, good.size() - 1)},
      {"huge entry count", Record(0xFFFFFFFFu, good)},
      {"more entries counted than present", Record(2, good)},
      {"fewer entries counted than present", Record(1, good + Entry("b", 'CSTR', "y"))},
      {"empty name", Record(1, Entry("", 'CSTR', "x"))},
      {"name length past the end", Record(1, Entry("a", 'CSTR', "x", 200))},
      {"value length past the end", Record(1, Entry("a", 'CSTR', "x", -1, 2))},
      {"value length near 4 GiB", Record(1, Entry("a", 'CSTR', "x", -1, 0xFFFFFFF0u))},
      {"NUL inside a name", Record(1, Entry(std::string("a\0b", 3), 'CSTR', "x"))},
      {"the same name twice", Record(2, good + good)},
      {"entry header cut short", Record(1, good.substr(0, 6))},
  };
  for (const Case& c : cases) {
    AttrRecord record = Sample();
    EXPECT_EQ(B_BAD_DATA, record.Decode(c.bytes.data(), c.bytes.size())) << c.what;
    EXPECT_TRUE(record.IsEmpty()) << c.what;
  }
}

TEST(AttrRecordTest, EveryTruncationAndEverySingleBitFlipIsDetected) {
  const std::string bytes = Sample().Encode();
  for (size_t length = 0; length < bytes.size(); length++) {
    AttrRecord record;
    EXPECT_EQ(B_BAD_DATA, record.Decode(bytes.data(), length)) << "cut to " << length;
  }
  for (size_t bit = 0; bit < bytes.size() * 8; bit++) {
    std::string flipped = bytes;
    flipped[bit / 8] = static_cast<char>(flipped[bit / 8] ^ (1 << (bit % 8)));
    AttrRecord record;
    EXPECT_EQ(B_BAD_DATA, record.Decode(flipped.data(), flipped.size())) << "bit " << bit;
  }
}

TEST(AttrRecordTest, WhatDecodesFromMangledBytesIsExactlyWhatWasThere) {
  // Mangled records with the checksum put right again, so that decoding has to rely on its
  // length checks: whatever it accepts must encode back to the very same bytes.
  const std::string good = Sample().Encode();
  std::mt19937 random(20261222);
  int accepted = 0;
  for (int round = 0; round < 3000; round++) {
    std::string bytes = good;
    const int changes = 1 + static_cast<int>(random() % 4);
    for (int c = 0; c < changes; c++) {
      const size_t at =
          AttrRecord::kHeaderSize + random() % (bytes.size() - AttrRecord::kHeaderSize);
      switch (random() % 3) {
        case 0:
          bytes[at] = static_cast<char>(random());
          break;
        case 1:
          bytes.erase(at, 1 + random() % 8);
          break;
        default:
          bytes.insert(at, 1 + random() % 8, static_cast<char>(random()));
          break;
      }
      if (bytes.size() <= AttrRecord::kHeaderSize) bytes = good;
    }
    const std::string payload = bytes.substr(AttrRecord::kHeaderSize);
    const uint32 length = static_cast<uint32>(payload.size());
    const uint32 crc = AttrRecord::Crc32(payload.data(), payload.size());
    for (int i = 0; i < 4; i++) {
      bytes[12 + i] = static_cast<char>((length >> (8 * i)) & 0xff);
      bytes[16 + i] = static_cast<char>((crc >> (8 * i)) & 0xff);
    }
    AttrRecord record;
    const status_t status = record.Decode(bytes.data(), bytes.size());
    ASSERT_TRUE(status == B_OK || status == B_BAD_DATA) << round;
    if (status == B_OK) {
      accepted++;
      EXPECT_EQ(bytes, record.Encode()) << round;
    }
  }
  // Changing only value bytes keeps a record valid; some rounds must have done that.
  EXPECT_GT(accepted, 0);
}

TEST(AttrRecordTest, ChecksumIsStandardCrc32) {
  // The check value of CRC-32 (IEEE), so other tools can verify records too.
  EXPECT_EQ(0xCBF43926u, AttrRecord::Crc32("123456789", 9));
  const struct {
    std::string text;
    uint32 crc;
  } known[] = {
      {"", 0x00000000u},
      {"a", 0xE8B7BE43u},
      {"abc", 0x352441C2u},
      {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
  };
  for (const auto& k : known) EXPECT_EQ(k.crc, AttrRecord::Crc32(k.text.data(), k.text.size()));
}

// The checksum takes several bytes per step; every length and starting alignment must give what
// the plain bit-by-bit definition gives.
TEST(AttrRecordTest, ChecksumOfEveryLengthAndAlignmentMatchesTheDefinition) {
  auto bitwise = [](const unsigned char* p, size_t n) {
    uint32 crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; i++) {
      crc ^= p[i];
      for (int k = 0; k < 8; k++) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return crc ^ 0xFFFFFFFFu;
  };
  std::string bytes(96, '\0');
  for (size_t i = 0; i < bytes.size(); i++) bytes[i] = static_cast<char>((i * 151 + 7) & 0xff);
  for (size_t start = 0; start < 8; start++) {
    for (size_t length = 0; start + length <= bytes.size(); length++) {
      const char* at = bytes.data() + start;
      ASSERT_EQ(bitwise(reinterpret_cast<const unsigned char*>(at), length),
                AttrRecord::Crc32(at, length))
          << "start " << start << " length " << length;
    }
  }
}

// FindValue, and Check with FindChecked, read attributes straight from the bytes: they must
// agree with Decode and Find on every record, good or damaged.
TEST(AttrRecordTest, FindValueGivesWhatDecodeAndFindGive) {
  const AttrRecord sample = Sample();
  const std::string bytes = sample.Encode();
  ASSERT_EQ(B_OK, AttrRecord::Check(bytes.data(), bytes.size()));
  for (const AttrRecord::Entry& entry : sample.Entries()) {
    std::string_view value;
    ASSERT_EQ(B_OK, AttrRecord::FindValue(bytes.data(), bytes.size(), entry.name, &value))
        << entry.name;
    EXPECT_EQ(entry.value, value) << entry.name;
    type_code type = 0;
    value = {};
    ASSERT_TRUE(AttrRecord::FindChecked(bytes.data(), bytes.size(), entry.name, &type, &value));
    EXPECT_EQ(entry.type, type) << entry.name;
    EXPECT_EQ(entry.value, value) << entry.name;
  }
  std::string_view value;
  type_code type = 0;
  EXPECT_FALSE(AttrRecord::FindChecked(bytes.data(), bytes.size(), "Fido:To", &type, &value));
  EXPECT_EQ(B_ENTRY_NOT_FOUND,
            AttrRecord::FindValue(bytes.data(), bytes.size(), "Fido:To", &value));
  const std::string none = AttrRecord().Encode();
  EXPECT_EQ(B_ENTRY_NOT_FOUND, AttrRecord::FindValue(none.data(), none.size(), "a", &value));

  const std::string good = Entry("a", 'CSTR', "x");
  std::vector<std::string> damaged = {
      "",
      Record(1, good, -1, 1, 0, "MBKB"),
      Record(1, good, -1, 2),
      Record(1, good, -1, 1, 7),
      Record(1, good, good.size() + 1),
      Record(2, good),
      Record(1, good + Entry("b", 'CSTR', "y")),
      Record(1, Entry("", 'CSTR', "x")),
      Record(1, Entry("a", 'CSTR', "x", -1, 0xFFFFFFF0u)),
      Record(1, Entry(std::string("a\0b", 3), 'CSTR', "x")),
      // The name asked for is fine; another one repeats.
      Record(3, good + Entry("b", 'CSTR', "y") + Entry("b", 'CSTR', "z")),
  };
  for (size_t length = 0; length < bytes.size(); length++)
    damaged.push_back(bytes.substr(0, length));
  for (size_t bit = 0; bit < bytes.size() * 8; bit++) {
    std::string flipped = bytes;
    flipped[bit / 8] = static_cast<char>(flipped[bit / 8] ^ (1 << (bit % 8)));
    damaged.push_back(flipped);
  }
  for (size_t i = 0; i < damaged.size(); i++) {
    AttrRecord record;
    ASSERT_EQ(B_BAD_DATA, record.Decode(damaged[i].data(), damaged[i].size())) << i;
    EXPECT_EQ(B_BAD_DATA, AttrRecord::FindValue(damaged[i].data(), damaged[i].size(), "a", &value))
        << i;
    EXPECT_EQ(B_BAD_DATA, AttrRecord::Check(damaged[i].data(), damaged[i].size())) << i;
  }
}

}  // namespace
