// Outbound files: appending to a packet that is already there, and the flow-file lines.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "packets/FlowFile.h"
#include "packets/OutboundPacket.h"
#include "tests/charsets/TempDir.h"

namespace {

TEST(OutboundPacketTest, ANewPacketIsCreatedEmptyAndFinishedWithTheTerminator) {
  TempDir dir;
  ASSERT_TRUE(dir.Ok());
  OutboundPacket packet;
  bool created = false;
  ASSERT_EQ(packet.Open(dir.File("2.500.17.0.PKT").c_str(), &created), B_OK);
  EXPECT_TRUE(created);
  ASSERT_EQ(packet.Append("HEADER+MSG"), B_OK);
  ASSERT_EQ(packet.Finish(), B_OK);
  EXPECT_FALSE(packet.IsOpen());
  EXPECT_EQ(dir.Read("2.500.17.0.PKT"), std::string("HEADER+MSG\0\0", 12));
}

struct AppendCase {
  const char* name;
  std::string existing;
  bool created;
  std::string afterOpen;  // the file's bytes once opened
};

TEST(OutboundPacketTest, AnExistingPacketLosesOnlyItsTerminator) {
  const std::string body500 = std::string(498, 'm');
  const std::vector<AppendCase> cases = {
      {"500 bytes are cut to 498", body500 + std::string(2, '\0'), false, body500},
      {"an empty file counts as new", "", true, ""},
      {"no terminator: nothing is cut", std::string(10, 'm'), false, std::string(10, 'm')},
      {"half a terminator: nothing is cut", std::string(9, 'm') + std::string(1, '\0'), false,
       std::string(9, 'm') + std::string(1, '\0')},
      {"one byte", "m", false, "m"},
  };
  for (const AppendCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ASSERT_TRUE(dir.Ok());
    ASSERT_TRUE(dir.Write("p.PKT", c.existing));
    OutboundPacket packet;
    bool created = !c.created;
    ASSERT_EQ(packet.Open(dir.File("p.PKT").c_str(), &created), B_OK);
    EXPECT_EQ(created, c.created);
    EXPECT_EQ(dir.Read("p.PKT"), c.afterOpen);
    ASSERT_EQ(packet.Append("NEW"), B_OK);
    ASSERT_EQ(packet.Finish(), B_OK);
    EXPECT_EQ(dir.Read("p.PKT"), c.afterOpen + std::string("NEW\0\0", 5));
  }
}

TEST(OutboundPacketTest, AFailedOpenReportsTheError) {
  TempDir dir;
  ASSERT_TRUE(dir.Ok());
  OutboundPacket packet;
  bool created = false;
  EXPECT_NE(packet.Open(dir.File("missing/p.PKT").c_str(), &created), B_OK);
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
