// The export index under crashes, unreadable files and a restored folder: a real process is
// killed at each step between saving or flagging a message and its index row, a file cannot
// be read for one export, and the mail folder is restored from a copy with new inode numbers.
// Each ends with the message exported, once.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/xattr.h>

#include <filesystem>
#include <memory>

#include "ExportFixture.h"
#include "ProgramFolder.h"
#include "crashmail_sandbox.h"
#include "packets/ExportSteps.h"
#include "storage/AttrRecord.h"
#include "store/MailCatalog.h"
#include "store/MailStore.h"

namespace fs = std::filesystem;

namespace {

const FidoAddr kPoint = Addr("2:500/17.3");
const FidoAddr kBoss = Addr("2:500/17.0");
const char* const kPacket = "2.500.17.0.PKT";

class IndexCrashTest : public ExportTest {
 protected:
  void SetUp() override {
    ExportTest::SetUp();
    MakeArea("ECHO", kPoint, kBoss);
    fs::copy_file(SAVE_KILL_CHILD, root_ + "/save_kill_child");
  }

  // The file of a message of ECHO by its subject, "" when there is none (hidden names left
  // out: a save cut short leaves its file under one).
  std::string FileWithSubject(const std::string& subject) {
    for (const std::string& name : List(AreaPath("ECHO"))) {
      FidoMessage message;
      if (name[0] != '.' && message.LoadHeader("ECHO", name.c_str()) == B_OK &&
          subject == message.subject)
        return name;
    }
    return "";
  }

  // The subjects of the messages the packet holds.
  std::vector<std::string> Sent() { return Read(kPacket).subjects; }
};

struct SaveKillCase {
  const char* label;
  const char* mode;
  const char* step;
  bool saved;  // the message is there after the kill, as the user asked
};

TEST_F(IndexCrashTest, ASaveKilledAtAnyStepEndsWithTheMessageExported) {
  const std::vector<SaveKillCase> cases = {
      {"rows written, the file not yet named", "save", "rows", false},
      {"the file named, its pending record not yet let go", "save", "written", true},
      {"passing name: rows written, not yet renamed", "passing", "rows", false},
      {"passing name: renamed, the rows still name the hidden name", "passing", "moved", true},
      {"flagging: the row written, the flag not yet", "flag", "rows", false},
      {"flagging: the flag written", "flag", "written", true},
  };
  for (const SaveKillCase& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove_all(outbound_);
    fs::create_directory(outbound_);
    const std::string subject = std::string("Sent ") + c.mode + " " + c.step;
    std::string target = subject;
    if (std::string(c.mode) == "flag") {
      Outgoing o;
      o.subject = subject;
      o.flags = 0;
      target = Add(o);
    }
    const ProgramResult killed =
        RunFolderProgram(root_, "save_kill_child", {mailPath_, c.mode, c.step, target});
    ASSERT_EQ(killed.signal, SIGKILL) << killed.output;
    const std::string file = FileWithSubject(subject);
    EXPECT_EQ(!file.empty() && (FlagsOf("ECHO", file) & MSGF_EXPORT), c.saved);
    if (!c.saved) {
      // The user was told nothing was sent (the program ended first) and sends it again.
      if (file.empty()) {
        Outgoing again;
        again.subject = subject;
        Add(again);
      } else {
        FidoMessage message;
        ASSERT_EQ(message.LoadHeader("ECHO", file.c_str()), B_OK);
        message.flags |= MSGF_EXPORT;
        ASSERT_EQ(message.UpdateFlags(), B_OK);
      }
    }
    RunExporter();
    EXPECT_EQ(alerter_.Texts().back(), "Exported 1 messages.");
    EXPECT_EQ(Sent(), std::vector<std::string>{subject});
    EXPECT_EQ(FlagsOf("ECHO", FileWithSubject(subject)), 0);
  }
}

// The record of one file, and a copy whose checksum no longer holds.
struct DamagedRecord {
  std::string path, whole, damaged;
};
DamagedRecord g_damage;

void Damage() {
  setxattr(g_damage.path.c_str(), AttrRecord::kXattrName, g_damage.damaged.data(),
           g_damage.damaged.size(), 0);
}

void DamageOnceQueried(ExportStep step, int32) {
  if (step == ExportStep::kQueried) Damage();
}

TEST_F(IndexCrashTest, AMessageWhoseRecordCannotBeReadWaitsWithItsFlagAndIsNamed) {
  for (const bool afterQuery : {false, true}) {
    SCOPED_TRACE(afterQuery ? "damaged between the query and the load" : "damaged before");
    fs::remove_all(outbound_);
    fs::create_directory(outbound_);
    Outgoing o;
    o.subject = "Damaged for one run";
    const std::string id = Add(o);
    g_damage.path = AreaPath("ECHO") + "/" + id;
    std::string& record = g_damage.whole;
    record.assign(AttrRecord::kMaxRecordSize, '\0');
    const ssize_t size =
        getxattr(g_damage.path.c_str(), AttrRecord::kXattrName, record.data(), record.size());
    ASSERT_GT(size, 0);
    record.resize(static_cast<size_t>(size));
    g_damage.damaged = record;
    g_damage.damaged.back() ^= 0x55;
    if (afterQuery) {
      SetExportStepHookForTesting(DamageOnceQueried);
    } else {
      Damage();
    }
    RunExporter();
    SetExportStepHookForTesting(nullptr);
    EXPECT_EQ(alerter_.Texts().back(),
              "Exported 0 messages.\n1 messages could not be exported and wait for the next "
              "export.\n\"ECHO/" +
                  id + "\" cannot be read (its attributes are damaged); it keeps its flag.");
    EXPECT_FALSE(fs::exists(OutboundPath(kPacket))) << "nothing went out with empty fields";

    // Mended (a backup, a tool), it leaves with the next export with every field.
    ASSERT_EQ(
        setxattr(g_damage.path.c_str(), AttrRecord::kXattrName, record.data(), record.size(), 0),
        0);
    RunExporter();
    EXPECT_EQ(alerter_.Texts().back(), "Exported 1 messages.");
    EXPECT_EQ(Sent(), std::vector<std::string>{"Damaged for one run"});
    EXPECT_EQ(FlagsOf("ECHO", id), 0);
  }
}

TEST_F(IndexCrashTest, AMailFolderRestoredFromACopyIsIndexedAgainBeforeTheQuery) {
  std::vector<std::string> subjects;
  for (int i = 0; i < 3; ++i) {
    Outgoing o;
    o.subject = "Restored " + std::to_string(i);
    subjects.push_back(o.subject);
    Add(o);
  }
  // The whole folder, index and all, copied back as a restore does: same names, new inodes;
  // the catalog's writer first ends its batch, so no journal goes away under the copy.
  ASSERT_TRUE(MailCatalog::Flush());
  const std::string restored = root_ + "/Restored";
  ASSERT_EQ(RunProgram({"cp", "-a", mailPath_, restored}, root_, root_ + "/cp.out"), 0)
      << ReadFile(root_ + "/cp.out");
  BDirectory restoredDir(restored.c_str());
  ASSERT_EQ(restoredDir.InitCheck(), B_OK);
  MailDir = &restoredDir;
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run == 0 ? "first export" : "second export");
    const std::string output = RunExporter();
    if (run == 0) {
      EXPECT_EQ(alerter_.Texts().back(), "Exported 3 messages.");
      EXPECT_NE(output.find("was made for another folder (restored from a backup?): it was built "
                            "again from the files"),
                std::string::npos)
          << output;
    } else {
      EXPECT_EQ(alerter_.Texts().back(), "Exported 0 messages.") << "nothing is sent twice";
      EXPECT_EQ(output.find("another folder"), std::string::npos) << output;
    }
  }
  std::vector<std::string> sent = Sent();
  std::sort(sent.begin(), sent.end());
  EXPECT_EQ(sent, subjects);
  MailDir = mailDir_;
}

}  // namespace
