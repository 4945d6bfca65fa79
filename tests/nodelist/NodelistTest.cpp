// The nodelist as the reader compiles it: the standard weekly list with zones, regions, hosts,
// hubs, nodes and points, a nodediff that adds, changes and removes nodes, a point list in the
// Boss format, damaged lines left out with a trace, and lookups by address and by sysop name.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "NodelistMaker.h"
#include "app/Message.h"
#include "nodelist/AddressBook.h"
#include "nodelist/AddressLookup.h"
#include "nodelist/Nodediff.h"
#include "nodelist/NodelistCompiler.h"
#include "nodelist/NodelistIndex.h"
#include "nodelist/NodelistLine.h"
#include "store/Settings.h"
#include "tests/packets/crashmail_sandbox.h"

namespace {

const char* const kHeader003 = ";A Test Nodelist for Friday, January 3, 2025 -- Day number 003";
const char* const kHeader010 = ";A Test Nodelist for Friday, January 10, 2025 -- Day number 010";

std::vector<std::string> WeekOne() {
  return {
      ";S Systems of zone 2 for the test",
      "Zone,2,Europe_Zone,Europe,Zone_Coordinator,-Unpublished-,300,CM",
      "Region,24,Germany,Germany,Region_Coordinator,-Unpublished-,300,CM",
      "Host,2400,Berlin_Net,Berlin,Host_Sysop,49-30-1000,300,CM,IBN",
      "Hub,100,Berlin_Hub,Berlin,Hub_Sysop,49-30-1100,300,IBN",
      ",101,Spree_BBS,Berlin,Anna_Schmidt,49-30-1101,300,IBN",
      "Pvt,102,Quiet_Place,Berlin,J\xC3\x96RG_M\xC3\x9CLLER,-Unpublished-,300,IBN",
      "Hold,103,Held_System,Potsdam,Hold_Sysop,49-331-1103,300",
      "Down,104,Down_System,Potsdam,Gone_Sysop,49-331-1104,300",
      "Point,1,Anna_at_home,Berlin,Anna_Schmidt,-Unpublished-,300",
      "Host,2401,Hamburg_Net,Hamburg,Harbour_Host,49-40-1000,300,CM",
      ",1,Elbe_Mail,Hamburg,Peter_Meier,49-40-1001,300,IBN",
      "this line is damaged",
      ",2,Alster_Box,Hamburg,Anne_Berg,49-40-1002,300,IBN",
      "Zone,3,Asia_Pacific,Sydney,Zone_Three,-Unpublished-,300,CM",
      "Host,712,Sydney_Net,Sydney,Bruce_Host,61-2-1000,300,CM",
      ",5,Harbour_BBS,Sydney,Anna_Lee,61-2-1005,300,IBN",
  };
}

// The next week: 2:2400/105 added, 2:2400/101 has a new sysop, 2:2400/104 is gone.
std::vector<std::string> WeekTwo() {
  std::vector<std::string> lines = WeekOne();
  lines[5] = ",101,Spree_BBS,Berlin,Anna_Schmidt-Lange,49-30-1101,300,IBN";
  lines.erase(lines.begin() + 8);
  lines.insert(lines.begin() + 8, ",105,New_Node,Potsdam,Nadia_Neu,49-331-1105,300,IBN");
  return lines;
}

class NodelistTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = MakeTempDir("mobek-nodelist");
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override { RemoveTree(dir_); }

  void Write(const std::string& name, const std::string& text, time_t modified = 0) {
    std::ofstream(dir_ + "/" + name, std::ios::binary | std::ios::trunc) << text;
    if (modified != 0) {
      const struct timespec times[2] = {{modified, 0}, {modified, 0}};
      ASSERT_EQ(utimensat(AT_FDCWD, (dir_ + "/" + name).c_str(), times, 0), 0);
    }
  }

  BMessage Settings(const std::string& nodelist, const std::string& points = "") {
    BMessage settings;
    settings.AddString(NODELIST_FILE, (dir_ + "/" + nodelist).c_str());
    if (!points.empty()) settings.AddString(POINTLIST_FILE, (dir_ + "/" + points).c_str());
    return settings;
  }

  std::string IndexPath() const { return dir_ + "/" + NODELIST_INDEX_NAME; }

  std::unique_ptr<NodelistIndex> Compile(const BMessage& settings, CompileReport* report) {
    bool compiled = false;
    EXPECT_EQ(UpdateNodelistIndex(settings, IndexPath(), report, &compiled), B_OK);
    EXPECT_TRUE(compiled);
    return NodelistIndex::Load(IndexPath());
  }

  std::string dir_;
};

std::string SysopOf(const NodelistIndex& index, const char* address) {
  FidoAddr wanted;
  wanted = address;
  NodeEntry entry;
  return index.Find(wanted, &entry) ? entry.sysop : "(none)";
}

TEST_F(NodelistTest, EveryKindOfLineIsFoundByItsAddress) {
  Write("NODELIST.003", ListText(kHeader003, WeekOne()));
  CompileReport report;
  testing::internal::CaptureStdout();
  const auto index = Compile(Settings("NODELIST.003"), &report);
  const std::string printed = testing::internal::GetCapturedStdout();
  ASSERT_NE(index, nullptr);
  struct Case {
    const char* address;
    NodeKind kind;
    const char* system;
    const char* place;
    const char* sysop;
  };
  const Case cases[] = {
      {"2:2/0", NodeKind::kZone, "Europe Zone", "Europe", "Zone Coordinator"},
      {"2:24/0", NodeKind::kRegion, "Germany", "Germany", "Region Coordinator"},
      {"2:2400/0", NodeKind::kHost, "Berlin Net", "Berlin", "Host Sysop"},
      {"2:2400/100", NodeKind::kHub, "Berlin Hub", "Berlin", "Hub Sysop"},
      {"2:2400/101", NodeKind::kNode, "Spree BBS", "Berlin", "Anna Schmidt"},
      {"2:2400/102", NodeKind::kPvt, "Quiet Place", "Berlin", "J\xC3\x96RG M\xC3\x9CLLER"},
      {"2:2400/103", NodeKind::kHold, "Held System", "Potsdam", "Hold Sysop"},
      {"2:2400/104", NodeKind::kDown, "Down System", "Potsdam", "Gone Sysop"},
      {"2:2400/104.1", NodeKind::kPoint, "Anna at home", "Berlin", "Anna Schmidt"},
      {"2:2401/1", NodeKind::kNode, "Elbe Mail", "Hamburg", "Peter Meier"},
      {"2:2401/2", NodeKind::kNode, "Alster Box", "Hamburg", "Anne Berg"},
      {"3:712/5", NodeKind::kNode, "Harbour BBS", "Sydney", "Anna Lee"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    FidoAddr address;
    address = c.address;
    NodeEntry entry;
    ASSERT_TRUE(index->Find(address, &entry));
    EXPECT_EQ(entry.kind, c.kind);
    EXPECT_EQ(entry.system, c.system);
    EXPECT_EQ(entry.place, c.place);
    EXPECT_EQ(entry.sysop, c.sysop);
  }
  // The table and the three lines of the second zone's net and its own.
  EXPECT_EQ(index->Count(), std::size(cases) + 3);
  EXPECT_EQ(SysopOf(*index, "2:2400/105"), "(none)");
  // The damaged line is left out with a trace; everything after it still counts.
  EXPECT_EQ(report.damaged, 1u);
  ASSERT_EQ(report.traces.size(), 1u);
  EXPECT_NE(report.traces[0].find("NODELIST.003 line 14 skipped"), std::string::npos)
      << report.traces[0];
  EXPECT_NE(report.traces[0].find("this line is damaged"), std::string::npos);
  EXPECT_NE(printed.find("line 14 skipped"), std::string::npos);
}

TEST_F(NodelistTest, SysopNamesCompleteWithoutLetterCase) {
  Write("NODELIST.003", ListText(kHeader003, WeekOne()));
  CompileReport report;
  const auto index = Compile(Settings("NODELIST.003"), &report);
  ASSERT_NE(index, nullptr);
  auto names = [&](const char* prefix) {
    std::string found;
    for (const NodeEntry& entry : index->SysopsStartingWith(prefix, 10))
      found += entry.sysop + "@" + entry.address.ToText().c_str() + ";";
    return found;
  };
  EXPECT_EQ(names("anna"),
            "Anna Lee@3:712/5.0;Anna Schmidt@2:2400/101.0;Anna Schmidt@2:2400/104.1;");
  EXPECT_EQ(names("ANNA S"), "Anna Schmidt@2:2400/101.0;Anna Schmidt@2:2400/104.1;");
  EXPECT_EQ(names("Ann"), names("anna") + "Anne Berg@2:2401/2.0;");
  // One case fold for every script: "jörg" finds "JÖRG".
  EXPECT_EQ(names("j\xC3\xB6rg"), "J\xC3\x96RG M\xC3\x9CLLER@2:2400/102.0;");
  EXPECT_EQ(names("Zelda"), "");
  EXPECT_EQ(names(""), "");
  EXPECT_EQ(index->SysopsStartingWith("a", 2).size(), 2u);
}

TEST_F(NodelistTest, NodediffAddsChangesAndRemovesNodes) {
  const std::string week1 = ListText(kHeader003, WeekOne());
  const std::string week2 = ListText(kHeader010, WeekTwo());
  Write("NODELIST.003", week1, 1000);
  Write("NODEDIFF.010", DiffText(week1, week2), 2000);
  CompileReport report;
  const auto index = Compile(Settings("NODELIST.003"), &report);
  ASSERT_NE(index, nullptr);
  EXPECT_EQ(report.diffsApplied, 1u);
  EXPECT_EQ(SysopOf(*index, "2:2400/105"), "Nadia Neu");
  EXPECT_EQ(SysopOf(*index, "2:2400/101"), "Anna Schmidt-Lange");
  EXPECT_EQ(SysopOf(*index, "2:2400/104"), "(none)");
  // The point that followed the removed node now belongs to the node before it in the new list.
  EXPECT_EQ(SysopOf(*index, "2:2400/105.1"), "Anna Schmidt");
  EXPECT_EQ(index->SysopsStartingWith("nadia", 5).size(), 1u);
  EXPECT_TRUE(index->SysopsStartingWith("gone", 5).empty());

  // Applied by hand, the diff gives the new week's list byte for byte.
  std::string applied, why;
  ASSERT_EQ(ApplyNodediff(week1, DiffText(week1, week2), &applied, &why), B_OK) << why;
  EXPECT_EQ(applied + "\x1A", week2);
}

TEST_F(NodelistTest, DiffsThatContinueEachOtherApplyInTurnWhateverTheirFilesAge) {
  const std::string week1 = ListText(kHeader003, WeekOne());
  const std::string week2 = ListText(kHeader010, WeekTwo());
  std::vector<std::string> lines = WeekTwo();
  lines[5] = ",101,Spree_BBS,Berlin,Anna_Third,49-30-1101,300,IBN";
  const std::string week3 =
      ListText(";A Test Nodelist for Friday, January 17, 2025 -- Day number 017", lines);
  Write("NODELIST.003", week1, 1000);
  // The second week's diff looks older than the first's: it applies once the first has.
  Write("NODEDIFF.017", DiffText(week2, week3), 1500);
  Write("NODEDIFF.010", DiffText(week1, week2), 2000);
  CompileReport report;
  const auto index = Compile(Settings("NODELIST.003"), &report);
  ASSERT_NE(index, nullptr);
  EXPECT_EQ(report.diffsApplied, 2u);
  EXPECT_EQ(SysopOf(*index, "2:2400/101"), "Anna Third");
  EXPECT_EQ(SysopOf(*index, "2:2400/105"), "Nadia Neu");
}

// The lists in these tests state a CRC made by NodelistCrc itself; the check value of the
// CRC-16 with polynomial 0x1021 and start 0 ties it to what the lists' makers compute.
TEST(NodelistCrcTest, GivesTheCheckValueOfItsCrc) {
  EXPECT_EQ(NodelistCrc("123456789"), 0x31C3);
  EXPECT_EQ(NodelistCrc(""), 0);
}

TEST_F(NodelistTest, ADiffOfAnotherListOrWithABadCrcIsNotApplied) {
  const std::string week1 = ListText(kHeader003, WeekOne());
  const std::string week2 = ListText(kHeader010, WeekTwo());
  const std::string diff = DiffText(week1, week2);
  std::string result, why;
  EXPECT_EQ(ApplyNodediff(week2, diff, &result, &why), B_MISMATCHED_VALUES);
  // A changed node line no longer gives the CRC that the new first line names.
  std::string tampered = diff;
  const size_t at = tampered.find("Nadia_Neu");
  ASSERT_NE(at, std::string::npos);
  tampered.replace(at, 5, "Nadja");
  EXPECT_EQ(ApplyNodediff(week1, tampered, &result, &why), B_BAD_DATA);
  EXPECT_NE(why.find("CRC"), std::string::npos) << why;
  // A copy past the end of the old list.
  EXPECT_EQ(ApplyNodediff(week1, std::string(FirstLine(week1)) + "\r\nC900\r\n", &result, &why),
            B_BAD_DATA);
  EXPECT_EQ(ApplyNodediff(week1, std::string(FirstLine(week1)) + "\r\nX1\r\n", &result, &why),
            B_BAD_DATA);

  // In the compiler the bad diff is traced and the list stays as it was.
  Write("NODELIST.003", week1, 1000);
  Write("NODEDIFF.010", tampered, 2000);
  CompileReport report;
  testing::internal::CaptureStdout();
  const auto index = Compile(Settings("NODELIST.003"), &report);
  testing::internal::GetCapturedStdout();
  ASSERT_NE(index, nullptr);
  EXPECT_EQ(report.diffsApplied, 0u);
  EXPECT_EQ(SysopOf(*index, "2:2400/104"), "Gone Sysop");
  bool traced = false;
  for (const std::string& trace : report.traces)
    traced = traced || trace.find("NODEDIFF.010 not applied") != std::string::npos;
  EXPECT_TRUE(traced);
}

TEST_F(NodelistTest, ThePointListAddsPointsOfItsBosses) {
  Write("NODELIST.003", ListText(kHeader003, WeekOne()));
  Write("POINTS24.TXT",
        ";A Points of Berlin\r\n"
        "Boss,2:2400/101\r\n"
        ",1,Anna_Laptop,Berlin,Anna_Schmidt,-Unpublished-,300,IBN\r\n"
        "Point,7,Kai_Point,Berlin,Kai_Kunze,-Unpublished-,300\r\n"
        "Boss,2:2401\r\n"
        ",3,Orphan,Nowhere,Lost_Point,-Unpublished-,300\r\n"
        "Boss,2:2401/2\r\n"
        "Pvt,4,Quiet_Point,Hamburg,Paul_Punkt,-Unpublished-,300\r\n\x1A");
  CompileReport report;
  testing::internal::CaptureStdout();
  const auto index = Compile(Settings("NODELIST.003", "POINTS24.TXT"), &report);
  testing::internal::GetCapturedStdout();
  ASSERT_NE(index, nullptr);
  EXPECT_EQ(SysopOf(*index, "2:2400/101.1"), "Anna Schmidt");
  EXPECT_EQ(SysopOf(*index, "2:2400/101.7"), "Kai Kunze");
  EXPECT_EQ(SysopOf(*index, "2:2401/2.4"), "Paul Punkt");
  // A Boss line without a node is damaged, and so are the points under the boss before it.
  EXPECT_EQ(SysopOf(*index, "2:2401/2.3"), "(none)");
  EXPECT_GE(report.damaged, 2u);
  // The nodes of the list are all there too.
  EXPECT_EQ(SysopOf(*index, "2:2401/1"), "Peter Meier");
}

TEST_F(NodelistTest, TheNewestWeeklyListIsTakenAndCompiledOnlyWhenSomethingChanged) {
  Write("NODELIST.360", ListText(kHeader003, {"Zone,2,Old,Old,Old_Sysop,-,300"}), 1000);
  Write("NODELIST.003", ListText(kHeader003, WeekOne()), 2000);
  // The setting may name last year's file: the newest of the same name counts.
  const BMessage settings = Settings("NODELIST.360");
  CompileReport report;
  testing::internal::CaptureStdout();
  auto index = Compile(settings, &report);
  ASSERT_NE(index, nullptr);
  EXPECT_EQ(SysopOf(*index, "2:2/0"), "Zone Coordinator");
  bool compiled = true;
  EXPECT_EQ(UpdateNodelistIndex(settings, IndexPath(), &report, &compiled), B_OK);
  EXPECT_FALSE(compiled);
  // A new week's list asks for a new index.
  Write("NODELIST.010", ListText(kHeader010, WeekTwo()), 3000);
  EXPECT_EQ(UpdateNodelistIndex(settings, IndexPath(), &report, &compiled), B_OK);
  EXPECT_TRUE(compiled);
  EXPECT_EQ(SysopOf(*NodelistIndex::Load(IndexPath()), "2:2400/105"), "Nadia Neu");
  // Without a list in the settings the old index goes.
  EXPECT_EQ(UpdateNodelistIndex(BMessage(), IndexPath(), &report, &compiled), B_OK);
  EXPECT_TRUE(compiled);
  EXPECT_NE(access(IndexPath().c_str(), F_OK), 0);
  testing::internal::GetCapturedStdout();
}

TEST_F(NodelistTest, ADamagedIndexReadsAsNone) {
  Write("NODELIST.003", ListText(kHeader003, WeekOne()));
  CompileReport report;
  testing::internal::CaptureStdout();
  ASSERT_NE(Compile(Settings("NODELIST.003"), &report), nullptr);
  testing::internal::GetCapturedStdout();
  std::ifstream in(IndexPath(), std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  struct stat st;
  ASSERT_EQ(stat(IndexPath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  for (size_t at : {size_t{0}, size_t{9}, bytes.size() / 2, bytes.size() - 1}) {
    std::string damaged = bytes;
    damaged[at] = static_cast<char>(damaged[at] ^ 0x40);
    EXPECT_EQ(NodelistIndex::FromBytes(damaged), nullptr) << at;
  }
  EXPECT_EQ(NodelistIndex::FromBytes(bytes.substr(0, bytes.size() - 3)), nullptr);
  EXPECT_NE(NodelistIndex::FromBytes(bytes), nullptr);
}

TEST_F(NodelistTest, LookupsTakePeopleWrittenToFirstAndDescribeAddresses) {
  Write("NODELIST.003", ListText(kHeader003, WeekOne()));
  CompileReport report;
  testing::internal::CaptureStdout();
  ASSERT_NE(Compile(Settings("NODELIST.003"), &report), nullptr);
  testing::internal::GetCapturedStdout();
  const AddressLookup lookup(dir_);
  FidoAddr friendAddr;
  friendAddr = "2:5020/1042.7";
  FidoAddr anna;
  anna = "2:2400/101";
  ASSERT_EQ(NoteNetmailRecipient(lookup.AddressBookPath(), "Annika Friend", friendAddr, 100), B_OK);
  ASSERT_EQ(NoteNetmailRecipient(lookup.AddressBookPath(), "Anna Schmidt", anna, 200), B_OK);
  const std::vector<Completion> found = lookup.Complete("ann", 4);
  ASSERT_EQ(found.size(), 4u);
  // The book, most recent first (its Anna is the nodelist's, so she is not offered twice)...
  EXPECT_EQ(found[0].name, "Anna Schmidt");
  EXPECT_EQ(found[0].address, anna);
  EXPECT_EQ(found[0].detail, "Spree BBS, Berlin, Anna Schmidt");
  EXPECT_EQ(found[1].name, "Annika Friend");
  EXPECT_EQ(found[1].detail, "");
  // ...then the sysops of the list.
  EXPECT_EQ(found[2].name, "Anna Lee");
  EXPECT_EQ(found[2].detail, "Harbour BBS, Sydney");
  EXPECT_EQ(found[3].name, "Anna Schmidt");
  EXPECT_STREQ(found[3].address.ToText().c_str(), "2:2400/104.1");

  EXPECT_EQ(lookup.Describe(anna), "Spree BBS, Berlin, Anna Schmidt");
  EXPECT_EQ(lookup.Describe(friendAddr), "not in the nodelist");
  FidoAddr typed;
  EXPECT_TRUE(ParseTypedAddress("2:2400/101", &typed));
  EXPECT_EQ(typed, anna);
  EXPECT_TRUE(ParseTypedAddress(" 2:5020/1042.7 ", &typed));
  EXPECT_EQ(typed, friendAddr);
  for (const char* text : {"", "2:2400", "2:2400/", "x:1/2", "2:2400/101.", "2:99999/1", "0:1/1"})
    EXPECT_FALSE(ParseTypedAddress(text, &typed)) << text;
}

TEST_F(NodelistTest, TheAddressBookKeepsOneEntryPerPersonNewestFirst) {
  const std::string path = dir_ + "/book";
  FidoAddr a, b;
  a = "2:5020/1";
  b = "2:5020/2";
  for (int i = 0; i < 3; ++i) ASSERT_EQ(NoteNetmailRecipient(path, "Ivan Petrov", a, i), B_OK);
  ASSERT_EQ(NoteNetmailRecipient(path, "IVAN PETROV", b, 10), B_OK);
  ASSERT_EQ(NoteNetmailRecipient(path, "ivan petrov", a, 20), B_OK);
  const AddressBook book = AddressBook::Load(path);
  ASSERT_EQ(book.People().size(), 2u);
  EXPECT_EQ(book.People()[0].name, "ivan petrov");
  EXPECT_EQ(book.People()[0].when, 20);
  EXPECT_EQ(book.People()[1].address, b);
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // A damaged book reads as empty instead of failing the window.
  std::ofstream(path, std::ios::trunc) << "garbage";
  EXPECT_TRUE(AddressBook::Load(path).People().empty());
}

}  // namespace
