#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>

#include "app/Crc32.h"
#include "app/DataIO.h"
#include "app/Message.h"

namespace {

// A settings-like message with one field of most kinds, small enough to damage byte by byte.
BMessage SettingsLikeMessage() {
  BMessage message('SETT');
  message.AddString("Origin", "Somewhere, Earth");
  message.AddString("AreaDir", "/home/u/Mobek/Areas");
  message.AddBool("flag", true);
  message.AddInt32("AreaWinPos", 7);
  message.AddRect("MsgWinRect", BRect(50, 60, 549, 459));
  entry_ref ref(2049, 4242, "0001.msg", "/home/u/Mobek/Areas/NETMAIL");
  message.AddRef("MsgWinRef", &ref);
  BMessage inner('INNR');
  inner.AddInt16("n", 3);
  message.AddMessage("inner", &inner);
  return message;
}

void ExpectRejectedAndEmpty(const BMessage& message, status_t status, const std::string& what) {
  EXPECT_EQ(status, B_BAD_DATA) << what;
  EXPECT_TRUE(message.IsEmpty()) << what;
  EXPECT_EQ(message.what, 0u) << what;
}

// Gives a buffer a fresh checksum, so a test can reach the checks behind it.
void Reseal(std::vector<char>* bytes) {
  uint32_t crc = crc32_of(bytes->data(), bytes->size() - 4);
  memcpy(bytes->data() + bytes->size() - 4, &crc, 4);
}

TEST(MessageFlatten, EmptyMessageRoundTrips) {
  BMessage empty('NONE');
  std::vector<char> bytes = empty.Flatten();
  BMessage back('JUNK');
  back.AddInt32("stale", 1);
  ASSERT_EQ(back.Unflatten(bytes.data(), static_cast<ssize_t>(bytes.size())), B_OK);
  EXPECT_EQ(back.what, 'NONE');
  EXPECT_TRUE(back.IsEmpty());
}

TEST(MessageFlatten, EveryTruncationIsAnErrorAndLeavesAnEmptyMessage) {
  std::vector<char> bytes = SettingsLikeMessage().Flatten();
  for (size_t length = 0; length < bytes.size(); ++length) {
    // A copy of exactly `length` bytes, so the sanitizer catches any read beyond it.
    std::vector<char> cut(bytes.begin(), bytes.begin() + static_cast<long>(length));
    BMessage message('OLD ');
    message.AddString("stale", "value");
    status_t status = message.Unflatten(cut.data(), static_cast<ssize_t>(cut.size()));
    ExpectRejectedAndEmpty(message, status, "buffer cut to " + std::to_string(length));

    BMallocIO stream;
    stream.Write(cut.data(), cut.size());
    stream.Seek(0, SEEK_SET);
    BMessage fromStream('OLD ');
    fromStream.AddString("stale", "value");
    status = fromStream.Unflatten(&stream);
    ExpectRejectedAndEmpty(fromStream, status, "stream cut to " + std::to_string(length));
  }
}

TEST(MessageFlatten, EveryFlippedBitIsDetected) {
  std::vector<char> bytes = SettingsLikeMessage().Flatten();
  for (size_t position = 0; position < bytes.size(); ++position) {
    for (int bit = 0; bit < 8; ++bit) {
      std::vector<char> damaged = bytes;
      damaged[position] = static_cast<char>(damaged[position] ^ (1 << bit));
      BMessage message;
      status_t status = message.Unflatten(damaged.data(), static_cast<ssize_t>(damaged.size()));
      ExpectRejectedAndEmpty(message, status,
                             "byte " + std::to_string(position) + " bit " + std::to_string(bit));
    }
  }
}

TEST(MessageFlatten, TrailingBytesAreDamageInABuffer) {
  std::vector<char> bytes = SettingsLikeMessage().Flatten();
  bytes.push_back('x');
  BMessage message;
  ExpectRejectedAndEmpty(message,
                         message.Unflatten(bytes.data(), static_cast<ssize_t>(bytes.size())),
                         "one byte too many");
}

// Damage behind a valid checksum: each edit keeps every length but breaks one rule.
struct CraftedCase {
  const char* label;
  std::function<BMessage()> make;
  std::function<void(std::vector<char>*)> damage;
};

size_t Find(const std::vector<char>& bytes, const char* text, size_t length) {
  auto it = std::search(bytes.begin(), bytes.end(), text, text + length);
  EXPECT_NE(it, bytes.end()) << "fixture lacks " << std::string(text, length);
  return static_cast<size_t>(it - bytes.begin());
}

void PutU32(std::vector<char>* bytes, size_t offset, uint32_t value) {
  memcpy(bytes->data() + offset, &value, 4);
}

TEST(MessageFlatten, DamageBehindAValidChecksumIsRejected) {
  auto oneString = [] {
    BMessage m('CRAF');
    m.AddString("key", "value");
    return m;
  };
  // Header: magic 0, version 4, header size 6, what 8, field count 12, body size 16.
  // First field at 24: type 24, name length 28, name 30 ("key"), flags 33, count 34,
  // value length 38, value 42.
  std::vector<CraftedCase> cases = {
      {"field count too high", oneString, [](auto* b) { PutU32(b, 12, 2); }},
      {"value count far beyond the data", oneString, [](auto* b) { PutU32(b, 34, 0xffffffffu); }},
      {"value count zero", oneString, [](auto* b) { PutU32(b, 34, 0); }},
      {"string without its NUL", oneString, [](auto* b) { (*b)[42 + 5] = 'x'; }},
      {"string with a NUL inside", oneString, [](auto* b) { (*b)[42 + 2] = '\0'; }},
      {"fixed-size flag on a string", oneString, [](auto* b) { (*b)[33] = 1; }},
      {"unknown flag", oneString, [](auto* b) { (*b)[33] = 4; }},
      {"name with a NUL", oneString, [](auto* b) { (*b)[31] = '\0'; }},
      {"newer version", oneString, [](auto* b) { (*b)[4] = 2; }},
      {"reserved word set", oneString, [](auto* b) { PutU32(b, 20, 1); }},
      {"pointer type",
       [] {
         BMessage m('CRAF');
         m.AddInt64("key", 1);
         return m;
       },
       [](auto* b) { memcpy(b->data() + 24, "RTNP", 4); }},  // 'PNTR' little-endian
      {"bool neither 0 nor 1",
       [] {
         BMessage m('CRAF');
         m.AddBool("key", true);
         return m;
       },
       [](auto* b) { (*b)[42] = 2; }},
      {"fixed-size value of the wrong size",
       [] {
         BMessage m('CRAF');
         m.AddInt16("key", 1);
         m.AddInt16("key", 2);
         return m;
       },
       // The two int16 values become one int32-typed value of 2 bytes.
       [](auto* b) { memcpy(b->data() + 24, "GNOL", 4); }},
      {"two fields of one name",
       [] {
         BMessage m('CRAF');
         m.AddInt32("ka", 1);
         m.AddInt32("kb", 2);
         return m;
       },
       [](auto* b) {
         size_t second = Find(*b, "kb", 2);
         (*b)[second + 1] = 'a';
       }},
      {"reference whose name holds a slash",
       [] {
         BMessage m('CRAF');
         entry_ref ref(1, 2, "leaf", "/dir");
         m.AddRef("key", &ref);
         return m;
       },
       [](auto* b) { (*b)[Find(*b, "leaf", 4) + 1] = '/'; }},
      {"damaged nested message",
       [] {
         BMessage m('CRAF');
         BMessage inner('INNR');
         inner.AddInt32("deep", 5);
         m.AddMessage("key", &inner);
         return m;
       },
       [](auto* b) { (*b)[Find(*b, "deep", 4)] = 'D'; }},  // the inner checksum now fails
  };
  for (const CraftedCase& row : cases) {
    std::vector<char> bytes = row.make().Flatten();
    {
      BMessage check;
      ASSERT_EQ(check.Unflatten(bytes.data(), static_cast<ssize_t>(bytes.size())), B_OK)
          << row.label << ": the fixture itself must be valid";
    }
    row.damage(&bytes);
    Reseal(&bytes);
    BMessage message;
    ExpectRejectedAndEmpty(
        message, message.Unflatten(bytes.data(), static_cast<ssize_t>(bytes.size())), row.label);
  }
}

TEST(MessageFlatten, ScrambledBodiesBehindAValidChecksumNeverGiveAHalfMessage) {
  std::vector<char> original = SettingsLikeMessage().Flatten();
  std::mt19937 random(20240601);  // fixed, so that a failure repeats
  std::uniform_int_distribution<size_t> position(24, original.size() - 5);
  std::uniform_int_distribution<int> byte(0, 255), edits(1, 6);
  int accepted = 0;
  for (int round = 0; round < 3000; ++round) {
    std::vector<char> bytes = original;
    for (int i = edits(random); i > 0; --i)
      bytes[position(random)] = static_cast<char>(byte(random));
    Reseal(&bytes);
    BMessage message;
    status_t status = message.Unflatten(bytes.data(), static_cast<ssize_t>(bytes.size()));
    if (status != B_OK) {
      ExpectRejectedAndEmpty(message, status, "round " + std::to_string(round));
      continue;
    }
    // Whatever is accepted is a whole message: it flattens and reads back the same.
    ++accepted;
    std::vector<char> again = message.Flatten();
    BMessage back;
    ASSERT_EQ(back.Unflatten(again.data(), static_cast<ssize_t>(again.size())), B_OK)
        << "round " << round;
    EXPECT_EQ(back.ToString(), message.ToString()) << "round " << round;
  }
  // Edits inside text values keep a message valid, so some rounds must pass.
  EXPECT_GT(accepted, 0);
}

TEST(MessageFlatten, AHugeClaimedSizeOnAShortStreamFailsWithoutReadingBeyond) {
  std::vector<char> bytes = SettingsLikeMessage().Flatten();
  std::vector<char> header(bytes.begin(), bytes.begin() + 24);
  for (uint32_t claimed : {0xffffffffu, 60u << 20, 1u << 20}) {
    PutU32(&header, 16, claimed);
    BMallocIO stream;
    stream.Write(header.data(), header.size());
    stream.Write(bytes.data() + 24, bytes.size() - 24);
    stream.Seek(0, SEEK_SET);
    BMessage message;
    ExpectRejectedAndEmpty(message, message.Unflatten(&stream),
                           "claimed body " + std::to_string(claimed));
  }
}

TEST(MessageFlatten, NestingBeyondTheLimitIsRejected) {
  BMessage message('LEAF');
  for (int level = 0; level < 40; ++level) {
    BMessage outer('NEST');
    outer.AddMessage("child", &message);
    message = outer;
  }
  std::vector<char> bytes = message.Flatten();
  BMessage back;
  ExpectRejectedAndEmpty(back, back.Unflatten(bytes.data(), static_cast<ssize_t>(bytes.size())),
                         "40 levels");
}

TEST(MessageFlatten, StreamsHoldMessagesOneAfterAnother) {
  BMallocIO stream;
  BMessage first = SettingsLikeMessage();
  BMessage second('TWO ');
  second.AddString("x", "y");
  ssize_t size = 0;
  ASSERT_EQ(first.Flatten(&stream, &size), B_OK);
  EXPECT_EQ(size, first.FlattenedSize());
  ASSERT_EQ(second.Flatten(&stream), B_OK);
  stream.Seek(0, SEEK_SET);
  BMessage a, b, c;
  ASSERT_EQ(a.Unflatten(&stream), B_OK);
  ASSERT_EQ(b.Unflatten(&stream), B_OK);
  EXPECT_EQ(a.ToString(), first.ToString());
  EXPECT_EQ(b.ToString(), second.ToString());
  EXPECT_EQ(c.Unflatten(&stream), B_BAD_DATA);  // nothing left
}

TEST(MessageFlatten, IntoACallersBuffer) {
  BMessage message = SettingsLikeMessage();
  ssize_t size = message.FlattenedSize();
  std::vector<char> buffer(static_cast<size_t>(size));
  EXPECT_EQ(message.Flatten(buffer.data(), size - 1), B_BAD_VALUE);
  ASSERT_EQ(message.Flatten(buffer.data(), size), B_OK);
  EXPECT_EQ(buffer, message.Flatten());
}

TEST(MessageFlatten, AReferenceKeepsItsDirectoryPath) {
  BMessage message;
  entry_ref ref(64769, 917505, "Mobek Settings", "/home/u/.local/share/Mobek");
  message.AddRef("refs", &ref);
  std::vector<char> bytes = message.Flatten();
  BMessage back;
  ASSERT_EQ(back.Unflatten(bytes.data(), static_cast<ssize_t>(bytes.size())), B_OK);
  entry_ref found;
  ASSERT_EQ(back.FindRef("refs", &found), B_OK);
  EXPECT_EQ(found.device, ref.device);
  EXPECT_EQ(found.directory, ref.directory);
  EXPECT_EQ(found.name, ref.name);
  EXPECT_EQ(found.Path(), "/home/u/.local/share/Mobek/Mobek Settings");
}

}  // namespace

// A hostile settings file may hold a huge number of fields; reading and writing it must cost
// in proportion to its size (it used to take a search of every earlier field per field: a
// 1.7 MB file held a program's start for most of a minute).
TEST(MessageFlatten, AMessageOfManyFieldsRoundTripsWithEveryFieldInOrder) {
  constexpr int32 kFields = 100000;
  BMessage many('MANY');
  for (int32 i = 0; i < kFields; ++i)
    ASSERT_EQ(many.AddBool(std::to_string(i).c_str(), (i % 3) == 0), B_OK);
  std::vector<char> bytes = many.Flatten();
  BMessage back;
  ASSERT_EQ(back.Unflatten(bytes.data(), static_cast<ssize_t>(bytes.size())), B_OK);
  ASSERT_EQ(back.CountNames(B_ANY_TYPE), kFields);
  const char* name = nullptr;
  for (int32 i = 0; i < kFields; i += 9973) {
    ASSERT_EQ(back.GetInfo(B_ANY_TYPE, i, &name, nullptr, nullptr), B_OK);
    EXPECT_EQ(std::string(name), std::to_string(i));
    EXPECT_EQ(back.GetBool(name, false), (i % 3) == 0);
  }
  EXPECT_EQ(back.GetInfo(B_ANY_TYPE, kFields, &name, nullptr, nullptr), B_BAD_INDEX);
}
