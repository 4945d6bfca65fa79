// Outbound files: appending to a packet that is already there (behind its last whole message
// only), and the flow-file lines.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PacketBytes.h"
#include "packets/FlowFile.h"
#include "packets/OutboundPacket.h"
#include "packets/PacketTail.h"
#include "tests/charsets/TempDir.h"

namespace {

TEST(OutboundPacketTest, ANewPacketIsCreatedEmptyAndFinishedWithTheTerminator) {
  TempDir dir;
  ASSERT_TRUE(dir.Ok());
  OutboundPacket packet;
  OutboundPacket::Opened opened;
  ASSERT_EQ(packet.Open(dir.File("2.500.17.0.PKT").c_str(), &opened), B_OK);
  EXPECT_TRUE(opened.created);
  ASSERT_EQ(packet.Append("HEADER+MSG"), B_OK);
  ASSERT_EQ(packet.Finish(), B_OK);
  EXPECT_FALSE(packet.IsOpen());
  EXPECT_EQ(dir.Read("2.500.17.0.PKT"), std::string("HEADER+MSG\0\0", 12));
}

struct TailCase {
  const char* name;
  std::string existing;
  std::string afterOpen;  // the file's bytes once opened
  off_t cut;              // bytes of a torn end taken off
};

// What a kill or power cut leaves of a packet, and where the next message goes: always behind
// the last whole message, never behind a torn one or inside the header.
TEST(OutboundPacketTest, AnExistingPacketIsAppendedToOnlyBehindItsLastWholeMessage) {
  const std::string header = PacketHeaderBytes();
  const std::string first = PackedMessageBytes("AREA:ECHO\rFirst\r");
  const std::string second = PackedMessageBytes("AREA:ECHO\rSecond\r");
  const std::string two = header + first + second;
  const std::vector<TailCase> cases = {
      {"whole: only the terminator goes", two + Terminator(), two, 0},
      {"no terminator: nothing is cut", two, two, 0},
      {"torn inside the text of a message", two + second.substr(0, 60), two, 60},
      {"torn inside the fixed part", two + second.substr(0, 10), two, 10},
      {"torn right after the message type", two + second.substr(0, 2), two, 2},
      {"half a terminator", two + std::string(1, '\0'), two, 1},
      {"zeros where the file grew before its data", two + Terminator() + std::string(4096, '\0'),
       two, 4098},
      {"header only: started over", header, "", 0},
      {"header and terminator: started over", header + Terminator(), "", 0},
      {"header cut short: started over", header.substr(0, 30), "", 30},
      {"a torn first message: started over", header + first.substr(0, 40), "", 98},
      {"empty: a new packet", "", "", 0},
  };
  for (const TailCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ASSERT_TRUE(dir.Ok());
    ASSERT_TRUE(dir.Write("p.PKT", c.existing));
    OutboundPacket packet;
    OutboundPacket::Opened opened;
    ASSERT_EQ(packet.Open(dir.File("p.PKT").c_str(), &opened), B_OK);
    EXPECT_EQ(opened.created, c.afterOpen.empty());
    EXPECT_EQ(opened.cut, c.cut);
    EXPECT_EQ(opened.setAside, "");
    EXPECT_EQ(dir.Read("p.PKT"), c.afterOpen);
    ASSERT_EQ(packet.Append("NEW"), B_OK);
    ASSERT_EQ(packet.Finish(), B_OK);
    EXPECT_EQ(dir.Read("p.PKT"), c.afterOpen + "NEW" + Terminator());
  }
}

TEST(OutboundPacketTest, APacketThatIsNoPacketOfOursIsSetAsideAndANewOneStarted) {
  const std::string header = PacketHeaderBytes();
  const std::string first = PackedMessageBytes("AREA:ECHO\rFirst\r");
  std::string otherVersion = header + first + Terminator();
  otherVersion[18] = 3;
  std::string otherType = header + first + PackedMessageBytes("x");
  otherType[header.size() + first.size()] = 7;
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"a header of another version", otherVersion},
      {"a message of another type", otherType},
      {"bytes behind the terminator", header + first + Terminator() + first},
      {"a name without its end", header + std::string(1, '\2') + std::string(33, '\0') +
                                     std::string(300, 'n') + std::string(1, '\0')},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    TempDir dir;
    ASSERT_TRUE(dir.Ok());
    ASSERT_TRUE(dir.Write("p.PKT", bytes));
    ASSERT_TRUE(dir.Write("p.PKT.bad", "an older one"));
    OutboundPacket packet;
    OutboundPacket::Opened opened;
    ASSERT_EQ(packet.Open(dir.File("p.PKT").c_str(), &opened), B_OK);
    EXPECT_TRUE(opened.created);
    EXPECT_EQ(opened.setAside, dir.File("p.PKT.bad.2"));
    EXPECT_EQ(dir.Read("p.PKT.bad.2"), bytes) << "kept as it was, for a person to look at";
    EXPECT_EQ(dir.Read("p.PKT.bad"), "an older one");
    EXPECT_EQ(dir.Read("p.PKT"), "");
    packet.Close();
  }
}

TEST(OutboundPacketTest, AMessageThePacketHoldsIsKnownByItsBytesWhateverItsDate) {
  const std::string first = PackedMessageBytes("AREA:ECHO\r\x01MSGID: 2:500/17.3 1\rFirst\r");
  const std::string second = PackedMessageBytes("AREA:ECHO\r\x01MSGID: 2:500/17.3 2\rSecond\r");
  TempDir dir;
  ASSERT_TRUE(dir.Ok());
  ASSERT_TRUE(dir.Write("p.PKT", PacketHeaderBytes() + first + second + Terminator()));
  OutboundPacket packet;
  OutboundPacket::Opened opened;
  ASSERT_EQ(packet.Open(dir.File("p.PKT").c_str(), &opened), B_OK);
  EXPECT_EQ(opened.held.size(), 2u);
  std::string repacked = first;
  repacked.replace(PackedMessageOffset::kDate, 19, "06 Mar 99  08:00:00");
  EXPECT_EQ(opened.held.count(PackedMessageKey(repacked)), 1u) << "packed again later";
  std::string edited = first;
  edited[edited.size() - 3] = 'X';
  EXPECT_EQ(opened.held.count(PackedMessageKey(edited)), 0u) << "changed since";
  packet.Close();
}

TEST(OutboundPacketTest, AnAbandonedOpeningLeavesAWholePacket) {
  const std::string kept = PacketHeaderBytes() + PackedMessageBytes("AREA:ECHO\rKept\r");
  for (const bool terminated : {true, false}) {
    SCOPED_TRACE(terminated ? "it had its terminator" : "it had lost its terminator");
    TempDir dir;
    ASSERT_TRUE(dir.Ok());
    ASSERT_TRUE(dir.Write("p.PKT", kept + (terminated ? Terminator() : "")));
    OutboundPacket packet;
    OutboundPacket::Opened opened;
    ASSERT_EQ(packet.Open(dir.File("p.PKT").c_str(), &opened), B_OK);
    ASSERT_EQ(packet.Append(PackedMessageBytes("AREA:ECHO\rGone\r")), B_OK);
    packet.Abandon();
    EXPECT_EQ(dir.Read("p.PKT"), kept + Terminator());
  }
}

TEST(OutboundPacketTest, AFailedOpenReportsTheError) {
  TempDir dir;
  ASSERT_TRUE(dir.Ok());
  OutboundPacket packet;
  OutboundPacket::Opened opened;
  EXPECT_NE(packet.Open(dir.File("missing/p.PKT").c_str(), &opened), B_OK);
  EXPECT_FALSE(packet.IsOpen());
  EXPECT_NE(packet.Append("x"), B_OK);
  EXPECT_NE(packet.Finish(), B_OK);
}

struct LineCase {
  const char* name;
  std::string path;
  status_t packetStatus;
  std::string packetLine;
  std::string attachLine;
};

TEST(FlowFileTest, LinesNameFilesByFullPath) {
  const std::vector<LineCase> cases = {
      {"packet and file", "/var/spool/out/2.500.17.0.PKT", B_OK, "-/var/spool/out/2.500.17.0.PKT\n",
       "/var/spool/out/2.500.17.0.PKT\n"},
      {"blank inside the path", "/home/u/My File.txt", B_OK, "-/home/u/My File.txt\n",
       "/home/u/My File.txt\n"},
      {"bare name", "2.500.17.0.PKT", B_BAD_VALUE, "", ""},
      {"relative path", "out/file", B_BAD_VALUE, "", ""},
      {"empty", "", B_BAD_VALUE, "", ""},
      {"LF inside", "/tmp/a\n/etc/passwd", B_BAD_VALUE, "", ""},
      {"CR inside", "/tmp/a\r", B_BAD_VALUE, "", ""},
      {"NUL inside", std::string("/tmp/a\0b", 8), B_BAD_VALUE, "", ""},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string packetLine = "unchanged";
    std::string attachLine = "unchanged";
    EXPECT_EQ(FlowFilePacketLine(c.path, &packetLine), c.packetStatus);
    EXPECT_EQ(FlowFileAttachLine(c.path, &attachLine), c.packetStatus);
    if (c.packetStatus == B_OK) {
      EXPECT_EQ(packetLine, c.packetLine);
      EXPECT_EQ(attachLine, c.attachLine);
    } else {
      EXPECT_EQ(packetLine, "unchanged");
      EXPECT_EQ(attachLine, "unchanged");
    }
  }
}

TEST(FlowFileTest, LinesAreAppended) {
  TempDir dir;
  ASSERT_TRUE(dir.Ok());
  const std::string flo = dir.File("2.500.17.0.FLO");
  ASSERT_EQ(AppendFlowFileLine(flo.c_str(), "-/out/2.500.17.0.PKT\n"), B_OK);
  ASSERT_EQ(AppendFlowFileLine(flo.c_str(), "/home/u/file.zip\n"), B_OK);
  EXPECT_EQ(dir.Read("2.500.17.0.FLO"), "-/out/2.500.17.0.PKT\n/home/u/file.zip\n");
  EXPECT_NE(AppendFlowFileLine(dir.File("no/such.FLO").c_str(), "x\n"), B_OK);
}

}  // namespace
