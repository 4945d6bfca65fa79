// The exporter over a real mail directory with its export index: which packets and flow-file
// lines it writes, what the packed messages hold, and which flags it clears.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>

#include "ExportFixture.h"
#include "import_packet_builder.h"
#include "packets/PacketReader.h"
#include "storage/Node.h"
#include "store/FidoMessage.h"
#include "store/LocalAttach.h"

namespace fs = std::filesystem;

namespace {

const FidoAddr kPoint = Addr("2:500/17.3");
const FidoAddr kBoss = Addr("2:500/17.0");
const char* const kTear = "\r--- Mobek " MOBEK_PROJECT_VERSION " (Linux)\r";

using ExporterTest = ExportTest;

TEST_F(ExporterTest, NothingFlaggedWritesNothing) {
  MakeArea("ECHO", kPoint, kBoss);
  Outgoing read;
  read.flags = MSGF_KEEP;
  Add(read);
  RunExporter();
  EXPECT_TRUE(List(outbound_).empty());
  const std::vector<RecordingAlerter::Alert> alerts = alerter_.Alerts();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].title, "Mobek");
  EXPECT_EQ(alerts[0].text, "Exported 0 messages.");
  EXPECT_EQ(alerts[0].button, "OK");
  EXPECT_EQ(alerts[0].thread, "Mobek exporter");
}

TEST_F(ExporterTest, MissingOutboundDirectoryIsTold) {
  MakeArea("ECHO", kPoint, kBoss);
  const std::string id = Add(Outgoing());
  settings_.RemoveName("Outbound");
  settings_.AddString("Outbound", (root_ + "/nowhere").c_str());
  RunExporter();
  EXPECT_EQ(alerter_.Texts(), std::vector<std::string>{"No outbound directory."});
  EXPECT_EQ(FlagsOf("ECHO", id), MSGF_EXPORT);
}

TEST_F(ExporterTest, ThreeMessagesOfOneAreaMakeOnePacket) {
  MakeArea("ECHO", kPoint, kBoss);
  settings_.AddString("Password", "0123456789");
  std::vector<std::string> ids;
  for (int i = 1; i <= 3; ++i) {
    Outgoing o;
    o.subject = "Subject " + std::to_string(i);
    ids.push_back(Add(o));
  }
  const std::string output = RunExporter();
  EXPECT_EQ(alerter_.Texts(), std::vector<std::string>{"Exported 3 messages."});
  EXPECT_EQ(List(outbound_), (std::vector<std::string>{"2.500.17.0.FLO", "2.500.17.0.PKT"}));
  EXPECT_EQ(FlowLines("2.500.17.0.FLO"),
            std::vector<std::string>{"-" + OutboundPath("2.500.17.0.PKT")});
  for (int i = 1; i <= 3; ++i) {
    EXPECT_NE(output.find("Export msg to 'All' about 'Subject " + std::to_string(i) + "'\n"),
              std::string::npos);
  }

  const std::string bytes = ReadFile(OutboundPath("2.500.17.0.PKT"));
  ASSERT_GT(bytes.size(), 58u);
  EXPECT_EQ(bytes.substr(26, 8), "01234567");
  EXPECT_EQ(PacketBuilder::GetWord(bytes, 34), 2);
  const ReadBack back = Read("2.500.17.0.PKT");
  EXPECT_EQ(back.header.version, 2);
  EXPECT_EQ(back.header.baud, 33600);
  EXPECT_EQ(back.header.Origin(), kPoint);
  EXPECT_EQ(back.header.Destination(), kBoss);
  EXPECT_EQ(back.header.capability, 0x0001);
  EXPECT_EQ(back.header.capabilitySwapped, 0x0100);
  ASSERT_EQ(back.messages.size(), 3u);
  EXPECT_TRUE(back.terminated);
  for (const std::string& id : ids) EXPECT_EQ(FlagsOf("ECHO", id), 0);
}

// The lines of each kind of message, in their order.
struct KindCase {
  const char* label;
  std::string area;
  FidoAddr gateway;
  Outgoing message;
  uint16 destNet, destNode;
  std::string text;
};

std::vector<KindCase> KindCases() {
  Outgoing netmail;
  netmail.area = "NET_2_500_17_3";
  netmail.msgId = "2:500\\17.3 00000001";
  netmail.fromAddr = Addr("2:500/17.3");
  netmail.toAddr = Addr("2:500/17.1");
  netmail.to = "Other Point";
  netmail.reply = "2:500\\17.1 0000abcd";
  netmail.body = "Line one\nLine two";

  Outgoing gated = netmail;
  gated.area = "NET_GATE";
  gated.to = "someone@example.org";
  gated.toAddr = Addr("2:500/17.0");
  gated.reply = "";

  Outgoing echo;
  echo.area = "ECHO";
  echo.msgId = "2:500\\17.3 00000002";
  echo.body = "Hi all";

  Outgoing gatedEcho = echo;
  gatedEcho.area = "GATED";

  return {
      {"netmail with points", "NET_2_500_17_3", FidoAddr(), netmail, 500, 17,
       "\x01TOPT 1\r\x01"
       "FMPT 3\r\x01INTL 2:500/17 2:500/17\r\x01MSGID: 2:500/17.3 00000001\r"
       "\x01REPLY: 2:500/17.1 0000abcd\rLine one\rLine two" +
           std::string(kTear)},
      {"gateway netmail", "NET_GATE", Addr("2:500/99.0"), gated, 500, 99,
       "\x01"
       "FMPT 3\r\x01INTL 2:500/99 2:500/17\r\x01MSGID: 2:500/17.3 00000001\r"
       "To: someone@example.org\rLine one\rLine two" +
           std::string(kTear)},
      {"echomail", "ECHO", FidoAddr(), echo, 500, 17,
       "AREA:ECHO\r\x01MSGID: 2:500/17.3 00000002\rHi all" + std::string(kTear) +
           " * Origin: Point of test (2:500/17.3)\rSEEN-BY: 500/17\r\x01PATH: 500/17\r"},
      {"gateway echomail", "GATED", Addr("2:500/99.0"), gatedEcho, 500, 99,
       "AREA:GATED\r\x01MSGID: 2:500/17.3 00000002\rHi all" + std::string(kTear)},
  };
}

TEST_F(ExporterTest, EachKindWritesItsLinesInOrder) {
  for (const KindCase& c : KindCases()) {
    SCOPED_TRACE(c.label);
    fs::remove_all(outbound_);
    fs::create_directory(outbound_);
    MakeArea(c.area, kPoint, kBoss, "", "", c.gateway);
    Add(c.message);
    RunExporter();
    const ReadBack back = Read("2.500.17.0.PKT");
    ASSERT_EQ(back.messages.size(), 1u);
    EXPECT_EQ(back.messages[0].type, 2);
    EXPECT_EQ(back.messages[0].destNet, c.destNet);
    EXPECT_EQ(back.messages[0].destNode, c.destNode);
    EXPECT_EQ(back.messages[0].origNode, 17);
    EXPECT_EQ(back.messages[0].attributes, 0);
    EXPECT_EQ(back.toNames[0], c.message.to);
    EXPECT_EQ(back.subjects[0], c.message.subject);
    EXPECT_EQ(back.texts[0], c.text);
  }
}

TEST_F(ExporterTest, DestinationsABAGiveTwoPacketsAndOneFlowLineEach) {
  MakeArea("AREA_A", kPoint, Addr("2:500/17.0"));
  MakeArea("AREA_B", kPoint, Addr("2:500/18.0"));
  for (const char* area : {"AREA_A", "AREA_B", "AREA_A"}) {
    Outgoing o;
    o.area = area;
    o.subject = area;
    Add(o);
  }
  RunExporter();
  EXPECT_EQ(List(outbound_), (std::vector<std::string>{"2.500.17.0.FLO", "2.500.17.0.PKT",
                                                       "2.500.18.0.FLO", "2.500.18.0.PKT"}));
  const ReadBack a = Read("2.500.17.0.PKT");
  const ReadBack b = Read("2.500.18.0.PKT");
  EXPECT_EQ(a.subjects, (std::vector<std::string>{"AREA_A", "AREA_A"}));
  EXPECT_EQ(b.subjects, std::vector<std::string>{"AREA_B"});
  EXPECT_TRUE(a.terminated);
  EXPECT_TRUE(b.terminated);
  EXPECT_EQ(FlowLines("2.500.17.0.FLO"),
            std::vector<std::string>{"-" + OutboundPath("2.500.17.0.PKT")});
  EXPECT_EQ(FlowLines("2.500.18.0.FLO"),
            std::vector<std::string>{"-" + OutboundPath("2.500.18.0.PKT")});
}

TEST_F(ExporterTest, ExportAgainAppendsBehindTheOldMessages) {
  MakeArea("ECHO", kPoint, kBoss);
  // A packet of 500 bytes that the mailer has not sent yet.
  FixtureMessage waiting;
  const size_t base =
      PacketBuilder().Header(kPoint, kBoss).Message(waiting).Terminator().Bytes().size();
  waiting.text = std::string(500 - base, 'w');
  const std::string old =
      PacketBuilder().Header(kPoint, kBoss).Message(waiting).Terminator().Bytes();
  ASSERT_EQ(old.size(), 500u);
  ASSERT_TRUE(WriteFile(OutboundPath("2.500.17.0.PKT"), old));
  ASSERT_TRUE(
      WriteFile(OutboundPath("2.500.17.0.FLO"), "-" + OutboundPath("2.500.17.0.PKT") + "\n"));

  Outgoing first;
  first.subject = "first";
  Add(first);
  RunExporter();
  std::string bytes = ReadFile(OutboundPath("2.500.17.0.PKT"));
  EXPECT_EQ(bytes.substr(0, 498), old.substr(0, 498));
  Outgoing second;
  second.subject = "second";
  Add(second);
  RunExporter();
  bytes = ReadFile(OutboundPath("2.500.17.0.PKT"));
  EXPECT_EQ(bytes.substr(0, 498), old.substr(0, 498));
  const ReadBack back = Read("2.500.17.0.PKT");
  EXPECT_EQ(back.subjects, (std::vector<std::string>{"Subject", "first", "second"}));
  EXPECT_TRUE(back.terminated);
  EXPECT_EQ(FlowLines("2.500.17.0.FLO"),
            std::vector<std::string>{"-" + OutboundPath("2.500.17.0.PKT")});
  EXPECT_EQ(alerter_.Texts(),
            (std::vector<std::string>{"Exported 1 messages.", "Exported 1 messages."}));
}

// An attached file reaches the flow file only when the user picked it here.
struct AttachCase {
  const char* label;
  uint16 flags;
  bool subjectIsFile;    // the subject names the file that exists
  std::string recorded;  // the local-attach attribute: "" none, "file" the real file
  bool listed;
};

TEST_F(ExporterTest, OnlyLocallyChosenFilesAreListed) {
  const std::string file = Path("report.zip");
  ASSERT_TRUE(WriteFile(file, "zip"));
  const AttachCase cases[] = {
      {"picked here", MSGF_EXPORT | MSGF_ATTACH, true, "file", true},
      {"subject from outside", MSGF_EXPORT | MSGF_ATTACH, true, "", false},
      {"picked file is gone", MSGF_EXPORT | MSGF_ATTACH, true, Path("gone.zip"), false},
      {"path with a line break", MSGF_EXPORT | MSGF_ATTACH, true, file + "\n/etc/passwd", false},
      {"relative path", MSGF_EXPORT | MSGF_ATTACH, false, "report.zip", false},
      {"not a file attach", MSGF_EXPORT, true, "file", false},
  };
  MakeArea("NET_2_500_17_3", kPoint, kBoss);
  for (const AttachCase& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove_all(outbound_);
    fs::create_directory(outbound_);
    Outgoing o;
    o.area = "NET_2_500_17_3";
    o.flags = c.flags;
    o.subject = c.subjectIsFile ? file : "report.zip";
    const std::string id = Add(o);
    if (!c.recorded.empty()) {
      const std::string value = c.recorded == "file" ? file : c.recorded;
      BNode node((AreaPath(o.area) + "/" + id).c_str());
      ASSERT_EQ(node.InitCheck(), B_OK);
      // Written raw, as a damaged or foreign attribute would be.
      ASSERT_GT(node.WriteAttr(LOCALATTACH, B_STRING_TYPE, 0, value.c_str(), value.size() + 1), 0);
    }
    RunExporter();
    std::vector<std::string> expected = {"-" + OutboundPath("2.500.17.0.PKT")};
    if (c.listed) expected.push_back(file);
    EXPECT_EQ(FlowLines("2.500.17.0.FLO"), expected);
    const ReadBack back = Read("2.500.17.0.PKT");
    ASSERT_EQ(back.messages.size(), 1u);
    EXPECT_EQ(back.messages[0].attributes, (c.flags & MSGF_ATTACH) ? 0x0010 : 0);
  }
}

TEST_F(ExporterTest, ExportedMessagesAreNotFoundAgain) {
  MakeArea("ECHO", kPoint, kBoss);
  Outgoing kept;
  kept.flags = MSGF_EXPORT | MSGF_KEEP | MSGF_UNANSWERED;
  const std::string id = Add(kept);
  RunExporter();
  EXPECT_EQ(FlagsOf("ECHO", id), MSGF_KEEP | MSGF_UNANSWERED);
  BNode node((AreaPath("ECHO") + "/" + id).c_str());
  char value[4];
  EXPECT_LT(node.ReadAttr("Fido:Export", B_STRING_TYPE, 0, value, sizeof value), 0);
  RunExporter();
  EXPECT_EQ(alerter_.Texts(),
            (std::vector<std::string>{"Exported 1 messages.", "Exported 0 messages."}));
  EXPECT_EQ(Read("2.500.17.0.PKT").messages.size(), 1u);
}

// Names, subject and text use the area's set; a character it lacks becomes "?", and the
// written limits count bytes on the wire (35 before the NUL), cut on a character boundary.
struct SetCase {
  const char* label;
  std::string charSet;
  std::string chrsLine;
  std::string body, packetBody;
  std::string from, packetFrom;
  std::string to, packetTo;
};

TEST_F(ExporterTest, TextAndNamesGoOutInTheAreasSet) {
  std::string forty, thirtyFiveLatin, seventeenUtf8;
  for (int i = 0; i < 40; ++i) forty += "ä";
  for (int i = 0; i < 35; ++i) thirtyFiveLatin += "\xE4";
  for (int i = 0; i < 17; ++i) seventeenUtf8 += "ä";  // 34 bytes: the 18th would need 36
  const SetCase cases[] = {
      {"no set named: LATIN-1 without CHRS", "", "",
       "a\xE2\x82\xAC"
       "b ü",
       "a?b \xFC", "Jörg", "J\xF6rg", forty, thirtyFiveLatin},
      {"LATIN-1 named", "LATIN-1",
       "\x01"
       "CHRS: LATIN-1 2\r",
       "x ü", "x \xFC", "Jörg", "J\xF6rg", "To", "To"},
      {"IBMPC", "IBMPC",
       "\x01"
       "CHRS: IBMPC 2\r",
       "Grüße é",
       "Gr\x81\xE1"
       "e ?",
       "Jörg", "J\x94rg", "To", "To"},
      {"UTF-8 unconverted", "UTF-8",
       "\x01"
       "CHRS: UTF-8 4\r",
       "a€b ü", "a€b ü", "Jörg", "Jörg", forty, seventeenUtf8},
  };
  int area = 0;
  for (const SetCase& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove_all(outbound_);
    fs::create_directory(outbound_);
    const std::string name = "SET" + std::to_string(++area);
    MakeArea(name, kPoint, kBoss, c.charSet);
    Outgoing o;
    o.area = name;
    o.msgId = "2:500\\17.3 0000000" + std::to_string(area);
    o.body = c.body;
    o.from = c.from;
    o.to = c.to;
    Add(o);
    RunExporter();
    const ReadBack back = Read("2.500.17.0.PKT");
    ASSERT_EQ(back.messages.size(), 1u);
    EXPECT_EQ(back.texts[0], "AREA:" + name + "\r\x01MSGID: 2:500/17.3 0000000" +
                                 std::to_string(area) + "\r" + c.chrsLine + c.packetBody + kTear +
                                 " * Origin: Point of test (2:500/17.3)\rSEEN-BY: 500/17\r"
                                 "\x01PATH: 500/17\r");
    EXPECT_EQ(back.fromNames[0], c.packetFrom);
    EXPECT_EQ(back.toNames[0], c.packetTo);
  }
}

TEST_F(ExporterTest, FlowFileThatCannotBeOpenedKeepsTheFlag) {
  MakeArea("ECHO", kPoint, kBoss);
  const std::string id = Add(Outgoing());
  ASSERT_TRUE(fs::create_directory(OutboundPath("2.500.17.0.FLO")));
  const std::string output = RunExporter();
  EXPECT_NE(output.find("Error opening .FLO file \"2.500.17.0.FLO\".\n"), std::string::npos)
      << output;
  EXPECT_FALSE(fs::exists(OutboundPath("2.500.17.0.PKT")));
  EXPECT_EQ(FlagsOf("ECHO", id), MSGF_EXPORT);
  // A message that did not leave is not counted as exported.
  EXPECT_EQ(alerter_.Texts(),
            std::vector<std::string>{
                "Exported 0 messages.\n1 messages could not be exported and wait for the next "
                "export."});
}

}  // namespace
