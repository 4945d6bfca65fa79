// The export under crashes and signals: a real mobek-exchange process is killed (or sent
// SIGINT, SIGTERM, SIGHUP) at each step that matters, the data it had not synced is cut off
// where a power cut would lose it, and then a complete export runs. Afterwards crashmail and
// our own importer each receive every flagged message exactly once (a message the killed run
// had appended is not appended again), no packet is refused, no busy flag is left, and no
// message is still flagged.

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "ExchangeFixture.h"
#include "ProgramFolder.h"
#include "crashmail_sandbox.h"
#include "packets/PackedMessage.h"
#include "store/FidoArea.h"
#include "store/FidoMessage.h"
#include "store/Settings.h"

namespace fs = std::filesystem;

namespace {

const FidoAddr kPoint = Addr(CrashmailSandbox::kPointAddr);
const FidoAddr kBoss = Addr(CrashmailSandbox::kBossAddr);
const char* const kArea = "LATIN_ECHO";

std::string ReadText(const std::string& path) {
  return ReadTextFile(path);
}

// The MSGID of a message text, "" without one.
std::string MsgIdOf(const std::string& text) {
  const size_t at = text.find("\x01MSGID: ");
  if (at == std::string::npos) return "";
  return text.substr(at + 8, text.find('\r', at) - at - 8);
}

// The MSGIDs of a packet file's messages; false when it does not read as a whole packet.
bool PacketMsgIds(const std::string& path, std::multiset<std::string>* ids) {
  return ForEachPacketMessage(
      path, [&](const PackedMessage& message) { ids->insert(MsgIdOf(std::string(message.text))); });
}

// A MSGID as the store names its file, and back.
std::string WireId(std::string id) {
  for (char& c : id) c = c == '\\' ? '/' : c;
  return id;
}

class ExportCrashTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!CrashmailInstalled()) GTEST_SKIP() << "crashmail is not installed";
    sandbox_ = std::make_unique<CrashmailSandbox>();
    node_ = std::make_unique<ProgramFolder>();
    point_ = std::make_unique<ProgramFolder>();  // the mail directory of this process
    ASSERT_TRUE(node_->Ok());
    ASSERT_TRUE(point_->Ok());
    ASSERT_TRUE(point_->AddProgram(EXPORT_KILL_CHILD, "export_kill_child"));
    ASSERT_TRUE(sandbox_->Configure({kArea}, "secret"));
    ASSERT_TRUE(fs::create_directory(point_->Areas() + "/" + kArea));
    FidoArea area;
    area.Clear();
    std::snprintf(area.name, sizeof area.name, "%s", kArea);
    area.yourAddr = kPoint;
    area.exportAddr = kBoss;
    std::snprintf(area.charSet, sizeof area.charSet, "LATIN-1");
    ASSERT_EQ(area.Save(), B_OK);
  }

  void TearDown() override {
    point_.reset();
    node_.reset();
    sandbox_.reset();
    ids_.clear();
  }

  // Fresh folders for the next case of a table.
  void Fresh() {
    TearDown();
    SetUp();
  }

  void UseLayout(bool flat) {
    BMessage& settings = point_->Settings();
    settings.RemoveName(OUTBOUND_STYLE);
    settings.AddString(OUTBOUND_STYLE, flat ? OUTBOUND_STYLE_FLAT : OUTBOUND_STYLE_BINKLEY);
    settings.RemoveName(PASSWORD);
    settings.AddString(PASSWORD, "secret");
    ASSERT_TRUE(point_->SaveSettings());
    packet_ = point_->Outbound() + (flat ? "/2.500.17.0.PKT" : "/01f40011.out");
  }

  // Saves a flagged message of `bodyBytes` bytes; returns its MSGID as the packet carries it.
  std::string AddFlagged(const std::string& subject, size_t bodyBytes = 200) {
    FidoMessage message;
    std::snprintf(message.area, sizeof message.area, "%s", kArea);
    std::snprintf(message.from, sizeof message.from, "Point User");
    std::snprintf(message.to, sizeof message.to, "All");
    std::snprintf(message.subject, sizeof message.subject, "%s", subject.c_str());
    message.fromAddr = kPoint;
    message.toAddr = kBoss;
    message.flags = MSGF_EXPORT;
    std::string body;
    while (body.size() < bodyBytes) body += subject + " says hello.\n";
    EXPECT_EQ(message.SetBody(body.c_str(), body.size()), B_OK);
    EXPECT_EQ(message.Save(), B_OK);
    ids_.push_back(message.msgId);
    return WireId(message.msgId);
  }

  std::set<std::string> StillFlagged() {
    std::set<std::string> flagged;
    for (const std::string& id : ids_) {
      FidoMessage message;
      EXPECT_EQ(message.LoadHeader(kArea, id.c_str()), B_OK);
      if (message.flags & MSGF_EXPORT) flagged.insert(WireId(id));
    }
    return flagged;
  }

  std::set<std::string> AllIds() const {
    std::set<std::string> all;
    for (const std::string& id : ids_) all.insert(WireId(id));
    return all;
  }

  std::vector<std::string> BusyFlags() const {
    std::vector<std::string> flags;
    for (const auto& entry : fs::recursive_directory_iterator(point_->Outbound())) {
      if (entry.path().extension() == ".bsy") flags.push_back(entry.path().string());
    }
    return flags;
  }

  // Every message arrives at the node once, in crashmail's area and in our importer's store.
  void ExpectDeliveredOnce() {
    const std::set<std::string> all = AllIds();
    std::multiset<std::string> sent;
    ASSERT_TRUE(PacketMsgIds(packet_, &sent)) << "the packet is whole";
    ASSERT_EQ(sent, std::multiset<std::string>(all.begin(), all.end()));

    fs::copy_file(packet_, sandbox_->Inbound() + "/00000001.pkt");
    ASSERT_EQ(sandbox_->Toss(), 0) << sandbox_->Log();
    std::multiset<std::string> tossed;
    for (const MsgFile& message : sandbox_->ReadArea(kArea)) tossed.insert(MsgIdOf(message.text));
    EXPECT_EQ(tossed, std::multiset<std::string>(all.begin(), all.end())) << sandbox_->Log();
    EXPECT_TRUE(sandbox_->ReadArea("BAD").empty()) << sandbox_->Log();
    for (const auto& entry : fs::directory_iterator(sandbox_->Inbound()))
      ADD_FAILURE() << "crashmail left " << entry.path() << "\n" << sandbox_->Log();

    fs::copy_file(packet_, node_->Inbound() + "/00000002.pkt");
    const ProgramFolder::Result imported = node_->Run({"import"});
    EXPECT_EQ(imported.exitStatus, 0) << imported.output;
    std::set<std::string> stored;
    for (const auto& entry : fs::directory_iterator(node_->Areas() + "/" + kArea))
      stored.insert(WireId(entry.path().filename().string()));
    EXPECT_EQ(stored, all) << imported.output;
  }

  std::unique_ptr<CrashmailSandbox> sandbox_;  // the node's tosser
  std::unique_ptr<ProgramFolder> node_;        // where our importer receives the packet
  std::unique_ptr<ProgramFolder> point_;       // where the messages are written and exported
  std::string packet_;
  std::vector<std::string> ids_;  // as the store names the files
};

struct KillCase {
  const char* label;
  bool earlier;  // a whole packet of an earlier export waits in the outbound
  const char* step;
  int count;
  // A power cut loses what was not synced: the new part of the packet is cut to this many
  // bytes behind what was there before (-1: nothing is lost).
  long keep;
  bool flat;
};

TEST_F(ExportCrashTest, AKillAtAnyStepLosesNoMessage) {
  const std::vector<KillCase> cases = {
      {"the busy flag is taken, nothing written", true, "busy", 1, -1, false},
      {"the header of a new packet is written", false, "header", 1, -1, false},
      {"a power cut cuts the header of a new packet", false, "header", 1, 30, false},
      {"inside the first message of a new packet", false, "inside", 1, -1, false},
      {"inside a large message appended to a packet", true, "inside", 3, -1, false},
      {"between two appended messages", true, "appended", 2, -1, false},
      {"a power cut inside an appended message", true, "appended", 4, 37, false},
      {"the terminator is written, nothing synced", true, "terminator", 1, -1, false},
      {"a power cut takes the terminator", true, "terminator", 1, 400, false},
      {"all synced, no flag cleared", true, "synced", 1, -1, false},
      {"some flags cleared", true, "cleared", 2, -1, false},
      {"flat: inside the first message of a new packet", false, "inside", 1, -1, true},
      {"flat: between two appended messages", true, "appended", 2, -1, true},
  };
  for (const KillCase& c : cases) {
    SCOPED_TRACE(c.label);
    if (&c != cases.data()) Fresh();
    ASSERT_TRUE(point_ && point_->Ok() && node_ && node_->Ok());
    UseLayout(c.flat);
    off_t before = 0;
    if (c.earlier) {
      for (int i = 0; i < 3; ++i) AddFlagged("Earlier " + std::to_string(i));
      const ProgramFolder::Result first = point_->Run({"export"});
      ASSERT_EQ(first.exitStatus, 0) << first.output;
      before = static_cast<off_t>(fs::file_size(packet_)) - 2;  // without its terminator
    }
    for (int i = 0; i < 5; ++i) AddFlagged("Later " + std::to_string(i), i == 2 ? 20000 : 300);

    const ProgramFolder::Result killed = point_->RunProgram(
        "export_kill_child", {c.step, std::to_string(c.count), std::to_string(SIGKILL)});
    ASSERT_EQ(killed.signal, SIGKILL) << killed.output;
    if (c.keep >= 0) fs::resize_file(packet_, static_cast<uintmax_t>(before + c.keep));

    const ProgramFolder::Result next = point_->Run({"export"});
    EXPECT_EQ(next.exitStatus, 0) << next.output;
    // Only a kill after the packet was done has let go of the busy flag.
    if (!c.flat && std::string(c.step) != "cleared") {
      EXPECT_NE(next.output.find("Took over the busy flag"), std::string::npos) << next.output;
    }
    EXPECT_TRUE(BusyFlags().empty());
    EXPECT_TRUE(StillFlagged().empty());
    ExpectDeliveredOnce();
    if (c.flat) {
      EXPECT_EQ(ReadText(point_->Outbound() + "/2.500.17.0.FLO"), "-" + packet_ + "\n")
          << "the packet is listed once";
    }
  }
}

struct SignalCase {
  int signal;
  const char* step;
  int count;
  size_t sentBeforeStop;  // of the five later messages
};

TEST_F(ExportCrashTest, ASignalStopsTheExportAfterTheMessageBeingWritten) {
  const std::vector<SignalCase> cases = {
      {SIGINT, "appended", 2, 2},
      {SIGTERM, "appended", 2, 2},
      {SIGHUP, "appended", 2, 2},
      {SIGTERM, "inside", 3, 3},
  };
  for (const SignalCase& c : cases) {
    SCOPED_TRACE(std::string(strsignal(c.signal)) + " at " + c.step);
    if (&c != cases.data()) Fresh();
    ASSERT_TRUE(point_ && point_->Ok() && node_ && node_->Ok());
    UseLayout(false);
    for (int i = 0; i < 3; ++i) AddFlagged("Earlier " + std::to_string(i));
    ASSERT_EQ(point_->Run({"export"}).exitStatus, 0);
    std::vector<std::string> later;
    for (int i = 0; i < 5; ++i)
      later.push_back(AddFlagged("Later " + std::to_string(i), i == 2 ? 20000 : 300));

    const ProgramFolder::Result stopped = point_->RunProgram(
        "export_kill_child", {c.step, std::to_string(c.count), std::to_string(c.signal)});
    EXPECT_EQ(stopped.exitStatus, 128 + c.signal) << stopped.output;
    EXPECT_NE(stopped.output.find("Stopped by signal " + std::to_string(c.signal)),
              std::string::npos)
        << stopped.output;
    EXPECT_TRUE(BusyFlags().empty()) << "let go on the way out";
    std::multiset<std::string> inPacket;
    ASSERT_TRUE(PacketMsgIds(packet_, &inPacket)) << "closed whole";
    std::set<std::string> expectedFlagged(later.begin() + c.sentBeforeStop, later.end());
    EXPECT_EQ(StillFlagged(), expectedFlagged);
    EXPECT_EQ(inPacket.size(), 3 + c.sentBeforeStop);

    const ProgramFolder::Result rest = point_->Run({"export"});
    EXPECT_EQ(rest.exitStatus, 0) << rest.output;
    EXPECT_TRUE(StillFlagged().empty());
    ExpectDeliveredOnce();
  }
}

}  // namespace
