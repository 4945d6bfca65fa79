// What the importer takes from a packet as it was sent: the character set of a message (its own,
// its area's or the settings' default, never the message's before it), its author's address
// (not the uplink's), and which copies are duplicates (only the same message, with or without
// a MSGID).

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "ExchangeFixture.h"
#include "import_packet_builder.h"
#include "packets/PackedMessage.h"
#include "store/FidoMessage.h"
#include "store/SafeName.h"
#include "store/Settings.h"

namespace fs = std::filesystem;

namespace {

const FidoAddr kBoss = Addr("2:500/17.0");
const FidoAddr kPoint = Addr("2:500/17.3");

// An echo as the uplink 2:500/17 passes it on: the packed message names the uplink.
FixtureMessage FromUplink(const std::string& area, const std::string& kludges,
                          const std::string& body, const std::string& origin) {
  FixtureMessage message;
  message.from = kBoss;
  message.to = kPoint;
  message.text = "AREA:" + area + "\r" + kludges + body + "\r--- Editor\r" + origin +
                 "SEEN-BY: 500/17\r\x01PATH: 500/17\r";
  return message;
}

class ImportAsSentTest : public ExchangeTest {
 protected:
  // The messages of an area, loaded.
  std::vector<FidoMessage> Messages(const std::string& area) {
    std::vector<FidoMessage> messages;
    for (const std::string& name : List(AreaPath(area))) {
      FidoMessage message;
      if (message.Load(area.c_str(), name.c_str()) == B_OK) messages.push_back(message);
    }
    return messages;
  }
};

// ---- The character set ----

TEST_F(ImportAsSentTest, DefaultSetConvertsAreasWithoutOneAndNothingCarriesOver) {
  ASSERT_TRUE(WriteFile(Path("CharSets/CP866"), kCp866PartTable));
  settings_.AddString(DEFAULT_CHARSET, "CP866");
  MakeArea("PC.ECHO", kPoint, kBoss, "IBMPC");
  MakeArea("LATIN.ECHO", kPoint, kBoss, "LATIN-1");
  struct SetCase {
    const char* area;
    const char* chrs;  // "" for none
    std::string body;
    std::string stored;
  };
  const SetCase cases[] = {
      // The area before it had IBMPC: the next one without a set of its own takes the default.
      {"PC.ECHO", "",
       "Gr\x81\xE1"
       "e",
       "Grüße"},
      {"RU.ECHO", "", kPrivetCp866, "Привет"},
      {"LATIN.ECHO", "", "Caf\xE9", "Café"},
      {"RU.ECHO", "LATIN-1 2", "Caf\xE9", "Café"},
      {"PC.ECHO", "", "M\x84rz", "März"},
      {"RU.ECHO", "", kPrivetCp866, "Привет"},
  };
  std::vector<FixtureMessage> messages;
  int serial = 0;
  for (const SetCase& c : cases) {
    std::string kludges = "\x01MSGID: 2:500/1 " + std::to_string(++serial) + "\r";
    if (c.chrs[0] != '\0') kludges += std::string("\x01") + "CHRS: " + c.chrs + "\r";
    messages.push_back(FromUplink(c.area, kludges, c.body, ""));
  }
  ASSERT_TRUE(WriteFile(InboundPath("sets.pkt"), PacketToPoint(messages)));
  RunImporter();
  ASSERT_EQ(alerter_.Texts().back(), ImportSummary(6, 0, 0));
  serial = 0;
  for (const SetCase& c : cases) {
    const std::string id = "2:500\\1 " + std::to_string(++serial);
    SCOPED_TRACE(id);
    FidoMessage stored;
    ASSERT_EQ(stored.Load(c.area, id.c_str()), B_OK);
    EXPECT_NE(std::strstr(stored.body, ("\n" + c.stored + "\n").c_str()), nullptr) << stored.body;
  }
}

// ---- The author's address ----

TEST_F(ImportAsSentTest, AuthorIsTheMsgidsAddressElseTheOriginsElseTheUplinks) {
  struct AuthorCase {
    const char* label;
    std::string msgId;   // the MSGID kludge's value, "" for none
    std::string origin;  // the origin line, "" for none
    const char* author;
  };
  const std::string origin = " * Origin: A (Moscow) place (2:5020/777.2)\r";
  const std::vector<AuthorCase> cases = {
      {"3D MSGID, no origin", "2:5020/555 abcd0001", "", "2:5020/555.0"},
      {"3D MSGID, origin", "2:5020/555 abcd0002", origin, "2:5020/555.0"},
      {"4D MSGID, no origin", "2:5020/555.1 abcd0003", "", "2:5020/555.1"},
      {"4D MSGID, origin", "2:5020/555.1 abcd0004", origin, "2:5020/555.1"},
      {"5D MSGID, no origin", "2:5020/555.1@fidonet abcd0005", "", "2:5020/555.1"},
      {"5D MSGID, origin", "2:5020/555@fidonet abcd0006", origin, "2:5020/555.0"},
      {"no MSGID, no origin", "", "", "2:500/17.0"},
      {"no MSGID, origin", "", origin, "2:5020/777.2"},
      {"gated MSGID, origin", "<x@example.org> 1234abcd", origin, "2:5020/777.2"},
  };
  std::vector<FixtureMessage> messages;
  for (const AuthorCase& c : cases) {
    const std::string kludges = c.msgId.empty() ? "" : "\x01MSGID: " + c.msgId + "\r";
    messages.push_back(FromUplink("R50.SYSOP", kludges, c.label, c.origin));
  }
  ASSERT_TRUE(WriteFile(InboundPath("authors.pkt"), PacketToPoint(messages)));
  RunImporter();
  ASSERT_EQ(alerter_.Texts().back(), ImportSummary(static_cast<int>(cases.size()), 0, 0));
  const std::vector<FidoMessage> stored = Messages("R50.SYSOP");
  ASSERT_EQ(stored.size(), cases.size());
  for (const AuthorCase& c : cases) {
    SCOPED_TRACE(c.label);
    const FidoMessage* found = nullptr;
    for (const FidoMessage& message : stored) {
      if (std::strstr(message.body, ("\n" + std::string(c.label) + "\n").c_str())) found = &message;
    }
    ASSERT_NE(found, nullptr);
    EXPECT_STREQ(found->fromAddr.ToText(), c.author);
  }
}

// ---- Leaving again ----

// What an imported message carries leaves byte for byte as it came when it is sent on: an area
// name in CP866 bytes (which crashmail reads without them), a MSGID and a REPLY with bytes that
// are not UTF-8, a backslash and more than a file name may hold.
TEST_F(ImportAsSentTest, ImportedAreaMsgidAndReplyLeaveAsTheyCame) {
  const std::string area = "RU.\x80\x81";
  const std::string msgId = "2:5020/555 \xE0\\" + std::string(80, 'x');
  const std::string reply = "2:5020/1.2@fidonet \xF0\\y";
  ASSERT_TRUE(WriteFile(
      InboundPath("0001.pkt"),
      PacketToPoint({FromUplink(area, "\x01MSGID: " + msgId + "\r\x01REPLY: " + reply + "\r",
                                "Sent on", "")})));
  RunImporter();
  ASSERT_EQ(alerter_.Texts().back(), ImportSummary(1, 0, 0));
  const std::string stored = NameFromOutside(area, OutsideName::Area, FidoMessage::kAreaChars);
  settings_.AddString(DEFAULT_EXPORTTO, "2:500/17.0");
  settings_.AddString(DEFAULT_YOURFIDO, "2:500/17.3");
  std::vector<FidoMessage> messages = Messages(stored);
  ASSERT_EQ(messages.size(), 1u);
  messages[0].flags |= MSGF_EXPORT;
  ASSERT_EQ(messages[0].UpdateFlags(), B_OK);
  RunExporter();
  ASSERT_EQ(alerter_.Texts().back(), "Exported 1 messages.");
  bool seen = false;
  ASSERT_TRUE(ForEachPacketMessage(OutboundPath("2.500.17.0.PKT"), [&](const PackedMessage& m) {
    seen = true;
    const std::string text(m.text);
    EXPECT_EQ(text.rfind("AREA:" + area + "\r", 0), 0u) << text;
    EXPECT_NE(text.find("\r\x01MSGID: " + msgId + "\r"), std::string::npos) << text;
    EXPECT_NE(text.find("\r\x01REPLY: " + reply + "\r"), std::string::npos) << text;
  }));
  EXPECT_TRUE(seen);
}

// ---- Duplicates ----

TEST_F(ImportAsSentTest, OnlyTheSameMessageIsADuplicateWithOrWithoutMsgid) {
  const std::string origin = " * Origin: Somewhere (2:5020/555)\r";
  const FixtureMessage first = FromUplink("R50", "\x01MSGID: 2:5020/555 0000beef\r", "One", origin);
  // Another message that carries the same MSGID.
  FixtureMessage other = FromUplink("R50", "\x01MSGID: 2:5020/555 0000beef\r", "Two", origin);
  // The first as another link passes it on, and once more in a resent packet.
  FixtureMessage viaLink = first;
  viaLink.text.replace(viaLink.text.find("SEEN-BY"), std::string::npos,
                       "SEEN-BY: 500/18 5020/1\r\x01PATH: 500/18\r");
  const FixtureMessage noId = FromUplink("R50", "", "No MSGID", origin);
  FixtureMessage noIdViaLink = noId;
  noIdViaLink.text.replace(noIdViaLink.text.find("SEEN-BY"), std::string::npos,
                           "SEEN-BY: 500/18\r\x01PATH: 500/18\r");
  FixtureMessage noIdOtherSubject = noId;
  noIdOtherSubject.subject = "Another subject";

  ASSERT_TRUE(WriteFile(InboundPath("0001.pkt"), PacketToPoint({first, other, noId})));
  ASSERT_TRUE(
      WriteFile(InboundPath("0002.pkt"), PacketToPoint({viaLink, noIdViaLink, noIdOtherSubject})));
  std::string output = RunImporter();
  EXPECT_EQ(alerter_.Texts().back(), ImportSummary(4, 2, 0)) << output;
  EXPECT_NE(output.find("Same MSGID, another message: Area R50, MsgID 2:5020\\555 0000beef, "
                        "stored as 2:5020\\555 0000beef\uFFFD#2\n"),
            std::string::npos)
      << output;
  FidoMessage stored;
  ASSERT_EQ(stored.Load("R50", "2:5020\\555 0000beef"), B_OK);
  EXPECT_NE(std::strstr(stored.body, "\nOne\n"), nullptr);
  EXPECT_NE(std::strstr(stored.body, "PATH: 500/17\n"), nullptr) << "the first copy stays";
  ASSERT_EQ(stored.Load("R50", "2:5020\\555 0000beef\uFFFD#2"), B_OK);
  EXPECT_NE(std::strstr(stored.body, "\nTwo\n"), nullptr);

  // Everything again, in a packet resent as a whole: all of it is there already.
  ASSERT_TRUE(WriteFile(InboundPath("0003.pkt"), PacketToPoint({first, other, noId, viaLink,
                                                                noIdViaLink, noIdOtherSubject})));
  output = RunImporter();
  EXPECT_EQ(alerter_.Texts().back(), ImportSummary(0, 6, 0)) << output;
  EXPECT_EQ(List(AreaPath("R50")).size(), 4u);
  EXPECT_TRUE(List(inbound_).empty());
}

}  // namespace
