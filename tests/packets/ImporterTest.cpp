// The importer over a real inbound directory and mail directory: which files it takes, what it
// stores, and what it tells the user.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <ctime>
#include <filesystem>

#include "ExchangeFixture.h"
#include "import_packet_builder.h"
#include "lha_archive.h"
#include "packets/BundleUnpacker.h"
#include "packets/Importer.h"
#include "store/FidoMessage.h"
#include "store/SafeName.h"

namespace fs = std::filesystem;

namespace {

const FidoAddr kBoss = Addr("2:500/17.0");
const FidoAddr kPoint = Addr("2:500/17.3");

std::string OneEchoPacket(const std::string& msgId = "2:500/1 00000001") {
  return PacketBuilder()
      .Header(kBoss, kPoint)
      .Message(EchoFromNode("TEST", msgId, "Hello\r"))
      .Terminator()
      .Bytes();
}

int CountOf(const std::string& haystack, const std::string& needle) {
  int count = 0;
  for (size_t at = haystack.find(needle); at != std::string::npos;
       at = haystack.find(needle, at + 1)) {
    ++count;
  }
  return count;
}

class ImporterTest : public ExchangeTest {
 protected:
  // The message stored under area and MSGID text (as a file name), loaded whole.
  bool Stored(const char* area, const char* msgId, FidoMessage* message) {
    return message->Load(area, msgId) == B_OK;
  }
};

// ---- Which inbound files are taken, and what becomes of them ----

struct InboundCase {
  const char* label;
  std::string fileName;
  std::string bytes;
  std::vector<std::string> left;  // the inbound directory afterwards
  int imported, duplicates, bad;
  std::string trace;  // a line the run must print ("" for none)
};

std::vector<InboundCase> InboundCases() {
  const std::string good = OneEchoPacket();
  std::string tiny = PacketBuilder().Header(kBoss, kPoint).Terminator().Bytes();  // 60 bytes
  std::string noMessages = PacketBuilder().Header(kBoss, kPoint).Terminator().Bytes();
  noMessages.append(10, '\0');
  const std::string version3 = PacketBuilder()
                                   .Header(kBoss, kPoint, 3)
                                   .Message(EchoFromNode("TEST", "2:500/1 1", "x\r"))
                                   .Terminator()
                                   .Bytes();
  FixtureMessage third = EchoFromNode("TEST", "2:500/1 00000003", "three\r");
  third.type = 3;
  const std::string type3 = PacketBuilder()
                                .Header(kBoss, kPoint)
                                .Message(EchoFromNode("TEST", "2:500/1 00000002", "two\r"))
                                .Message(third)
                                .Terminator()
                                .Bytes();
  const std::string noTerminator = PacketBuilder()
                                       .Header(kBoss, kPoint)
                                       .Message(EchoFromNode("TEST", "2:500/1 7", "x\r"))
                                       .Bytes();
  return {
      {"readme only", "README", "read me", {"README"}, 0, 0, 0, ""},
      {"lower-case packet", "0001.pkt", good, {}, 1, 0, 0, ""},
      {"upper-case packet", "0001.PKT", good, {}, 1, 0, 0, ""},
      {"mixed-case extension is no packet", "0001.Pkt", good, {"0001.Pkt"}, 0, 0, 0, ""},
      {"60 bytes is too small",
       "tiny.pkt",
       tiny,
       {"tiny.pkt.BAD"},
       0,
       0,
       1,
       "Error importing 'tiny.pkt': File error.\n"},
      {"version 3",
       "ver.pkt",
       version3,
       {"ver.pkt.BAD"},
       0,
       0,
       1,
       "Error importing 'ver.pkt': Wrong .PKT format.\n"},
      {"no messages behind the header", "none.pkt", noMessages, {}, 0, 0, 0, ""},
      {"type 3 in the second message",
       "type3.pkt",
       type3,
       {"type3.pkt.BAD"},
       1,
       0,
       1,
       "Error importing 'type3.pkt': Wrong .PKT format.\n"},
      {"missing terminator", "open.pkt", noTerminator, {}, 1, 0, 0, ""},
  };
}

void PrintTo(const InboundCase& c, std::ostream* os) {
  *os << c.label;
}

class InboundFileTest : public ImporterTest, public ::testing::WithParamInterface<InboundCase> {};

TEST_P(InboundFileTest, TakesOnlyPacketsAndRenamesTheBadOnes) {
  const InboundCase& c = GetParam();
  ASSERT_TRUE(WriteFile(InboundPath(c.fileName), c.bytes));
  const std::string output = RunImporter();
  EXPECT_EQ(List(inbound_), c.left);
  const std::vector<RecordingAlerter::Alert> alerts = alerter_.Alerts();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].title, "Mobek");
  EXPECT_EQ(alerts[0].button, "OK");
  EXPECT_EQ(alerts[0].thread, "Mobek importer");
  EXPECT_EQ(alerts[0].text, ImportSummary(c.imported, c.duplicates, c.bad));
  if (!c.trace.empty()) {
    EXPECT_NE(output.find(c.trace), std::string::npos) << output;
  }
  if (c.imported == 0) {
    EXPECT_FALSE(fs::exists(AreaPath("TEST")));
  } else {
    EXPECT_EQ(static_cast<int>(List(AreaPath("TEST")).size()), c.imported);
  }
  if (c.fileName == "0001.Pkt") {
    EXPECT_EQ(ReadFile(InboundPath(c.fileName)), c.bytes);
  }
}

INSTANTIATE_TEST_SUITE_P(Files, InboundFileTest, ::testing::ValuesIn(InboundCases()),
                         [](const ::testing::TestParamInfo<InboundCase>& info) {
                           std::string name = info.param.label;
                           for (char& c : name) {
                             if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

TEST_F(ImporterTest, MissingInboundDirectoryIsToldThenSummarised) {
  settings_.RemoveName("Inbound");
  settings_.AddString("Inbound", (root_ + "/nowhere").c_str());
  RunImporter();
  EXPECT_EQ(alerter_.Texts(),
            (std::vector<std::string>{"No import directory", ImportSummary(0, 0, 0)}));
}

// ---- What a packed message becomes ----

TEST_F(ImporterTest, NetmailGoesToTheAreaOfThePacketAddressWithItsKludges) {
  FixtureMessage netmail;
  netmail.from = Addr("2:500/1.0");
  netmail.to = Addr("2:500/17.0");
  netmail.toName = "Point User";
  netmail.fromName = "Boss Node";
  netmail.subject = "Your netmail";
  netmail.date = "31 Dec 99  23:59:59";
  netmail.attributes = 0x0010 | 0x0001;
  netmail.text =
      "\x01TOPT 3\r\x01"
      "FMPT 5\r\x01INTL 2:500/17 2:500/1\r\x01MSGID: 2:500/1.5 0badcafe\rHi\r";
  ASSERT_TRUE(
      WriteFile(InboundPath("net.pkt"),
                PacketBuilder().Header(kBoss, kPoint).Message(netmail).Terminator().Bytes()));
  RunImporter();

  FidoMessage message;
  ASSERT_TRUE(Stored("NET_2_500_17_3", "2:500\\1.5 0badcafe", &message));
  EXPECT_STREQ(message.to, "Point User");
  EXPECT_STREQ(message.from, "Boss Node");
  EXPECT_STREQ(message.subject, "Your netmail");
  EXPECT_EQ(message.fromAddr, Addr("2:500/1.5"));
  EXPECT_EQ(message.toAddr, Addr("2:500/17.3"));
  EXPECT_EQ(message.flags, MSGF_NEW | MSGF_ATTACH);
  EXPECT_STREQ(message.body,
               "\n\x01TOPT 3\n\x01"
               "FMPT 5\n\x01INTL 2:500/17 2:500/1\n\x01MSGID: 2:500/1.5 "
               "0badcafe\nHi\n");
  struct tm expected = {};
  expected.tm_year = 99;
  expected.tm_mon = 11;
  expected.tm_mday = 31;
  expected.tm_hour = 23;
  expected.tm_min = 59;
  expected.tm_sec = 59;
  expected.tm_isdst = -1;
  EXPECT_EQ(message.written, mktime(&expected));
}

// The MSGID and the REPLY a message carries are kept whole as they came, whatever its file name
// had to give up, and the REPLY's address in every standard form tells whom it answers.
TEST_F(ImporterTest, MsgidAndReplyAreKeptWholeAndReplyNamesTheAuthorAnswered) {
  const std::string longId =
      "a-rather-long-host-name.in.a-deeply-nested.subdomain.mail.example.org ffffffffbaf37792";
  struct Case {
    const char* label;
    std::string kludges;  // behind the AREA line
    std::string wholeMsgId, reply;
    FidoAddr toAddr;
  };
  const Case cases[] = {
      {"a long MSGID", "\x01MSGID: " + longId + "\r", WholeFromOutside(longId, OutsideName::MsgId),
       "", Addr("2:500/17.0")},
      {"a REPLY of three numbers", "\x01MSGID: 2:500/1 00000001\r\x01REPLY: 2:5020/555 abcd0001\r",
       "2:500\\1 00000001", "2:5020\\555 abcd0001", Addr("2:5020/555.0")},
      {"a REPLY with a domain, bytes that are not UTF-8 and a backslash",
       "\x01MSGID: 2:500/1 00000002\r\x01REPLY: 2:5020/555.7@fidonet \xE0\\x\r",
       "2:500\\1 00000002", WholeFromOutside("2:5020/555.7@fidonet \xE0\\x", OutsideName::MsgId),
       Addr("2:5020/555.7")},
      {"REPLYTO names a gateway, not the author answered",
       "\x01MSGID: 2:500/1 00000003\r\x01REPLYTO 2:5020/1 UUCP\r", "2:500\\1 00000003", "",
       Addr("2:500/17.0")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove_all(AreaPath("TEST"));
    FixtureMessage echo = EchoFromNode("TEST", "", "");
    echo.text = "AREA:TEST\r" + c.kludges + "Hello\r";
    ASSERT_TRUE(
        WriteFile(InboundPath("echo.pkt"),
                  PacketBuilder().Header(kBoss, kPoint).Message(echo).Terminator().Bytes()));
    RunImporter();
    const std::vector<std::string> names = List(AreaPath("TEST"));
    ASSERT_EQ(names.size(), 1u);
    FidoMessage message;
    ASSERT_TRUE(Stored("TEST", names[0].c_str(), &message));
    EXPECT_EQ(std::string(message.wholeMsgId), c.wholeMsgId);
    EXPECT_EQ(std::string(message.reply), c.reply);
    EXPECT_EQ(message.toAddr, c.toAddr);
  }
}

TEST_F(ImporterTest, MailingListMailLandsInItsAreaConvertedWithTheNamedSet) {
  MakeArea("LISTAREA", kPoint, kBoss, "", "list@example.org");
  FixtureMessage message = EchoFromNode("SOMEECHO", "2:500/1 00000010", "");
  message.toName = "M\x81ller";
  message.subject =
      "Gr\x81\xE1"
      "e im M\x84rz";
  message.text =
      "AREA:SOMEECHO\r\x01"
      "CHRS: IBMPC 2\r\x01REPLYADDR list@example.org\r\x01MSGID: "
      "2:500/1 00000010\rSch\x94ne Gr\x81\xE1"
      "e\r";
  ASSERT_TRUE(
      WriteFile(InboundPath("list.pkt"),
                PacketBuilder().Header(kBoss, kPoint).Message(message).Terminator().Bytes()));
  const std::string output = RunImporter();
  EXPECT_NE(output.find("Found mailinglist <LISTAREA> <list@example.org>\n"), std::string::npos);

  FidoMessage stored;
  ASSERT_TRUE(Stored("LISTAREA", "2:500\\1 00000010", &stored)) << output;
  EXPECT_FALSE(fs::exists(AreaPath("SOMEECHO")));
  EXPECT_STREQ(stored.from, "list@example.org");
  EXPECT_STREQ(stored.to, "Müller");
  EXPECT_STREQ(stored.subject, "Grüße im März");
  EXPECT_NE(std::strstr(stored.body, "\nSchöne Grüße\n"), nullptr) << stored.body;
}

// Names and subject use the set of the text, and their limits count characters of that set,
// so a cut never splits a character.
struct NameCase {
  const char* label;
  std::string chrs;     // the CHRS kludge line, or ""
  std::string rawName;  // as it stands in the packet
  std::string stored;   // in the record
};

TEST_F(ImporterTest, NamesAreConvertedAndCutByCharacters) {
  const std::string a59(59, 'a');
  const NameCase cases[] = {
      {"LATIN-1 by default", "", "J\xF6rg", "Jörg"},
      {"IBMPC from CHRS",
       "\x01"
       "CHRS: IBMPC 2\r",
       "J\x94rg", "Jörg"},
      {"UTF-8 kept",
       "\x01"
       "CHRS: UTF-8 4\r",
       "J\xC3\xB6rg", "Jörg"},
      {"UTF-8 with a broken byte",
       "\x01"
       "CHRS: UTF-8 4\r",
       "J\xFFrg", "J\xEF\xBF\xBDrg"},
      // UTF-8 was the set of the message before: it does not carry over.
      {"no set carries over from the message before", "", "J\xC3\xB6rg", "J\xC3\x83\xC2\xB6rg"},
      {"cut after 60 LATIN-1 characters",
       "\x01"
       "CHRS: LATIN-1 2\r",
       a59 + "\xFC"
             "bbbb",
       a59 + "ü"},
      {"cut after 60 UTF-8 characters",
       "\x01"
       "CHRS: UTF-8 4\r",
       a59 + "\xC3\xBC"
             "bbbb",
       a59 + "ü"},
  };
  PacketBuilder builder;
  builder.Header(kBoss, kPoint);
  int serial = 0;
  for (const NameCase& c : cases) {
    FixtureMessage message = EchoFromNode("NAMES", "", "");
    message.fromName = c.rawName;
    message.text =
        "AREA:NAMES\r" + c.chrs + "\x01MSGID: 2:500/1 " + std::to_string(++serial) + "\rbody\r";
    builder.Message(message);
  }
  ASSERT_TRUE(WriteFile(InboundPath("names.pkt"), builder.Terminator().Bytes()));
  RunImporter();
  serial = 0;
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.label);
    FidoMessage stored;
    ASSERT_TRUE(Stored("NAMES", ("2:500\\1 " + std::to_string(++serial)).c_str(), &stored));
    EXPECT_EQ(std::string(stored.from), c.stored);
  }
}

TEST_F(ImporterTest, AreaCharSetConvertsTextsWithoutChrs) {
  MakeArea("PCAREA", kPoint, kBoss, "IBMPC");
  FixtureMessage message = EchoFromNode("PCAREA", "2:500/1 1",
                                        "Gr\x81\xE1"
                                        "e\r");
  message.subject = "M\x84rz";
  ASSERT_TRUE(
      WriteFile(InboundPath("pc.pkt"),
                PacketBuilder().Header(kBoss, kPoint).Message(message).Terminator().Bytes()));
  RunImporter();
  FidoMessage stored;
  ASSERT_TRUE(Stored("PCAREA", "2:500\\1 1", &stored));
  EXPECT_STREQ(stored.subject, "März");
  EXPECT_NE(std::strstr(stored.body, "\nGrüße\n"), nullptr) << stored.body;
}

TEST_F(ImporterTest, Utf8TextIsKeptAndBrokenBytesReplaced) {
  FixtureMessage message = EchoFromNode("U8", "", "");
  message.text =
      "AREA:U8\r\x01"
      "CHRS: UTF-8 4\r\x01MSGID: 2:500/1 1\rcaf\xC3\xA9 \xFF \xE2\x82\xAC\r";
  ASSERT_TRUE(
      WriteFile(InboundPath("u8.pkt"),
                PacketBuilder().Header(kBoss, kPoint).Message(message).Terminator().Bytes()));
  RunImporter();
  FidoMessage stored;
  ASSERT_TRUE(Stored("U8", "2:500\\1 1", &stored));
  EXPECT_STREQ(stored.body,
               "\n\x01"
               "CHRS: UTF-8 4\n\x01MSGID: 2:500/1 1\ncafé \uFFFD €\n");
}

TEST_F(ImporterTest, TrailingKludgeWithoutCrEndsAtItsNul) {
  FixtureMessage first = EchoFromNode("TEST", "", "");
  first.text = "AREA:TEST\rfirst\r\x01MSGID: 2:500/1 00000001";
  FixtureMessage second = EchoFromNode("TEST", "2:500/1 00000002", "second\r");
  ASSERT_TRUE(WriteFile(
      InboundPath("k.pkt"),
      PacketBuilder().Header(kBoss, kPoint).Message(first).Message(second).Terminator().Bytes()));
  RunImporter();
  FidoMessage stored;
  ASSERT_TRUE(Stored("TEST", "2:500\\1 00000001", &stored));
  EXPECT_STREQ(stored.body, "\nfirst\n\x01MSGID: 2:500/1 00000001");
  ASSERT_TRUE(Stored("TEST", "2:500\\1 00000002", &stored));
  EXPECT_NE(std::strstr(stored.body, "\nsecond\n"), nullptr);
}

TEST_F(ImporterTest, LongTextIsCutOnceWithAWarning) {
  FixtureMessage message = EchoFromNode("BIG", "", "");
  message.text = "AREA:BIG\r\x01MSGID: 2:500/1 1\r" + std::string(120000, 'x');
  ASSERT_TRUE(
      WriteFile(InboundPath("big.pkt"),
                PacketBuilder().Header(kBoss, kPoint).Message(message).Terminator().Bytes()));
  const std::string output = RunImporter();
  EXPECT_EQ(CountOf(output, "!! INTERNAL BUFFER OVERFLOW, please inform programmer.\n"), 1);
  FidoMessage stored;
  ASSERT_TRUE(Stored("BIG", "2:500\\1 1", &stored));
  EXPECT_EQ(std::strlen(stored.body), 1u + 99990u);
  EXPECT_EQ(stored.body[0], '\n');
  EXPECT_EQ(alerter_.Texts().back(), ImportSummary(1, 0, 0));
}

TEST_F(ImporterTest, SecondImportOfAPacketFindsDuplicatesWithAndWithoutMsgid) {
  PacketBuilder builder;
  builder.Header(kBoss, kPoint)
      .Message(EchoFromNode("TEST", "2:500/1 00000001", "one\r"))
      .Message(EchoFromNode("TEST", "2:500/1 00000002", "two\r"));
  FixtureMessage noId = EchoFromNode("TEST", "", "");
  noId.text = "AREA:TEST\rno msgid\r";
  builder.Message(noId).Terminator();
  ASSERT_TRUE(WriteFile(InboundPath("a.pkt"), builder.Bytes()));
  RunImporter();
  ASSERT_TRUE(WriteFile(InboundPath("a.pkt"), builder.Bytes()));
  const std::string output = RunImporter();
  // The message without a MSGID is found by its content too.
  EXPECT_EQ(alerter_.Texts(),
            (std::vector<std::string>{ImportSummary(3, 0, 0), ImportSummary(0, 3, 0)}));
  EXPECT_NE(output.find("Dupe: Area TEST, MsgID 2:500\\1 00000001\n"), std::string::npos);
  EXPECT_EQ(List(AreaPath("TEST")).size(), 3u);
  EXPECT_TRUE(List(inbound_).empty());
}

TEST_F(ImporterTest, PacketWithAMessageThatCannotBeStoredIsKept) {
  // A plain file where the area's directory would go: the message has nowhere to be stored.
  ASSERT_TRUE(WriteFile(AreaPath("BLOCKED"), "not an area"));
  const std::string bytes = PacketBuilder()
                                .Header(kBoss, kPoint)
                                .Message(EchoFromNode("TEST", "2:500/1 00000001", "one\r"))
                                .Message(EchoFromNode("BLOCKED", "2:500/1 00000002", "two\r"))
                                .Terminator()
                                .Bytes();
  ASSERT_TRUE(WriteFile(InboundPath("keep.pkt"), bytes));
  const std::string output = RunImporter();
  EXPECT_EQ(List(inbound_), std::vector<std::string>{"keep.pkt.BAD"});
  EXPECT_EQ(ReadFile(InboundPath("keep.pkt.BAD")), bytes);
  // The trace names the message that could not be stored, and why.
  EXPECT_NE(output.find("Error importing 'keep.pkt': MSGID '2:500\\1 00000002' in area 'BLOCKED' "
                        "could not be stored ("),
            std::string::npos)
      << output;
  EXPECT_EQ(alerter_.Texts().back(), ImportSummary(1, 0, 1));
  EXPECT_EQ(List(AreaPath("TEST")).size(), 1u);
}

TEST_F(ImporterTest, HugePacketIsRefusedWithoutBeingRead) {
  // Sparse: the file claims 257 MiB but takes no room.
  const std::string path = InboundPath("huge.pkt");
  ASSERT_TRUE(WriteFile(path, OneEchoPacket()));
  fs::resize_file(path, (uintmax_t{257} << 20));
  const std::string output = RunImporter();
  EXPECT_NE(output.find("Error importing 'huge.pkt': File error.\n"), std::string::npos);
  EXPECT_EQ(List(inbound_), std::vector<std::string>{"huge.pkt.BAD"});
  EXPECT_FALSE(fs::exists(AreaPath("TEST")));
}

TEST_F(ImporterTest, OlderBadFileIsNotReplaced) {
  ASSERT_TRUE(WriteFile(InboundPath("x.pkt.BAD"), "older"));
  ASSERT_TRUE(WriteFile(InboundPath("x.pkt"), std::string(61, 'z')));
  RunImporter();
  EXPECT_EQ(List(inbound_), (std::vector<std::string>{"x.pkt.BAD", "x.pkt.BAD.2"}));
  EXPECT_EQ(ReadFile(InboundPath("x.pkt.BAD")), "older");
}

// ---- Bundles ----

bool LhaInstalled() {
  return std::system("command -v lha >/dev/null 2>&1") == 0;
}

TEST_F(ImporterTest, GoodBundleIsUnpackedAndItsPacketsImportedInTheSameRun) {
  if (!LhaInstalled()) GTEST_SKIP() << "lha is not installed";
  const std::string bundle = MakeLhaArchive({
      {"0000A001.PKT", OneEchoPacket("2:500/1 00000001")},
      {"0000A002.pkt", OneEchoPacket("2:500/1 00000002")},
  });
  ASSERT_TRUE(WriteFile(InboundPath("00FA1234.MO0"), bundle));
  ASSERT_TRUE(WriteFile(InboundPath("other.fr3"),
                        MakeLhaArchive({{"0000A001.PKT", OneEchoPacket("2:500/1 3")}})));
  RunImporter();
  EXPECT_TRUE(List(inbound_).empty());
  EXPECT_EQ(alerter_.Texts().back(), ImportSummary(3, 0, 0));
  EXPECT_EQ(List(AreaPath("TEST")).size(), 3u);
}

TEST_F(ImporterTest, BadBundleIsRenamedAndNotTriedAgain) {
  if (!LhaInstalled()) GTEST_SKIP() << "lha is not installed";
  std::string damaged = MakeLhaArchive({{"0000A001.PKT", OneEchoPacket()}});
  damaged[40] ^= 0x55;  // inside the member's data: its check sum no longer matches
  const std::vector<std::pair<std::string, std::string>> bundles = {
      {"00FA1234.MO0", damaged},
      {"00FA1234.su1", "this is no archive at all"},
  };
  for (const auto& [name, bytes] : bundles) ASSERT_TRUE(WriteFile(InboundPath(name), bytes));
  const std::string output = RunImporter();
  EXPECT_EQ(List(inbound_), (std::vector<std::string>{"00FA1234.MO0.BAD", "00FA1234.su1.BAD"}));
  EXPECT_EQ(alerter_.Texts().back(), ImportSummary(0, 0, 2));
  EXPECT_EQ(CountOf(output, "Error while executing 'lha x 00FA1234.MO0'.\n"), 1) << output;
  EXPECT_EQ(CountOf(output, "Error while executing 'lha x 00FA1234.su1'.\n"), 1) << output;
}

TEST_F(ImporterTest, BundleEntriesNeverLeaveTheInboundDirectory) {
  if (!LhaInstalled()) GTEST_SKIP() << "lha is not installed";
  const std::string bundle = MakeLhaArchive({
      {"../escaped.pkt", OneEchoPacket("2:500/1 1")},
      {root_ + "/absolute.pkt", OneEchoPacket("2:500/1 2")},
      {"sub/nested.pkt", OneEchoPacket("2:500/1 3")},
      {"plain.pkt", OneEchoPacket("2:500/1 4")},
  });
  ASSERT_TRUE(WriteFile(InboundPath("00FA1234.TU0"), bundle));
  const std::string output = RunImporter();
  EXPECT_EQ(List(root_), (std::vector<std::string>{"Areas", "CharSets", "Inbound", "Outbound"}));
  EXPECT_FALSE(fs::exists(inbound_ + "/sub"));
  // lha takes the "../" and the leading "/" off, so every packet lands inside the private
  // directory, some of them in directories of their own; all of them are imported from there.
  FidoMessage stored;
  for (const char* id : {"2:500\\1 1", "2:500\\1 2", "2:500\\1 3", "2:500\\1 4"}) {
    EXPECT_TRUE(Stored("TEST", id, &stored)) << id << "\n" << output;
  }
  EXPECT_TRUE(List(inbound_).empty());
  EXPECT_EQ(alerter_.Texts().back(), ImportSummary(4, 0, 0));
}

// Deep inside a bundle the same rules hold: plain files come up, links are never followed.
TEST_F(ImporterTest, PacketsDeepInABundleAreImportedAndItsLinksNeverFollowed) {
  ASSERT_TRUE(WriteFile(Path("deep.pkt"), OneEchoPacket("2:500/1 d")));
  ASSERT_TRUE(fs::create_directory(Path("elsewhere")));
  ASSERT_TRUE(WriteFile(Path("elsewhere/outside.pkt"), OneEchoPacket("2:500/1 o")));
  // An archiver that leaves a nested packet, a link to a directory outside and a linked file.
  const std::string archiver = Path("nesting-archiver");
  ASSERT_TRUE(WriteFile(archiver, "#!/bin/sh\nmkdir -p a/b/c\ncp '" + Path("deep.pkt") +
                                      "' a/b/c/deep.pkt\nln -s '" + Path("elsewhere") +
                                      "' a/away\nln -s '" + Path("elsewhere/outside.pkt") +
                                      "' a/b/linked.pkt\n"));
  fs::permissions(archiver, fs::perms::owner_all);
  SetArchiverProgram(archiver.c_str());
  ASSERT_TRUE(WriteFile(InboundPath("00FA1234.FR0"), "bundle"));
  const std::string output = RunImporter();
  SetArchiverProgram(nullptr);
  FidoMessage stored;
  EXPECT_TRUE(Stored("TEST", "2:500\\1 d", &stored)) << output;
  EXPECT_FALSE(Stored("TEST", "2:500\\1 o", &stored)) << output;
  EXPECT_EQ(ReadFile(Path("elsewhere/outside.pkt")), OneEchoPacket("2:500/1 o"));
  // The links stay in the kept tree with the bundle.
  EXPECT_EQ(List(inbound_),
            (std::vector<std::string>{"00FA1234.FR0.BAD", "00FA1234.FR0.unpacked"}));
  EXPECT_TRUE(fs::is_symlink(InboundPath("00FA1234.FR0.unpacked/a/away")));
  EXPECT_EQ(alerter_.Texts().back(), ImportSummary(1, 0, 1));
}

TEST_F(ImporterTest, BundleWithARefusedNameIsKeptWithThatFile) {
  if (!LhaInstalled()) GTEST_SKIP() << "lha is not installed";
  ASSERT_TRUE(WriteFile(InboundPath("00FA1234.SA0"),
                        MakeLhaArchive({{".hidden.pkt", OneEchoPacket("2:500/1 1")},
                                        {"plain.pkt", OneEchoPacket("2:500/1 2")}})));
  RunImporter();
  EXPECT_EQ(List(inbound_),
            (std::vector<std::string>{"00FA1234.SA0.BAD", "00FA1234.SA0.unpacked"}));
  EXPECT_EQ(alerter_.Texts().back(), ImportSummary(1, 0, 1));
  EXPECT_EQ(ReadFile(InboundPath("00FA1234.SA0.unpacked/.hidden.pkt")), OneEchoPacket("2:500/1 1"));
}

TEST_F(ImporterTest, BundlesThatOnlyMakeNewBundlesStopTheRunAtTheLimit) {
  // An archiver that leaves a fresh bundle behind every time it runs.
  const std::string archiver = Path("endless-archiver");
  ASSERT_TRUE(WriteFile(archiver, "#!/bin/sh\necho bundle > \"next-$$.MO0\"\n"));
  fs::permissions(archiver, fs::perms::owner_all);
  SetArchiverProgram(archiver.c_str());
  ASSERT_TRUE(WriteFile(InboundPath("first.MO0"), "bundle"));
  RunImporter();
  SetArchiverProgram(nullptr);
  const std::vector<std::string> left = List(inbound_);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].substr(0, 5), "next-");
  EXPECT_EQ(alerter_.Texts().back(), ImportSummary(0, 0, 0));
}

TEST_F(ImporterTest, BundlePacketOfATakenNameKeepsBothPackets) {
  if (!LhaInstalled()) GTEST_SKIP() << "lha is not installed";
  // A waiting packet that is not a packet the importer reads (mixed-case) holds its name.
  ASSERT_TRUE(WriteFile(InboundPath("0000A001.Pkt"), "waiting"));
  ASSERT_TRUE(WriteFile(InboundPath("00FA1234.WE0"),
                        MakeLhaArchive({{"0000A001.Pkt", "from the bundle"}})));
  RunImporter();
  EXPECT_EQ(List(inbound_), (std::vector<std::string>{"0000A001.Pkt", "u1_0000A001.Pkt"}));
  EXPECT_EQ(ReadFile(InboundPath("0000A001.Pkt")), "waiting");
  EXPECT_EQ(ReadFile(InboundPath("u1_0000A001.Pkt")), "from the bundle");
}

// ---- Many messages at once: stored by several savers, with the results of saving in order ----

// The same echo as it comes through another link: only its SEEN-BY and PATH lines differ.
FixtureMessage Via(FixtureMessage message, const std::string& link) {
  const std::string own = "SEEN-BY: 500/1\r\x01PATH: 500/1\r";
  const size_t at = message.text.find(own);
  if (at != std::string::npos) {
    message.text.replace(at, own.size(), "SEEN-BY: " + link + "\r\x01PATH: " + link + "\r");
  }
  return message;
}

// Copies of one message, mixed among others of other areas and IDs, keep their packet order:
// the first is stored and every later one is its duplicate, also for a MSGID whose control
// character the store escapes.
TEST_F(ImporterTest, MessagesOfOneMsgidAreStoredInPacketOrderOverManyRuns) {
  struct Twin {
    std::string area, firstId, laterId, fileName;
  };
  const std::vector<Twin> twins = {
      {"ECHO_A", "2:500/1 0000aaaa", "2:500/1 0000aaaa", "2:500\\1 0000aaaa"},
      {"ECHO_B", "2:500/1 0000bbbb", "2:500/1 0000bbbb", "2:500\\1 0000bbbb"},
      {"ECHO_A", "2:500/1 ctl\x02id", "2:500/1 ctl\x02id", "2:500\\1 ctl\uFFFD02id"},
      {"ECHO_C", "2:500/1 0000cccc", "2:500/1 0000cccc", "2:500\\1 0000cccc"},
  };
  constexpr int kFillers = 150;
  constexpr int kRuns = 4;
  for (int run = 0; run < kRuns; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    for (const char* area : {"ECHO_A", "ECHO_B", "ECHO_C"}) fs::remove_all(AreaPath(area));
    PacketBuilder builder;
    builder.Header(kBoss, kPoint);
    // Each twin's first copy and a later one right behind it, fillers, then its last copy.
    for (const Twin& twin : twins) {
      builder.Message(EchoFromNode(twin.area, twin.firstId, "text\r"));
      builder.Message(Via(EchoFromNode(twin.area, twin.laterId, "text\r"), "500/2"));
    }
    for (int i = 0; i < kFillers; ++i) {
      const char* area = i % 3 == 0 ? "ECHO_A" : i % 3 == 1 ? "ECHO_B" : "ECHO_C";
      builder.Message(EchoFromNode(area, "2:500/1 f" + std::to_string(i), "filler\r"));
    }
    for (const Twin& twin : twins) {
      builder.Message(Via(EchoFromNode(twin.area, twin.laterId, "text\r"), "500/3"));
    }
    ASSERT_TRUE(WriteFile(InboundPath("twins.pkt"), builder.Terminator().Bytes()));

    const std::string output = RunImporter();
    const int stored = static_cast<int>(twins.size()) + kFillers;
    const int dupes = 2 * static_cast<int>(twins.size());
    EXPECT_EQ(alerter_.Texts().back(), ImportSummary(stored, dupes, 0));
    EXPECT_TRUE(List(inbound_).empty());
    for (const Twin& twin : twins) {
      FidoMessage message;
      ASSERT_TRUE(Stored(twin.area.c_str(), twin.fileName.c_str(), &message)) << twin.fileName;
      EXPECT_NE(std::strstr(message.body, "\x01PATH: 500/1\n"), nullptr) << twin.fileName;
      EXPECT_EQ(CountOf(output, "Dupe: Area " + twin.area + ", MsgID " + twin.fileName + "\n"), 2)
          << output;
    }
    EXPECT_EQ(CountOf(output, "Dupe: "), dupes);
    size_t files = 0;
    for (const char* area : {"ECHO_A", "ECHO_B", "ECHO_C"}) files += List(AreaPath(area)).size();
    EXPECT_EQ(files, static_cast<size_t>(stored));
  }
}

// Several packets in one run: the counters add up over every saver and packet, each good packet
// is deleted once all its messages are stored, and a packet with a message that cannot be
// stored stays as ".BAD" while the messages it could store are kept.
TEST_F(ImporterTest, CountersAndPacketsComeOutRightWithSeveralSavers) {
  ASSERT_TRUE(WriteFile(AreaPath("BLOCKED"), "not an area"));
  struct PacketCase {
    std::string name;
    int messages;
    bool blocked;  // one message of it goes to the blocked area
  };
  const std::vector<PacketCase> packets = {
      {"0001.pkt", 120, false}, {"0002.PKT", 1, false}, {"0003.pkt", 80, true},
      {"0004.pkt", 200, false}, {"0005.pkt", 3, false},
  };
  int serial = 0;
  int storable = 0;
  for (const PacketCase& packet : packets) {
    PacketBuilder builder;
    builder.Header(kBoss, kPoint);
    for (int i = 0; i < packet.messages; ++i) {
      const bool blocked = packet.blocked && i == packet.messages / 2;
      const std::string area = blocked ? "BLOCKED" : "AREA" + std::to_string(serial % 5);
      builder.Message(EchoFromNode(area, "2:500/1 s" + std::to_string(serial++), "text\r"));
      if (!blocked) ++storable;
    }
    ASSERT_TRUE(WriteFile(InboundPath(packet.name), builder.Terminator().Bytes()));
  }
  std::string output = RunImporter();
  EXPECT_EQ(alerter_.Texts().back(), ImportSummary(storable, 0, 1));
  EXPECT_EQ(List(inbound_), std::vector<std::string>{"0003.pkt.BAD"});
  EXPECT_NE(output.find("Error importing '0003.pkt': MSGID '2:500\\1 s"), std::string::npos)
      << output;
  size_t files = 0;
  for (int area = 0; area < 5; ++area)
    files += List(AreaPath("AREA" + std::to_string(area))).size();
  EXPECT_EQ(files, static_cast<size_t>(storable));

  // The kept packet read again: everything it could store is now a duplicate.
  fs::rename(InboundPath("0003.pkt.BAD"), InboundPath("0003.pkt"));
  output = RunImporter();
  EXPECT_EQ(alerter_.Texts().back(), ImportSummary(0, 79, 1));
  EXPECT_EQ(CountOf(output, "Dupe: "), 79);
}

// The area record and character set carry over from message to message as when saving one by
// one: a message of an area that the message before it created finds that area (with no set of
// its own), so the set the message before it named stays in force.
TEST_F(ImporterTest, NewAreaMadeByTheMessageBeforeIsFoundByTheNext) {
  MakeArea("PCAREA", kPoint, kBoss, "IBMPC");
  PacketBuilder builder;
  builder.Header(kBoss, kPoint);
  constexpr int kAreas = 12;
  for (int i = 0; i < kAreas; ++i) {
    const std::string area = "NEW" + std::to_string(i);
    const std::string n = std::to_string(i);
    // In force: IBMPC from the existing area.
    builder.Message(EchoFromNode("PCAREA", "2:500/1 pc" + n, "x\r"));
    // A new area: its load fails, so PCAREA's IBMPC applies, and then CHRS switches to LATIN-1.
    FixtureMessage first = EchoFromNode(area, "", "");
    first.text = "AREA:" + area +
                 "\r\x01"
                 "CHRS: LATIN-1 2\r\x01MSGID: 2:500/1 a" +
                 n + "\rone\r";
    builder.Message(first);
    // The area now exists without a set: LATIN-1 stays, and 0xE4 is 'ä' (in IBMPC it has none).
    FixtureMessage second = EchoFromNode(area, "", "");
    second.text = "AREA:" + area + "\r\x01MSGID: 2:500/1 b" + n + "\rK\xE4se\r";
    builder.Message(second);
  }
  ASSERT_TRUE(WriteFile(InboundPath("areas.pkt"), builder.Terminator().Bytes()));
  RunImporter();
  EXPECT_EQ(alerter_.Texts().back(), ImportSummary(3 * kAreas, 0, 0));
  for (int i = 0; i < kAreas; ++i) {
    const std::string area = "NEW" + std::to_string(i);
    const std::string id = "2:500\\1 b" + std::to_string(i);
    FidoMessage stored;
    ASSERT_TRUE(Stored(area.c_str(), id.c_str(), &stored)) << area;
    EXPECT_NE(std::strstr(stored.body, "\nKäse\n"), nullptr) << area << ": " << stored.body;
  }
}

}  // namespace
