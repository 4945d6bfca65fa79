// Where each destination's files go in the two outbound layouts, and appends that fail part way
// leaving the packet as it was.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PacketBytes.h"
#include "app/Message.h"
#include "packets/OutboundLayout.h"
#include "packets/OutboundPacket.h"
#include "store/Settings.h"
#include "store/ZoneOutbounds.h"
#include "tests/charsets/TempDir.h"

namespace {

FidoAddr Addr(const char* text) {
  FidoAddr address;
  address = text;
  return address;
}

struct LayoutCase {
  const char* label;
  OutboundStyle style;
  const char* destination;
  int16 homeZone;
  const char* packet;
  const char* flowFile;
  const char* busyFile;
};

TEST(OutboundLayoutTest, EachStyleNamesTheFilesOfADestination) {
  const std::vector<LayoutCase> cases = {
      {"flat node", OutboundStyle::kFlat, "2:500/17.0", 2, "/o/out/2.500.17.0.PKT",
       "/o/out/2.500.17.0.FLO", ""},
      {"flat point of another zone", OutboundStyle::kFlat, "1:2/3.4", 2, "/o/out/1.2.3.4.PKT",
       "/o/out/1.2.3.4.FLO", ""},
      {"binkley node", OutboundStyle::kBinkley, "2:500/17.0", 2, "/o/out/01f40011.out",
       "/o/out/01f40011.flo", "/o/out/01f40011.bsy"},
      {"binkley point", OutboundStyle::kBinkley, "2:500/17.5", 2,
       "/o/out/01f40011.pnt/00000005.out", "/o/out/01f40011.pnt/00000005.flo",
       "/o/out/01f40011.pnt/00000005.bsy"},
      {"binkley other zone", OutboundStyle::kBinkley, "21:65535/4096.0", 2,
       "/o/out.015/ffff1000.out", "/o/out.015/ffff1000.flo", "/o/out.015/ffff1000.bsy"},
      {"binkley zone of the point itself", OutboundStyle::kBinkley, "21:1/1.0", 21,
       "/o/out/00010001.out", "/o/out/00010001.flo", "/o/out/00010001.bsy"},
      {"binkley without an own zone", OutboundStyle::kBinkley, "3:1/1.0", 0, "/o/out/00010001.out",
       "/o/out/00010001.flo", "/o/out/00010001.bsy"},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.label);
    const OutboundLayout layout("/o/out/", c.style);
    const OutboundFiles files = layout.FilesFor(Addr(c.destination), c.homeZone);
    EXPECT_EQ(files.packet, c.packet);
    EXPECT_EQ(files.flowFile, c.flowFile);
    EXPECT_EQ(files.busyFile, c.busyFile);
    EXPECT_EQ(files.flowListsPacket, c.style == OutboundStyle::kFlat);
    EXPECT_EQ(files.directory + "/" + files.packetName, files.packet);
  }
}

// The mailer reads its home zone (the zone of the point's default address) from the outbound
// itself, whatever zone the area is of; another zone from "<outbound>.ZZZ" unless its network
// has an outbound of its own.
TEST(OutboundLayoutTest, TheMailersHomeZoneAndTheZonesOwnOutboundsPlaceThePackets) {
  struct ZoneCase {
    const char* label;
    const char* defaultAddress;  // nullptr: the settings name none
    std::vector<std::string> zoneOutbounds;
    OutboundStyle style;
    const char* destination;
    int16 areaZone;
    const char* packet;
  };
  const std::vector<ZoneCase> cases = {
      {"an area of a second network",
       "2:500/17.3",
       {},
       OutboundStyle::kBinkley,
       "21:1/100.0",
       21,
       "/o/out.015/00010064.out"},
      {"the home zone from an area of a second network",
       "2:500/17.3",
       {},
       OutboundStyle::kBinkley,
       "2:500/17.0",
       21,
       "/o/out/01f40011.out"},
      {"no default address: the area's own zone",
       nullptr,
       {},
       OutboundStyle::kBinkley,
       "21:1/100.0",
       21,
       "/o/out/00010064.out"},
      {"a network with an outbound of its own",
       "2:500/17.3",
       {"21 /o/othernet/"},
       OutboundStyle::kBinkley,
       "21:1/100.0",
       21,
       "/o/othernet/00010064.out"},
      {"a point of that network",
       "2:500/17.3",
       {"21 /o/othernet"},
       OutboundStyle::kBinkley,
       "21:1/100.7",
       21,
       "/o/othernet/00010064.pnt/00000007.out"},
      {"another zone of it",
       "2:500/17.3",
       {"21 /o/othernet"},
       OutboundStyle::kBinkley,
       "22:1/100.0",
       21,
       "/o/out.016/00010064.out"},
      {"values that do not read are left out",
       "2:500/17.3",
       {"0 /o/zero", "21 relative", "x"},
       OutboundStyle::kBinkley,
       "21:1/100.0",
       21,
       "/o/out.015/00010064.out"},
      {"a flat outbound names the zone in the file",
       "2:500/17.3",
       {"21 /o/othernet"},
       OutboundStyle::kFlat,
       "21:1/100.0",
       21,
       "/o/out/21.1.100.0.PKT"},
  };
  for (const ZoneCase& c : cases) {
    SCOPED_TRACE(c.label);
    BMessage settings;
    settings.AddString(OUTBOUND, "/o/out");
    settings.AddString(OUTBOUND_STYLE,
                       c.style == OutboundStyle::kBinkley ? OUTBOUND_STYLE_BINKLEY : "Flat");
    if (c.defaultAddress != nullptr) settings.AddString(DEFAULT_YOURFIDO, c.defaultAddress);
    for (const std::string& value : c.zoneOutbounds) settings.AddString(ZONE_OUTBOUND, value);
    const OutboundFiles files =
        OutboundLayout::FromSettings(settings).FilesFor(Addr(c.destination), c.areaZone);
    EXPECT_EQ(files.packet, c.packet);
    EXPECT_EQ(files.directory + "/" + files.packetName, files.packet);
  }
}

TEST(OutboundLayoutTest, TheSettingChoosesTheStyle) {
  const struct {
    const char* value;  // nullptr: the key is missing
    OutboundStyle style;
  } cases[] = {{nullptr, OutboundStyle::kFlat},
               {"Flat", OutboundStyle::kFlat},
               {"Binkley", OutboundStyle::kBinkley},
               {"binkley", OutboundStyle::kFlat},
               {"", OutboundStyle::kFlat}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value != nullptr ? c.value : "(missing)");
    BMessage settings;
    if (c.value != nullptr) settings.AddString(OUTBOUND_STYLE, c.value);
    EXPECT_EQ(OutboundLayout::StyleOf(settings), c.style);
  }
}

class OutboundPacketFullTest : public ::testing::Test {
 protected:
  void TearDown() override { OutboundPacket::SetSizeLimitForTesting(-1); }
  TempDir dir_;
};

TEST_F(OutboundPacketFullTest, AWriteThatFailsPartWayIsCutOffAgain) {
  ASSERT_TRUE(dir_.Ok());
  const std::string old = PacketHeaderBytes() + PackedMessageBytes("AREA:ECHO\rOld\r");
  const off_t oldSize = static_cast<off_t>(old.size());
  ASSERT_TRUE(dir_.Write("p.PKT", old + Terminator()));
  OutboundPacket packet;
  OutboundPacket::Opened opened;
  ASSERT_EQ(packet.Open(dir_.File("p.PKT").c_str(), &opened), B_OK);
  OutboundPacket::SetSizeLimitForTesting(oldSize + 15);
  EXPECT_EQ(packet.Append("0123456789"), B_OK);
  // Half of this one would fit; none of it stays.
  EXPECT_EQ(packet.Append("ABCDEFGHIJ"), B_DEVICE_FULL);
  EXPECT_EQ(packet.Size(), oldSize + 10);
  EXPECT_EQ(dir_.Read("p.PKT"), old + "0123456789");
  OutboundPacket::SetSizeLimitForTesting(-1);
  EXPECT_EQ(packet.Finish(), B_OK);
  EXPECT_EQ(dir_.Read("p.PKT"), old + "0123456789" + Terminator());
}

TEST_F(OutboundPacketFullTest, ATerminatorThatDoesNotFitPutsThePacketBack) {
  ASSERT_TRUE(dir_.Ok());
  const std::string old =
      PacketHeaderBytes() + PackedMessageBytes("AREA:ECHO\rOld\r") + Terminator();
  ASSERT_TRUE(dir_.Write("p.PKT", old));
  OutboundPacket packet;
  OutboundPacket::Opened opened;
  ASSERT_EQ(packet.Open(dir_.File("p.PKT").c_str(), &opened), B_OK);
  OutboundPacket::SetSizeLimitForTesting(static_cast<off_t>(old.size()) + 9);
  ASSERT_EQ(packet.Append("0123456789"), B_OK);
  // No room for the terminator: what this opening added does not count as written.
  EXPECT_EQ(packet.Finish(), B_DEVICE_FULL);
  EXPECT_FALSE(packet.IsOpen());
  EXPECT_EQ(dir_.Read("p.PKT"), old);
}

}  // namespace
