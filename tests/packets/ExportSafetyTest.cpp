// The exporter loses nothing: a full disk, a packet that cannot get its header, an index that
// missed an update or cannot answer at all, an area without an export address and a second
// export at the same time each leave every message either in a whole packet with its flag
// cleared, or flagged for the next export.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <set>

#include "ExportFixture.h"
#include "packets/Exporter.h"
#include "packets/OutboundLock.h"
#include "packets/OutboundPacket.h"
#include "storage/IndexStore.h"
#include "storage/Node.h"
#include "store/AttrNames.h"
#include "store/Settings.h"

namespace fs = std::filesystem;

namespace {

const FidoAddr kPoint = Addr("2:500/17.3");
const FidoAddr kBoss = Addr("2:500/17.0");
const char* const kPacket = "2.500.17.0.PKT";
const char* const kFlow = "2.500.17.0.FLO";

class ExportSafetyTest : public ExportTest {
 protected:
  void TearDown() override {
    OutboundPacket::SetSizeLimitForTesting(-1);
    storage_detail::IndexStore::FailUpdatesForTesting(false);
    ExportTest::TearDown();
  }

  // Saves `count` flagged messages of ECHO whose subjects are "Message <i>".
  std::vector<std::string> AddNumbered(int count) {
    std::vector<std::string> ids;
    for (int i = 0; i < count; ++i) {
      Outgoing o;
      o.subject = "Message " + std::to_string(i);
      o.body = std::string(150 + i, 'x');  // sizes differ, as real messages do
      ids.push_back(Add(o));
    }
    return ids;
  }

  // The subjects of the messages of ECHO that no longer wait for export.
  std::multiset<std::string> ClearedSubjects(const std::vector<std::string>& ids) {
    std::multiset<std::string> subjects;
    for (const std::string& id : ids) {
      FidoMessage message;
      EXPECT_EQ(message.LoadHeader("ECHO", id.c_str()), B_OK);
      if (!(message.flags & MSGF_EXPORT)) subjects.insert(message.subject);
    }
    return subjects;
  }

  std::string LastAlert() {
    const std::vector<std::string> texts = alerter_.Texts();
    return texts.empty() ? "" : texts.back();
  }
};

TEST_F(ExportSafetyTest, AFullDiskCutsThePacketBackAndTheRestWaitsForTheNextExport) {
  MakeArea("ECHO", kPoint, kBoss);
  const std::vector<std::string> ids = AddNumbered(20);
  // Room for the header and a few messages: the next write fails part way, as on a full disk.
  OutboundPacket::SetSizeLimitForTesting(1500);
  RunExporter();
  ReadBack first = Read(kPacket);
  EXPECT_TRUE(first.terminated);
  ASSERT_GT(first.messages.size(), 0u);
  ASSERT_LT(first.messages.size(), 20u);
  // Exactly the messages in the packet lost their flag; none is there in part.
  EXPECT_EQ(ClearedSubjects(ids),
            std::multiset<std::string>(first.subjects.begin(), first.subjects.end()));
  const size_t left = 20 - first.messages.size();
  EXPECT_EQ(LastAlert(), "Exported " + std::to_string(first.messages.size()) + " messages.\n" +
                             std::to_string(left) +
                             " messages could not be exported and wait for the next export.");

  // Space is freed: the next export appends the rest behind whole messages.
  OutboundPacket::SetSizeLimitForTesting(-1);
  RunExporter();
  const ReadBack second = Read(kPacket);
  EXPECT_TRUE(second.terminated);
  ASSERT_EQ(second.messages.size(), 20u);
  std::multiset<std::string> expected;
  for (int i = 0; i < 20; ++i) expected.insert("Message " + std::to_string(i));
  EXPECT_EQ(std::multiset<std::string>(second.subjects.begin(), second.subjects.end()), expected);
  EXPECT_EQ(ClearedSubjects(ids), expected);
  EXPECT_EQ(FlowLines(kFlow), std::vector<std::string>{"-" + OutboundPath(kPacket)});
}

struct HeaderCase {
  const char* label;
  std::string flowBefore;  // "" for no flow file
};

TEST_F(ExportSafetyTest, APacketWithoutItsHeaderIsRemoved) {
  MakeArea("ECHO", kPoint, kBoss);
  const std::string id = Add(Outgoing());
  const HeaderCase cases[] = {
      {"new flow file", ""},
      {"flow file of an earlier attach", "/home/point/report.zip\n"},
  };
  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove_all(outbound_);
    fs::create_directory(outbound_);
    if (!c.flowBefore.empty()) {
      ASSERT_TRUE(WriteFile(OutboundPath(kFlow), c.flowBefore));
    }
    OutboundPacket::SetSizeLimitForTesting(30);  // less than the 58 bytes of a header
    RunExporter();
    OutboundPacket::SetSizeLimitForTesting(-1);
    EXPECT_FALSE(fs::exists(OutboundPath(kPacket)));
    if (c.flowBefore.empty()) {
      EXPECT_FALSE(fs::exists(OutboundPath(kFlow)));
    } else {
      EXPECT_EQ(ReadFile(OutboundPath(kFlow)), c.flowBefore);
    }
    EXPECT_EQ(FlagsOf("ECHO", id), MSGF_EXPORT);
    EXPECT_EQ(LastAlert(),
              "Exported 0 messages.\n1 messages could not be exported and wait for the next "
              "export.");
  }
  // Once there is room, the message leaves in a packet of its own header.
  RunExporter();
  const ReadBack back = Read(kPacket);
  EXPECT_EQ(back.header.Destination(), kBoss);
  EXPECT_EQ(back.messages.size(), 1u);
  EXPECT_EQ(FlagsOf("ECHO", id), 0);
}

TEST_F(ExportSafetyTest, APacketThatCannotBeOpenedLeavesNoFlowFile) {
  MakeArea("ECHO", kPoint, kBoss);
  const std::string id = Add(Outgoing());
  ASSERT_TRUE(fs::create_directory(OutboundPath(kPacket)));
  const std::string output = RunExporter();
  EXPECT_NE(output.find("Error opening exportfile \"2.500.17.0.PKT\".\n"), std::string::npos)
      << output;
  EXPECT_EQ(List(outbound_), std::vector<std::string>{kPacket});
  EXPECT_EQ(FlagsOf("ECHO", id), MSGF_EXPORT);
}

TEST_F(ExportSafetyTest, AFailedIndexUpdateIsToldAndRepairedBeforeTheNextQuery) {
  MakeArea("ECHO", kPoint, kBoss);
  storage_detail::IndexStore::FailUpdatesForTesting(true);
  Outgoing sent;
  sent.flags = 0;
  const std::string id = Add(sent);
  // Flagging it now: the attribute is written, the index does not hear of it.
  FidoMessage message;
  ASSERT_EQ(message.LoadHeader("ECHO", id.c_str()), B_OK);
  message.flags = MSGF_EXPORT;
  EXPECT_EQ(message.UpdateFlags(), B_IO_ERROR);
  EXPECT_EQ(FlagsOf("ECHO", id), MSGF_EXPORT);
  // Other programs learn of it from the mark beside the index.
  EXPECT_TRUE(fs::exists(mailPath_ + "/.mobek-index-stale"));
  storage_detail::IndexStore::FailUpdatesForTesting(false);

  RunExporter();
  EXPECT_EQ(alerter_.Texts(), std::vector<std::string>{"Exported 1 messages."});
  EXPECT_EQ(Read(kPacket).messages.size(), 1u);
  EXPECT_EQ(FlagsOf("ECHO", id), 0);
  EXPECT_FALSE(fs::exists(mailPath_ + "/.mobek-index-stale"));
}

struct IndexCase {
  const char* label;
  bool directory;  // a directory stands where the index file was, else garbage bytes
  bool exported;
};

TEST_F(ExportSafetyTest, AnIndexThatCannotAnswerIsRebuiltOrTheExportStops) {
  const IndexCase cases[] = {
      {"damaged file: built again from the files", false, true},
      {"directory in its place: nothing can be asked", true, false},
  };
  MakeArea("ECHO", kPoint, kBoss);
  for (const IndexCase& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove_all(outbound_);
    fs::create_directory(outbound_);
    const std::string id = Add(Outgoing());
    const std::string index = mailPath_ + "/.mobek-index";
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove_all(index + suffix);
    storage_detail::IndexStore::ForgetCachedLookups();
    if (c.directory) {
      ASSERT_TRUE(fs::create_directory(index));
    } else {
      ASSERT_TRUE(WriteFile(index, std::string(4096, 'g')));
    }
    RunExporter();
    if (c.exported) {
      EXPECT_EQ(LastAlert(), "Exported 1 messages.");
      EXPECT_EQ(FlagsOf("ECHO", id), 0);
    } else {
      EXPECT_EQ(LastAlert().rfind("The messages waiting for export cannot be looked up (", 0), 0u)
          << LastAlert();
      EXPECT_NE(LastAlert().find(").\nNothing was exported."), std::string::npos);
      EXPECT_EQ(FlagsOf("ECHO", id), MSGF_EXPORT);
      EXPECT_TRUE(List(outbound_).empty());
    }
  }
}

TEST_F(ExportSafetyTest, AnAreaWithoutExportAddressKeepsItsMessagesAndIsNamed) {
  MakeArea("ECHO", kPoint, kBoss);
  MakeArea("NOWHERE", kPoint, FidoAddr());
  Outgoing lost;
  lost.area = "NOWHERE";
  const std::string a = Add(lost);
  const std::string b = Add(lost);
  const std::string sent = Add(Outgoing());
  RunExporter();
  EXPECT_EQ(LastAlert(),
            "Exported 1 messages.\n2 messages not exported: area \"NOWHERE\" has no export "
            "address.");
  EXPECT_EQ(FlagsOf("NOWHERE", a), MSGF_EXPORT);
  EXPECT_EQ(FlagsOf("NOWHERE", b), MSGF_EXPORT);
  EXPECT_EQ(FlagsOf("ECHO", sent), 0);
  // Nothing goes to an address no mailer sends to.
  EXPECT_EQ(List(outbound_), (std::vector<std::string>{kFlow, kPacket}));
}

TEST_F(ExportSafetyTest, TheDefaultsStandInForWhatAnAreaLacks) {
  ASSERT_TRUE(fs::create_directory(AreaPath("BARE")));  // an area without any settings
  settings_.AddString(DEFAULT_EXPORTTO, "2:500/17.0");
  settings_.AddString(DEFAULT_YOURFIDO, "2:500/17.3");
  settings_.AddString(DEFAULT_CHARSET, "IBMPC");
  Outgoing o;
  o.area = "BARE";
  o.body = "Grüße";
  const std::string id = Add(o);
  RunExporter();
  EXPECT_EQ(LastAlert(), "Exported 1 messages.");
  const ReadBack back = Read(kPacket);
  EXPECT_EQ(back.header.Origin(), kPoint);
  ASSERT_EQ(back.messages.size(), 1u);
  EXPECT_NE(back.texts[0].find("\x01"
                               "CHRS: IBMPC 2\r"),
            std::string::npos);
  EXPECT_NE(back.texts[0].find("Gr\x81\xE1"
                               "e"),
            std::string::npos);
  EXPECT_NE(back.texts[0].find(" * Origin: Point of test (2:500/17.3)\r"), std::string::npos);
  EXPECT_EQ(FlagsOf("BARE", id), 0);
}

TEST_F(ExportSafetyTest, AMessagesOwnSetComesBeforeItsAreas) {
  MakeArea("ECHO", kPoint, kBoss, "LATIN-1");
  Outgoing o;
  o.body = "Grüße";
  const std::string id = Add(o);
  BNode node((AreaPath("ECHO") + "/" + id).c_str());
  ASSERT_EQ(node.WriteAttr(MSGCHARSET, B_STRING_TYPE, 0, "IBMPC", 6), 6);
  RunExporter();
  const ReadBack back = Read(kPacket);
  ASSERT_EQ(back.messages.size(), 1u);
  EXPECT_NE(back.texts[0].find("\x01"
                               "CHRS: IBMPC 2\r"
                               "Gr\x81\xE1"
                               "e"),
            std::string::npos)
      << back.texts[0];
  EXPECT_EQ(back.texts[0].find("LATIN-1"), std::string::npos);
}

TEST_F(ExportSafetyTest, OneExportAtATimePerOutboundDirectory) {
  MakeArea("ECHO", kPoint, kBoss);
  const std::string id = Add(Outgoing());
  {
    ExportLock other;  // another export: the menu, the command line or a second click
    ASSERT_EQ(other.Take(outbound_), B_OK);
    RunExporter();
    EXPECT_EQ(LastAlert(),
              "Another export is writing to this outbound directory.\n"
              "Nothing was exported; try again when it is done.");
    EXPECT_EQ(FlagsOf("ECHO", id), MSGF_EXPORT);
    EXPECT_TRUE(List(outbound_).empty());
  }
  RunExporter();
  EXPECT_EQ(LastAlert(), "Exported 1 messages.");
  EXPECT_EQ(FlagsOf("ECHO", id), 0);
}

TEST_F(ExportSafetyTest, AStopAskedForLeavesEverythingFlagged) {
  MakeArea("ECHO", kPoint, kBoss);
  const std::string id = Add(Outgoing());
  std::atomic<bool> stop{true};
  for (const bool stale : {false, true}) {
    SCOPED_TRACE(stale ? "while the index is built again" : "before the first message");
    if (stale) WriteFile(mailPath_ + "/.mobek-index-stale", "");
    DoneSignal done;
    testing::internal::CaptureStdout();
    new Exporter(
        settings_, [&done](const ExportOutcome&) { done.Signal(); }, &stop);
    ASSERT_TRUE(done.Wait());
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(LastAlert(), stale ? "The export was stopped before the messages waiting were "
                                   "looked up.\nNothing was exported."
                                 : "Exported 0 messages.\n1 messages not exported: the export "
                                   "was stopped.");
    EXPECT_EQ(FlagsOf("ECHO", id), MSGF_EXPORT);
    EXPECT_TRUE(List(outbound_).empty());
  }
}

TEST_F(ExportSafetyTest, ClearingTheFlagKeepsWhatChangedSinceTheMessageWasRead) {
  MakeArea("ECHO", kPoint, kBoss);
  const std::string id = Add(Outgoing());
  FidoMessage read;
  ASSERT_EQ(read.LoadHeader("ECHO", id.c_str()), B_OK);
  // Meanwhile the user marks it to be kept.
  FidoMessage window;
  ASSERT_EQ(window.LoadHeader("ECHO", id.c_str()), B_OK);
  window.flags |= MSGF_KEEP;
  ASSERT_EQ(window.UpdateFlags(), B_OK);
  ASSERT_EQ(read.ClearFlags(MSGF_EXPORT), B_OK);
  EXPECT_EQ(read.flags, MSGF_KEEP);
  EXPECT_EQ(FlagsOf("ECHO", id), MSGF_KEEP);
}

TEST_F(ExportSafetyTest, AnIndexThatMissesTheClearedFlagsFindsNothingTwice) {
  MakeArea("ECHO", kPoint, kBoss);
  const std::string id = Add(Outgoing());
  // The packet is written; the index update of the cleared flags fails.
  storage_detail::IndexStore::FailUpdatesForTesting(true);
  const std::string output = RunExporter();
  storage_detail::IndexStore::FailUpdatesForTesting(false);
  EXPECT_NE(output.find("Error updating the export index: "), std::string::npos) << output;
  EXPECT_EQ(FlagsOf("ECHO", id), 0);
  // The stale rows are walked again and dropped: nothing goes out a second time.
  RunExporter();
  EXPECT_EQ(LastAlert(), "Exported 0 messages.");
  EXPECT_EQ(Read(kPacket).messages.size(), 1u);
}

}  // namespace
