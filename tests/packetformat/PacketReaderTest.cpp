// Reading whole packets: size bounds, the version word, the terminator and damaged messages.

#include "packets/PacketReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/DataIO.h"
#include "tests/packetformat/PacketFixture.h"

namespace {

struct Outcome {
  status_t open;
  std::vector<std::string> subjects;  // of the messages read before the end or the error
  status_t end;                       // what NextMessage returned last
};

Outcome ReadAll(const std::string& bytes) {
  Outcome outcome{};
  PacketReader reader;
  outcome.open = reader.SetTo(bytes.data(), bytes.size());
  if (outcome.open != B_OK) return outcome;
  PackedMessage message;
  status_t status;
  int guard = 0;
  while ((status = reader.NextMessage(&message)) == B_OK && guard++ < 1000) {
    outcome.subjects.emplace_back(message.subject);
  }
  outcome.end = status;
  return outcome;
}

struct PacketCase {
  const char* name;
  std::string bytes;
  status_t open;
  std::vector<std::string> subjects;
  status_t end;
};

TEST(PacketReaderTest, WholePacketsAndTheirDamage) {
  const std::string header = HeaderBytes();
  const std::string one = MessageBytes("All", "Sender", "one", "AREA:TEST\rHello\r");
  const std::string two = MessageBytes("All", "Sender", "two", "AREA:TEST\rWorld\r");
  std::string version3 = header;
  SetWord(&version3, 18, 3);
  std::string type3 = two;
  SetWord(&type3, 0, 3);
  const std::vector<PacketCase> cases = {
      {"60 bytes: header and terminator only", header + Terminator(), B_FILE_ERROR, {}, B_OK},
      {"62 bytes are still too small", header + std::string(4, '\0'), B_FILE_ERROR, {}, B_OK},
      {"more than 62 bytes, word at 58 is 0",
       header + std::string(5, '\0'),
       B_OK,
       {},
       B_ENTRY_NOT_FOUND},
      {"version word not 2", version3 + one + Terminator(), B_BAD_VALUE, {}, B_OK},
      {"two messages", header + one + two + Terminator(), B_OK, {"one", "two"}, B_ENTRY_NOT_FOUND},
      {"missing terminator", header + one + two, B_OK, {"one", "two"}, B_ENTRY_NOT_FOUND},
      {"terminator cut to one byte",
       header + one + two + std::string(1, '\0'),
       B_OK,
       {"one", "two"},
       B_ENTRY_NOT_FOUND},
      {"type 3 in the second message",
       header + one + type3 + Terminator(),
       B_OK,
       {"one"},
       B_BAD_VALUE},
      {"fixed part cut off", header + one + two.substr(0, 20), B_OK, {"one"}, B_BAD_VALUE},
      {"text without its NUL at the end",
       header + one + two.substr(0, two.size() - 1),
       B_OK,
       {"one", "two"},
       B_ENTRY_NOT_FOUND},
      {"empty", "", B_FILE_ERROR, {}, B_OK},
  };
  for (const PacketCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome outcome = ReadAll(c.bytes);
    EXPECT_EQ(outcome.open, c.open);
    if (c.open != B_OK) continue;
    EXPECT_EQ(outcome.subjects, c.subjects);
    EXPECT_EQ(outcome.end, c.end);
  }
}

TEST(PacketReaderTest, MessageFieldsAreReadFromTheirOffsets) {
  std::string bytes = HeaderBytes() +
                      MessageBytes("Point User", "Boss", "Re: hello", "\x01MSGID: 2:500/17 1\rHi",
                                   kPackedAttributeFileAttached) +
                      Terminator();
  PacketReader reader;
  ASSERT_EQ(reader.SetTo(bytes.data(), bytes.size()), B_OK);
  EXPECT_STREQ(reader.Header().PacketAddress().ToText().c_str(), "2:500/17.3");
  PackedMessage m;
  ASSERT_EQ(reader.NextMessage(&m), B_OK);
  EXPECT_EQ(m.origNode, 3);
  EXPECT_EQ(m.destNode, 17);
  EXPECT_EQ(m.origNet, 500);
  EXPECT_EQ(m.destNet, 500);
  EXPECT_EQ(m.attributes, kPackedAttributeFileAttached);
  EXPECT_STREQ(m.date, "05 Mar 99  07:04:09");
  EXPECT_EQ(m.toName, "Point User");
  EXPECT_EQ(m.fromName, "Boss");
  EXPECT_EQ(m.subject, "Re: hello");
  EXPECT_EQ(m.text, "\x01MSGID: 2:500/17 1\rHi");
  EXPECT_EQ(reader.NextMessage(&m), B_ENTRY_NOT_FOUND);
  EXPECT_EQ(reader.NextMessage(&m), B_ENTRY_NOT_FOUND);
}

TEST(PacketReaderTest, LongFieldsAreKeptWholeAndReadingGoesOnBehindTheirNul) {
  // A 70-character name: the reader keeps it whole (the caller cuts it to 60 characters after
  // converting it), and the next field is still found behind its NUL.
  const std::string longName(70, 'N');
  std::string bytes = HeaderBytes();
  std::string message = MessageBytes("x", "Sender", "subject", "text");
  // Replace the recipient "x" by the long name, as another tosser might have written it.
  message.replace(kPackedFixedSize, 1, longName);
  bytes += message + MessageBytes("All", "B", "second", "t2") + Terminator();
  PacketReader reader;
  ASSERT_EQ(reader.SetTo(bytes.data(), bytes.size()), B_OK);
  PackedMessage m;
  ASSERT_EQ(reader.NextMessage(&m), B_OK);
  EXPECT_EQ(m.toName, longName);
  EXPECT_EQ(m.fromName, "Sender");
  EXPECT_EQ(m.text, "text");
  ASSERT_EQ(reader.NextMessage(&m), B_OK);
  EXPECT_EQ(m.subject, "second");
}

TEST(PacketReaderTest, AnUnterminatedDateFieldStaysInsideTheMessage) {
  std::string message = MessageBytes("A", "B", "C", "D");
  for (size_t i = 14; i < 34; i++) message[i] = '7';
  const std::string bytes = HeaderBytes() + message + Terminator();
  PacketReader reader;
  ASSERT_EQ(reader.SetTo(bytes.data(), bytes.size()), B_OK);
  PackedMessage m;
  ASSERT_EQ(reader.NextMessage(&m), B_OK);
  EXPECT_EQ(std::string(m.date), std::string(20, '7'));
  EXPECT_EQ(m.toName, "A");
}

// A file that claims a size: the reader must refuse a huge one before reading a byte of it.
class SizedFile : public BPositionIO {
 public:
  explicit SizedFile(off_t size) : size_(size) {}
  ssize_t ReadAt(off_t, void*, size_t) override {
    reads_++;
    return -1;
  }
  ssize_t WriteAt(off_t, const void*, size_t) override { return -1; }
  off_t Seek(off_t, uint32) override { return 0; }
  off_t Position() const override { return 0; }
  status_t SetSize(off_t) override { return B_ERROR; }
  status_t GetSize(off_t* size) const override {
    *size = size_;
    return B_OK;
  }
  int reads_ = 0;

 private:
  off_t size_;
};

TEST(PacketReaderTest, APacketAboveTheBoundIsAFileErrorWithoutReading) {
  for (off_t size : {static_cast<off_t>(kMaxPacketSize) + 1, off_t{1} << 40}) {
    SizedFile file(size);
    PacketReader reader;
    EXPECT_EQ(reader.SetTo(&file), B_FILE_ERROR) << size;
    EXPECT_EQ(file.reads_, 0) << size;
  }
  // A file that cannot be read whole is a file error too.
  SizedFile unreadable(1000);
  PacketReader reader;
  EXPECT_EQ(reader.SetTo(&unreadable), B_FILE_ERROR);
  PackedMessage m;
  EXPECT_NE(reader.NextMessage(&m), B_OK);
}

TEST(PacketReaderTest, ReadsFromAPositionedStreamFromItsStart) {
  const std::string bytes =
      HeaderBytes() + MessageBytes("All", "Sender", "one", "text") + Terminator();
  BMallocIO io;
  ASSERT_EQ(io.WriteAt(0, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  io.Seek(17, SEEK_SET);
  PacketReader reader;
  ASSERT_EQ(reader.SetTo(&io), B_OK);
  PackedMessage m;
  ASSERT_EQ(reader.NextMessage(&m), B_OK);
  EXPECT_EQ(m.subject, "one");
}

TEST(PacketReaderTest, PacketFileNames) {
  struct NameCase {
    const char* name;
    bool packet;
  };
  for (const NameCase& c : std::vector<NameCase>{{"0001.pkt", true},
                                                 {"0001.PKT", true},
                                                 {"0001.Pkt", false},
                                                 {"0001.pKT", false},
                                                 {"a.b.pkt", true},
                                                 {"pkt", false},
                                                 {"0001.pkt.BAD", false},
                                                 {".pkt", true},
                                                 {"README", false}}) {
    EXPECT_EQ(IsPacketFileName(c.name), c.packet) << c.name;
  }
}

}  // namespace
