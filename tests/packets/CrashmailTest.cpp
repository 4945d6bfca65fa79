// Packets exchanged with a real tosser: what crashwrite makes imports into the right places,
// and what our exporter writes tosses into crashmail's message areas intact.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "ExchangeFixture.h"
#include "crashmail_sandbox.h"
#include "lists/MsgListForward.h"
#include "msgwin/Compose.h"
#include "store/FidoArea.h"
#include "store/FidoMessage.h"
#include "store/SafeName.h"
#include "store/SendMessage.h"
#include "store/Settings.h"

namespace fs = std::filesystem;

namespace {

// An area whose name holds what a file name may not: the store keeps it in its escaped form.
const std::string kSlashArea = "R/50";

class CrashmailTest : public ExchangeTest {
 protected:
  void SetUp() override {
    if (!CrashmailInstalled()) GTEST_SKIP() << "crashmail is not installed";
    ExchangeTest::SetUp();
    ASSERT_TRUE(sandbox_.Configure({"LATIN_ECHO", "UTF_ECHO", "R50", kSlashArea}, "secret"));
  }

  // crashwrite's echo of 2:5020/999 for the point in `area`, its MSGID `msgId` (none when
  // empty), put into our inbound as `packet`.
  void EchoForPoint(const std::string& area, const std::string& msgId, const std::string& text,
                    const std::string& packet) {
    const std::string textFile = sandbox_.Root() + "/echo.txt";
    ASSERT_TRUE(WriteFile(textFile, (msgId.empty() ? "" : "\x01MSGID: " + msgId + "\n") + text));
    for (const std::string& old : sandbox_.WrittenPackets()) fs::remove(old);
    ASSERT_EQ(sandbox_.Crashwrite(
                  {"FROMNAME", "Author",      "FROMADDR",   "2:5020/999", "TONAME",     "All",
                   "SUBJECT",  "Question",    "AREA",       area,         "ORIGIN",     "Far away",
                   "NOMSGID",  "PKTFROMADDR", "2:500/17.0", "PKTTOADDR",  "2:500/17.3", "PASSWORD",
                   "secret",   "TEXT",        textFile}),
              0)
        << sandbox_.Log();
    const std::vector<std::string> written = sandbox_.WrittenPackets();
    ASSERT_EQ(written.size(), 1u);
    fs::rename(written[0], InboundPath(packet));
  }

  // Exports what waits, tosses the packet at the node and forgets our outbound.
  void ExportAndToss() {
    RunExporter();
    ASSERT_EQ(alerter_.Texts().back(), "Exported 1 messages.");
    fs::copy_file(OutboundPath("2.500.17.0.PKT"), sandbox_.Inbound() + "/00000001.pkt");
    fs::remove(OutboundPath("2.500.17.0.PKT"));
    fs::remove(OutboundPath("2.500.17.0.FLO"));
    ASSERT_EQ(sandbox_.Toss(), 0) << sandbox_.Log();
    EXPECT_TRUE(sandbox_.ReadArea("BAD").empty()) << sandbox_.Log();
  }

  // The one message file of an area directory, loaded.
  bool OnlyMessage(const std::string& area, FidoMessage* message) {
    const std::vector<std::string> names = List(AreaPath(area));
    if (names.size() != 1) return false;
    return message->Load(area.c_str(), names[0].c_str()) == B_OK;
  }

  CrashmailSandbox sandbox_;
};

// ---- crashwrite to our importer ----

struct WrittenCase {
  const char* label;
  std::vector<std::string> args;  // crashwrite's arguments beyond DIR
  std::string text;               // the text file it appends (LATIN-1)
  std::string area;               // where the message must land
  std::string from, to, subject;  // as stored (UTF-8)
  std::string fromAddr, toAddr;
  std::string body;  // a part of the stored text
};

TEST_F(CrashmailTest, PacketsFromCrashwriteImportIntoTheirAreas) {
  const WrittenCase cases[] = {
      {"echomail in LATIN-1",
       {"FROMNAME", "J\xF6rg Sender", "FROMADDR", "2:500/1.0", "TONAME", "All", "SUBJECT",
        "Gr\xFC\xDF"
        "e",
        "AREA", "LATIN_ECHO", "ORIGIN", "Somewhere", "PKTFROMADDR", "2:500/17.0", "PKTTOADDR",
        "2:500/17.3", "PASSWORD", "secret"},
       // Echomail names no recipient's address: the packed message's is 0/0.
       "Caf\xE9 au lait\nsecond line\n",
       "LATIN_ECHO",
       "Jörg Sender",
       "All",
       "Grüße",
       "2:500/1.0",
       "2:0/0.0",
       "\nCafé au lait\nsecond line\n"},
      {"netmail to the point",
       {"FROMNAME", "Boss Node", "FROMADDR", "2:500/17.0", "TONAME", "Point User", "TOADDR",
        "2:500/17.3", "SUBJECT", "Netmail", "PKTFROMADDR", "2:500/17.0", "PKTTOADDR", "2:500/17.3",
        "PASSWORD", "secret"},
       "Hallo \xC4rger\n",
       "NET_2_500_17_3",
       "Boss Node",
       "Point User",
       "Netmail",
       "2:500/17.0",
       "2:500/17.3",
       "\nHallo Ärger\n"},
      {"netmail between points",
       {"FROMNAME", "Other Point", "FROMADDR", "2:500/17.5", "TONAME", "Point User", "TOADDR",
        "2:500/17.3", "SUBJECT", "From a point", "PKTFROMADDR", "2:500/17.0", "PKTTOADDR",
        "2:500/17.3"},
       "x\n",
       "NET_2_500_17_3",
       "Other Point",
       "Point User",
       "From a point",
       "2:500/17.5",
       "2:500/17.3",
       "\nx\n"},
  };
  for (const WrittenCase& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove_all(mailPath_ + "/" + c.area);
    for (const std::string& old : sandbox_.WrittenPackets()) fs::remove(old);
    const std::string textFile = sandbox_.Root() + "/text.txt";
    ASSERT_TRUE(WriteFile(textFile, c.text));
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"TEXT", textFile});
    ASSERT_EQ(sandbox_.Crashwrite(args), 0) << sandbox_.Log();
    const std::vector<std::string> packets = sandbox_.WrittenPackets();
    ASSERT_EQ(packets.size(), 1u);
    fs::copy_file(packets[0], InboundPath(fs::path(packets[0]).filename().string()));

    RunImporter();
    EXPECT_EQ(alerter_.Texts().back(),
              "Imported 1 messages.\nDeleted 0 duplicate messages.\n0 Bad files detected and "
              "renamed.");
    FidoMessage message;
    ASSERT_TRUE(OnlyMessage(c.area, &message)) << "nothing in " << c.area;
    EXPECT_EQ(std::string(message.from), c.from);
    EXPECT_EQ(std::string(message.to), c.to);
    EXPECT_EQ(std::string(message.subject), c.subject);
    EXPECT_STREQ(message.fromAddr.ToText(), c.fromAddr.c_str());
    EXPECT_STREQ(message.toAddr.ToText(), c.toAddr.c_str());
    // The MSGID crashwrite made, with its address's slash as the store keeps it.
    const char* kludge = std::strstr(message.body, "\x01MSGID: ");
    ASSERT_NE(kludge, nullptr);
    std::string msgId(kludge + 8, std::strcspn(kludge + 8, "\n"));
    for (char& ch : msgId) {
      if (ch == '/') ch = '\\';
    }
    EXPECT_EQ(std::string(message.msgId), msgId);
    EXPECT_NE(std::strstr(message.body, c.body.c_str()), nullptr) << message.body;
    EXPECT_TRUE(List(inbound_).empty());
  }
}

// ---- echoes that crashmail passes on as the point's uplink ----

// crashwrite writes an echo of 2:5020/999 into R50 with `text` (a MSGID line in it, when
// given, in place of crashwrite's own) and crashmail tosses it and passes it on to the point:
// the packed message then names the uplink, 2:500/17. The packets for the point, by path.
std::vector<std::string> RelayEcho(CrashmailSandbox& sandbox, const std::string& text) {
  const std::string textFile = sandbox.Root() + "/relayed.txt";
  std::ofstream(textFile, std::ios::binary | std::ios::trunc) << text;
  for (const std::string& old : sandbox.WrittenPackets()) fs::remove(old);
  if (sandbox.Crashwrite({"FROMNAME", "Author", "FROMADDR", "2:5020/999", "TONAME", "All",
                          "SUBJECT", "Relayed", "AREA", "R50", "ORIGIN", "Far away", "NOMSGID",
                          "PKTFROMADDR", "2:500/17.0", "PKTTOADDR", "2:500/17.0", "TEXT",
                          textFile}) != 0 ||
      sandbox.TossWritten() != 0) {
    return {};
  }
  return sandbox.TakePacketsForPoint();
}

TEST_F(CrashmailTest, RelayedEchoesKeepTheirAuthorSetAndOnlyTrueDuplicatesGo) {
  ASSERT_TRUE(WriteFile(charSets_ + "/CP866", kCp866PartTable));
  settings_.AddString(DEFAULT_CHARSET, "CP866");
  struct RelayedCase {
    const char* label;
    std::string text;    // what crashwrite appends
    std::string author;  // the stored sender's address
    std::string body;    // a part of the stored text
  };
  const RelayedCase cases[] = {
      {"3D MSGID", "\x01MSGID: 2:5020/555 abcd0001\nthree numbers\n", "2:5020/555.0",
       "\nthree numbers\n"},
      {"5D MSGID", "\x01MSGID: 2:5020/555.1@fidonet abcd0002\nwith a domain\n", "2:5020/555.1",
       "\nwith a domain\n"},
      {"no MSGID: the origin line's", "no MSGID\n", "2:5020/999.0", "\nno MSGID\n"},
      {"CP866 by the settings' default", std::string(kPrivetCp866) + "\n", "2:5020/999.0",
       "\nПривет\n"},
  };
  for (const RelayedCase& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove_all(AreaPath("R50"));
    const std::vector<std::string> packets = RelayEcho(sandbox_, c.text);
    ASSERT_EQ(packets.size(), 1u) << sandbox_.Log();
    fs::copy_file(packets[0], InboundPath("relayed.pkt"));
    RunImporter();
    ASSERT_EQ(alerter_.Texts().back(), ImportSummary(1, 0, 0));
    FidoMessage message;
    ASSERT_TRUE(OnlyMessage("R50", &message));
    EXPECT_EQ(std::string(message.fromAddr.ToText()), c.author);
    EXPECT_NE(std::strstr(message.body, c.body.c_str()), nullptr) << message.body;
  }

  // One echo without a MSGID from crashmail, from a second link (another SEEN-BY and PATH),
  // and in the first packet once more: stored once.
  fs::remove_all(AreaPath("R50"));
  const std::vector<std::string> packets = RelayEcho(sandbox_, "one echo, three copies\n");
  ASSERT_EQ(packets.size(), 1u) << sandbox_.Log();
  const std::string first = ReadFile(packets[0]);
  std::string second = first;
  const std::string link = "SEEN-BY: 500/17\r\x01PATH: 500/17\r";
  const size_t seenBy = second.find(link);
  ASSERT_NE(seenBy, std::string::npos) << first;
  second.replace(seenBy, link.size(), "SEEN-BY: 500/18\r\x01PATH: 500/18\r");
  ASSERT_TRUE(WriteFile(InboundPath("first.pkt"), first));
  ASSERT_TRUE(WriteFile(InboundPath("second.pkt"), second));
  ASSERT_TRUE(WriteFile(InboundPath("resent.pkt"), first));
  RunImporter();
  EXPECT_EQ(alerter_.Texts().back(), ImportSummary(1, 2, 0));
  EXPECT_EQ(List(AreaPath("R50")).size(), 1u);
}

// ---- replies and forwards made here, tossed by crashmail ----

// A reply carries the MSGID it answers as it came, and leaves in the area's name as it came:
// crashmail files it in that area, and a REPLY that names the parent exactly keeps the thread.
TEST_F(CrashmailTest, RepliesCarryTheMsgidAndAreaTheyAnswerByteForByte) {
  settings_.AddString("Password", "secret");
  const FidoAddr point = Addr(CrashmailSandbox::kPointAddr);
  const FidoAddr boss = Addr(CrashmailSandbox::kBossAddr);
  struct ReplyCase {
    const char* label;
    std::string area;   // as the packets name it
    std::string msgId;  // of the message answered, as it came
    int copies;         // messages of that MSGID; the reply answers the last
  };
  const ReplyCase cases[] = {
      {"a MSGID with a backslash", "R50", "2:5020/999 back\\slash", 1},
      {"a MSGID with bytes that are not UTF-8", "R50", "2:5020/999 \xE0\xE1\xE2", 1},
      {"a MSGID longer than a file name may be", "R50",
       "2:5020/999 " + std::string(80, 'x') + " 0badcafe", 1},
      {"the second message of one MSGID", "R50", "2:5020/999 0000beef", 2},
      {"an area whose name holds a slash", kSlashArea, "2:5020/999 0000cafe", 1},
  };
  for (const ReplyCase& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string area = NameFromOutside(c.area, OutsideName::Area, FidoMessage::kAreaChars);
    fs::remove_all(AreaPath(area));
    MakeArea(area, point, boss, "LATIN-1");
    for (const MsgFile& old : sandbox_.ReadArea(c.area))
      fs::remove(sandbox_.AreaDir(c.area) + "/" + old.fileName);
    for (int copy = 1; copy <= c.copies; ++copy)
      EchoForPoint(c.area, c.msgId, "Copy " + std::to_string(copy) + "\n",
                   std::to_string(copy) + ".pkt");
    RunImporter();
    ASSERT_EQ(alerter_.Texts().back(), ImportSummary(c.copies, 0, 0));

    // The reply the message window makes; of two messages of one MSGID, to the one stored
    // beside the first under a name of its own.
    std::vector<std::string> names = List(AreaPath(area));
    ASSERT_EQ(names.size(), static_cast<size_t>(c.copies));
    const std::string answered = names.back();
    if (c.copies > 1) {
      ASSERT_NE(answered.find("\uFFFD#"), std::string::npos) << answered;
    }
    FidoMessage message;
    ASSERT_EQ(message.Load(area.c_str(), answered.c_str()), B_OK);
    FidoArea settings;
    ASSERT_EQ(settings.Load(area.c_str()), B_OK);
    ComposeReply(&message, settings, 915148800);
    ASSERT_EQ(message.Save(), B_OK);

    ExportAndToss();
    const std::vector<MsgFile> tossed = sandbox_.ReadArea(c.area);
    ASSERT_EQ(tossed.size(), 1u) << sandbox_.Log();
    EXPECT_EQ(tossed[0].subject, "Re: Question");
    EXPECT_NE(tossed[0].text.find("\x01REPLY: " + c.msgId + "\r"), std::string::npos)
        << tossed[0].text;
  }
}

// A message dropped on another area's list is forwarded as the user's own message there, in
// that area's set.
TEST_F(CrashmailTest, AForwardLeavesAsTheUsersMessageInTheSetOfItsArea) {
  ASSERT_TRUE(WriteFile(charSets_ + "/CP866", kCp866PartTable));
  settings_.AddString("Password", "secret");
  const FidoAddr point = Addr(CrashmailSandbox::kPointAddr);
  MakeArea("UTF_ECHO", point, Addr(CrashmailSandbox::kBossAddr), "UTF-8");
  FidoArea target;
  ASSERT_EQ(target.Load("UTF_ECHO"), B_OK);
  std::snprintf(target.yourName, sizeof target.yourName, "%s", "Jörg Point");
  ASSERT_EQ(target.Save(), B_OK);
  EchoForPoint("R50", "2:5020/999 0000f00d",
               "\x01"
               "CHRS: CP866 2\n" +
                   std::string(kPrivetCp866) + "\n",
               "r50.pkt");
  RunImporter();
  ASSERT_EQ(alerter_.Texts().back(), ImportSummary(1, 0, 0));
  FidoMessage original;
  ASSERT_TRUE(OnlyMessage("R50", &original));
  ASSERT_STREQ(original.charSet, "CP866");

  FidoMessage forward;
  ComposeForward(original, target, 915148800, &forward);
  ASSERT_EQ(forward.Save(), B_OK);
  ExportAndToss();
  const std::vector<MsgFile> tossed = sandbox_.ReadArea("UTF_ECHO");
  ASSERT_EQ(tossed.size(), 1u) << sandbox_.Log();
  EXPECT_EQ(tossed[0].fromName, "Jörg Point");
  EXPECT_EQ(tossed[0].subject, "Question");
  const std::string& text = tossed[0].text;
  EXPECT_NE(text.find("\x01MSGID: 2:500/17.3 "), std::string::npos) << text;
  EXPECT_NE(text.find("\x01"
                      "CHRS: UTF-8 4\r"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("CP866"), std::string::npos) << text;
  EXPECT_NE(text.find("* Forwarded from R50 by Jörg Point (2:500/17.3)\r* From: Author "
                      "(2:5020/999.0)\r* To: All\r* Subject: Question\r"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\rПривет\r"), std::string::npos) << text;
  EXPECT_EQ(text.find("\x01MSGID: 2:5020/999"), std::string::npos) << text;
}

// A file attach names the file alone in its subject, as the node's tosser and mailer expect;
// the path it has here goes only into the flow file.
TEST_F(CrashmailTest, AFileAttachNamesTheFileAloneAtTheNode) {
  settings_.AddString("Password", "secret");
  const FidoAddr point = Addr(CrashmailSandbox::kPointAddr);
  const FidoAddr boss = Addr(CrashmailSandbox::kBossAddr);
  MakeArea("NET_2_500_17_0", point, boss);
  const std::string file = Path("report.zip");
  ASSERT_TRUE(WriteFile(file, "zip"));
  FidoMessage message;
  std::snprintf(message.area, sizeof message.area, "%s", "NET_2_500_17_0");
  std::snprintf(message.from, sizeof message.from, "%s", "Point User");
  std::snprintf(message.to, sizeof message.to, "%s", "Boss Node");
  // As the message window of an older version left it: the path in the subject.
  std::snprintf(message.subject, sizeof message.subject, "%s", file.c_str());
  message.fromAddr = point;
  message.toAddr = boss;
  message.flags = MSGF_EXPORT | MSGF_ATTACH;
  message.written = 915148800;
  ASSERT_EQ(message.SetBody("Here it is", 10), B_OK);
  SendExtras extras;
  extras.localAttach = file;
  ASSERT_EQ(SendMessage(&message, extras), B_OK);
  RunExporter();
  ASSERT_EQ(alerter_.Texts().back(), "Exported 1 messages.");
  EXPECT_EQ(ReadFile(OutboundPath("2.500.17.0.FLO")),
            "-" + OutboundPath("2.500.17.0.PKT") + "\n" + file + "\n");
  fs::copy_file(OutboundPath("2.500.17.0.PKT"), sandbox_.Inbound() + "/00000001.pkt");
  ASSERT_EQ(sandbox_.Toss(), 0) << sandbox_.Log();
  const std::vector<MsgFile> netmail = sandbox_.ReadArea("NETMAIL");
  ASSERT_EQ(netmail.size(), 1u) << sandbox_.Log();
  EXPECT_EQ(netmail[0].subject, "report.zip");
  EXPECT_NE(netmail[0].attributes & 0x0010, 0);
}

// ---- our exporter to crashmail ----

TEST_F(CrashmailTest, ExportedPacketsTossWithoutBadOrDuplicateMessages) {
  const FidoAddr point = Addr(CrashmailSandbox::kPointAddr);
  const FidoAddr boss = Addr(CrashmailSandbox::kBossAddr);
  settings_.AddString("Password", "secret");
  MakeArea("LATIN_ECHO", point, boss, "LATIN-1");
  MakeArea("UTF_ECHO", point, boss, "UTF-8");
  MakeArea("NET_2_500_17_0", point, boss);

  struct Written {
    std::string area, msgId, from, to, subject, reply, body;
    FidoAddr toAddr;
  };
  const std::vector<Written> written = {
      {"LATIN_ECHO", "2:500\\17.3 00000001", "Jörg Point", "All", "Grüße aus Köln", "",
       "Schöne Grüße\nzweite Zeile", boss},
      {"LATIN_ECHO", "2:500\\17.3 00000002", "Jörg Point", "Jörg Sender", "Re: Grüße",
       "2:500\\1 0badcafe", "Antwort € und ß", boss},
      {"UTF_ECHO", "2:500\\17.3 00000003", "Jörg Point", "All", "Ünïcödé", "", "Привет, мир", boss},
      {"NET_2_500_17_0", "2:500\\17.3 00000004", "Jörg Point", "Boss Node", "Netmail für dich", "",
       "Hallo Boss", boss},
  };
  for (const Written& w : written) {
    FidoMessage message;
    std::snprintf(message.area, sizeof message.area, "%s", w.area.c_str());
    std::snprintf(message.msgId, sizeof message.msgId, "%s", w.msgId.c_str());
    std::snprintf(message.from, sizeof message.from, "%s", w.from.c_str());
    std::snprintf(message.to, sizeof message.to, "%s", w.to.c_str());
    std::snprintf(message.subject, sizeof message.subject, "%s", w.subject.c_str());
    std::snprintf(message.reply, sizeof message.reply, "%s", w.reply.c_str());
    message.fromAddr = point;
    message.toAddr = w.toAddr;
    message.flags = MSGF_EXPORT;
    message.written = 915148800;
    ASSERT_EQ(message.SetBody(w.body.c_str(), w.body.size()), B_OK);
    ASSERT_EQ(message.Save(), B_OK);
  }
  RunExporter();
  ASSERT_EQ(alerter_.Texts(), std::vector<std::string>{"Exported 4 messages."});
  fs::copy_file(OutboundPath("2.500.17.0.PKT"), sandbox_.Inbound() + "/00000001.pkt");

  ASSERT_EQ(sandbox_.Toss(), 0) << sandbox_.Log();
  const std::string log = sandbox_.Log();
  EXPECT_NE(log.find("Bad messages:      0"), std::string::npos) << log;
  EXPECT_NE(log.find("Duplicate messages:      0"), std::string::npos) << log;
  EXPECT_TRUE(sandbox_.ReadArea("BAD").empty()) << log;

  const std::vector<MsgFile> latin = sandbox_.ReadArea("LATIN_ECHO");
  ASSERT_EQ(latin.size(), 2u) << log;
  EXPECT_EQ(latin[0].fromName, "J\xF6rg Point");
  EXPECT_EQ(latin[0].toName, "All");
  EXPECT_EQ(latin[0].subject,
            "Gr\xFC\xDF"
            "e aus K\xF6ln");
  EXPECT_NE(latin[0].text.find("\x01MSGID: 2:500/17.3 00000001\r"), std::string::npos);
  EXPECT_NE(latin[0].text.find("\x01"
                               "CHRS: LATIN-1 2\r"),
            std::string::npos);
  EXPECT_NE(latin[0].text.find("Sch\xF6ne Gr\xFC\xDF"
                               "e\rzweite Zeile\r"),
            std::string::npos)
      << latin[0].text;
  EXPECT_EQ(latin[1].toName, "J\xF6rg Sender");
  EXPECT_NE(latin[1].text.find("\x01REPLY: 2:500/1 0badcafe\r"), std::string::npos);
  EXPECT_NE(latin[1].text.find("Antwort ? und \xDF"), std::string::npos);

  const std::vector<MsgFile> utf = sandbox_.ReadArea("UTF_ECHO");
  ASSERT_EQ(utf.size(), 1u) << log;
  EXPECT_EQ(utf[0].fromName, "Jörg Point");
  EXPECT_EQ(utf[0].subject, "Ünïcödé");
  EXPECT_NE(utf[0].text.find("\x01"
                             "CHRS: UTF-8 4\r"),
            std::string::npos);
  EXPECT_NE(utf[0].text.find("Привет, мир\r"), std::string::npos) << utf[0].text;

  const std::vector<MsgFile> netmail = sandbox_.ReadArea("NETMAIL");
  ASSERT_EQ(netmail.size(), 1u) << log;
  EXPECT_EQ(netmail[0].toName, "Boss Node");
  EXPECT_EQ(netmail[0].subject, "Netmail f\xFCr dich");
  EXPECT_EQ(netmail[0].origNet, 500);
  EXPECT_EQ(netmail[0].origNode, 17);
  EXPECT_EQ(netmail[0].destNode, 17);
  EXPECT_NE(netmail[0].text.find("\x01"
                                 "FMPT 3\r"),
            std::string::npos);
  EXPECT_NE(netmail[0].text.find("Hallo Boss\r"), std::string::npos);
}

}  // namespace
