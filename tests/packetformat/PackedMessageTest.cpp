// Writing packed messages: the fixed part, the cut of names and subject, the strings behind it.

#include "packets/PackedMessage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "packets/CharSet.h"
#include "tests/packetformat/PacketFixture.h"

namespace {

struct Written {
  std::string bytes;
  std::string padded;  // what `read` points into
  PackedMessage read;
  size_t next = 0;
};

// Returned through a pointer: the views of `read` must keep pointing into `padded`.
void WriteAndRead(const PackedMessage& m, const CharSet& set, Written* out) {
  Written& w = *out;
  ByteWriter writer(&w.bytes);
  m.Write(&writer, set);
  // Four zero bytes behind, as the packet reader has them.
  w.padded = w.bytes + std::string(4, '\0');
  ByteReader reader(w.padded.data(), w.padded.size());
  EXPECT_EQ(w.read.Read(reader, 0, &w.next), B_OK);
}

TEST(PackedMessageTest, TheFixedPartHoldsEachWordAtItsOffset) {
  PackedMessage m;
  m.origNode = 3;
  m.destNode = 17;
  m.origNet = 501;
  m.destNet = 500;
  m.attributes = kPackedAttributeFileAttached;
  memcpy(m.date, "05 Mar 99  07:04:09", 19);
  m.toName = "To";
  m.fromName = "From";
  m.subject = "Subj";
  m.text = "Text\r";
  CharSet set;
  Written w;
  WriteAndRead(m, set, &w);
  EXPECT_EQ(WordAt(w.bytes, 0), 2);
  EXPECT_EQ(WordAt(w.bytes, 2), 3);
  EXPECT_EQ(WordAt(w.bytes, 4), 17);
  EXPECT_EQ(WordAt(w.bytes, 6), 501);
  EXPECT_EQ(WordAt(w.bytes, 8), 500);
  EXPECT_EQ(WordAt(w.bytes, 10), 0x0010);
  EXPECT_EQ(WordAt(w.bytes, 12), 0);
  EXPECT_EQ(w.bytes.substr(14, 20), std::string("05 Mar 99  07:04:09\0", 20));
  EXPECT_EQ(w.bytes.substr(34), std::string("To\0From\0Subj\0Text\r\0", 19));
  EXPECT_EQ(w.next, w.bytes.size());
}

struct CutCase {
  const char* name;
  bool utf8;
  std::string to;
  std::string subject;
  std::string writtenTo;
  std::string writtenSubject;
};

TEST(PackedMessageTest, NamesAndSubjectAreCutToTheWireLimitsInBytes) {
  // The wire allows 36 bytes for a name and 72 for the subject, each with its NUL; a tosser
  // refuses the whole packet over one longer field.
  const std::string cyr = "\xD0\x96";  // one character, two bytes
  std::string cyr40, cyr17;
  for (int i = 0; i < 40; i++) cyr40 += cyr;
  for (int i = 0; i < 17; i++) cyr17 += cyr;  // 34 bytes: a 35th would split a character
  std::string euro80, euro23;
  for (int i = 0; i < 80; i++) euro80 += "\xE2\x82\xAC";
  for (int i = 0; i < 23; i++) euro23 += "\xE2\x82\xAC";  // 69 bytes; 24 would be 72
  const std::string mixed = "a" + cyr40;  // 35 bytes end on a boundary: "a" and 17 characters
  const std::vector<CutCase> cases = {
      {"40 bytes become 35", false, std::string(40, 'a'), "s", std::string(35, 'a'), "s"},
      {"35 bytes stay", false, std::string(35, 'b'), "s", std::string(35, 'b'), "s"},
      {"36 bytes become 35", false, std::string(36, 'c'), "s", std::string(35, 'c'), "s"},
      {"subject of 80 becomes 71", false, "t", std::string(80, 'x'), "t", std::string(71, 'x')},
      {"subject of 71 stays", false, "t", std::string(71, 'y'), "t", std::string(71, 'y')},
      {"subject of 72 becomes 71", false, "t", std::string(72, 'z'), "t", std::string(71, 'z')},
      {"UTF-8 cuts bytes on a character boundary", true, cyr40, euro80, cyr17, euro23},
      {"UTF-8 cut that fits exactly", true, mixed, "s", "a" + cyr17, "s"},
  };
  for (const CutCase& c : cases) {
    SCOPED_TRACE(c.name);
    CharSet set;
    if (c.utf8) {
      ASSERT_EQ(set.SetTo("UTF-8"), B_OK);
    }
    PackedMessage m;
    m.toName = c.to;
    m.fromName = c.to;
    m.subject = c.subject;
    m.text = "body";
    Written w;
    WriteAndRead(m, set, &w);
    EXPECT_EQ(w.read.toName, c.writtenTo);
    EXPECT_EQ(w.read.fromName, c.writtenTo);
    EXPECT_EQ(w.read.subject, c.writtenSubject);
    EXPECT_EQ(w.read.text, "body");
  }
}

TEST(PackedMessageTest, AStringEndsAtItsFirstNul) {
  // A NUL inside a field would end it on the wire and shift every field behind it.
  PackedMessage m;
  const std::string to("Al\0l", 4);
  const std::string text("line\0hidden", 11);
  m.toName = to;
  m.fromName = "From";
  m.subject = "Subj";
  m.text = text;
  CharSet set;
  Written w;
  WriteAndRead(m, set, &w);
  EXPECT_EQ(w.read.toName, "Al");
  EXPECT_EQ(w.read.fromName, "From");
  EXPECT_EQ(w.read.text, "line");
}

TEST(PackedMessageTest, ReadingStopsAtTheBufferEnd) {
  // Strings that run into the end of the buffer end there; nothing beyond is touched.
  const std::string bytes = MessageBytes("To", "From", "Subject", "Text");
  for (size_t cut = kPackedFixedSize; cut < bytes.size(); cut++) {
    const std::string part = bytes.substr(0, cut);
    ByteReader reader(part.data(), part.size());
    PackedMessage m;
    size_t next = 0;
    ASSERT_EQ(m.Read(reader, 0, &next), B_OK) << cut;
    EXPECT_LE(next, part.size()) << cut;
  }
  for (size_t cut = 0; cut < kPackedFixedSize; cut++) {
    const std::string part = bytes.substr(0, cut);
    ByteReader reader(part.data(), part.size());
    PackedMessage m;
    size_t next = 0;
    EXPECT_EQ(m.Read(reader, 0, &next), B_BAD_VALUE) << cut;
  }
}

}  // namespace
