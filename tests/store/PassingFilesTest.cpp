// What a crash leaves of files on their way to their name: removed by the next write into the
// area when their process is gone, and never shown by a listing of the area.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "storage/Directory.h"
#include "storage/Entry.h"
#include "storage/Node.h"
#include "store/AttrNames.h"
#include "store/FidoMessage.h"
#include "store/MailStore.h"
#include "store/PassingNames.h"
#include "store/PendingFile.h"
#include "store/StoreListing.h"
#include "tests/store/HeldChild.h"
#include "tests/store/StoreFixture.h"

namespace {

// The id of a process that has ended.
long EndedProcess() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  int status = 0;
  waitpid(child, &status, 0);
  return static_cast<long>(child);
}

std::string PassingName(long pid, int serial) {
  return ".mobek-" + std::to_string(pid) + "-" + std::to_string(serial);
}

std::set<std::string> Names(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& item : std::filesystem::directory_iterator(dir)) {
    names.insert(item.path().filename().string());
  }
  return names;
}

class PassingFilesTest : public StoreTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    SetUnnamedFilesForTesting(GetParam());
    area_ = MailPath("AREA");
    ASSERT_TRUE(std::filesystem::create_directory(area_));
  }
  void TearDown() override {
    SetUnnamedFilesForTesting(true);
    StoreTest::TearDown();
  }

  // A complete message file as a crash between writing and naming leaves it.
  void PlantMessage(const std::string& name) {
    const std::string path = area_ + "/" + name;
    std::ofstream(path) << "left behind\n";
    BNode node(path.c_str());
    ASSERT_EQ(node.WriteAttr(B_MIME_TYPE_ATTR, B_MIME_TYPE, 0, FIDO_MSG_TYPE, 14), 14);
  }

  static void Fill(FidoMessage* msg) {
    std::strcpy(msg->area, "AREA");
    std::strcpy(msg->from, "Anna");
    msg->fromAddr = "2:345/678.9";
    ASSERT_EQ(msg->SetBody("text\n", 5), B_OK);
  }

  std::string area_;
};

TEST_P(PassingFilesTest, NextWriteRemovesThoseOfEndedProcessesOnly) {
  const long ended = EndedProcess();
  const long self = static_cast<long>(getpid());
  const long running = static_cast<long>(getppid());
  // Removed: an ended process's files, and an earlier process's that had this one's id.
  for (const std::string& name :
       {PassingName(ended, 0), PassingName(ended, 17), PassingName(self, 999999)}) {
    PlantMessage(name);
  }
  // Kept: a running process's file, and names that are not passing names.
  const std::set<std::string> kept = {PassingName(running, 3), ".mobek-12x-1", ".mobek-5-",
                                      "mobek-" + std::to_string(ended) + "-1", ".mobek-index"};
  for (const std::string& name : kept) {
    if (name != ".mobek-index") PlantMessage(name);
  }

  FidoMessage msg;
  Fill(&msg);
  ASSERT_EQ(msg.Save(), B_OK);
  std::set<std::string> expected = kept;
  expected.erase(".mobek-index");
  expected.insert(msg.msgId);
  EXPECT_EQ(Names(area_), expected);

  // An update goes by way of a passing name and leaves none behind.
  ASSERT_EQ(msg.SetBody("again\n", 6), B_OK);
  ASSERT_EQ(msg.Update(), B_OK);
  EXPECT_EQ(Names(area_), expected);
}

TEST_P(PassingFilesTest, ListingsShowNoneOfTheStoresOwnNames) {
  FidoMessage msg;
  Fill(&msg);
  ASSERT_EQ(msg.Save(), B_OK);
  PlantMessage(PassingName(static_cast<long>(getppid()), 4));
  PlantMessage(".0000ABCD");

  BDirectory dir(area_.c_str());
  ASSERT_EQ(dir.InitCheck(), B_OK);
  ASSERT_EQ(dir.CountEntries(), 3);  // the directory itself shows them all
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    BEntry entry;
    ASSERT_EQ(GetNextListedEntry(&dir, &entry), B_OK);
    EXPECT_STREQ(entry.Name(), msg.msgId);
    EXPECT_EQ(GetNextListedEntry(&dir, &entry), B_ENTRY_NOT_FOUND);
    ASSERT_EQ(dir.Rewind(), B_OK);
    entry_ref ref;
    ASSERT_EQ(GetNextListedRef(&dir, &ref), B_OK);
    EXPECT_EQ(ref.name, msg.msgId);
    EXPECT_EQ(GetNextListedRef(&dir, &ref), B_ENTRY_NOT_FOUND);
    ASSERT_EQ(dir.Rewind(), B_OK);
  }
}

INSTANTIATE_TEST_SUITE_P(FileSystems, PassingFilesTest, ::testing::Values(false, true),
                         [](const auto& info) {
                           return std::string(info.param ? "UnnamedFiles" : "HiddenNames");
                         });

// A sweep never takes the file of a save of this process that is still being written.
TEST_F(StoreTest, SweepKeepsTheFilesOfSavesInProgress) {
  SetUnnamedFilesForTesting(false);
  const std::string area = MailPath("BUSY");
  ASSERT_TRUE(std::filesystem::create_directory(area));
  BDirectory dir(area.c_str());
  PendingFile pending(&dir);
  ASSERT_EQ(pending.Create(), B_OK);
  ASSERT_EQ(pending.File()->Write("x", 1), 1);
  const std::set<std::string> writing = Names(area);
  ASSERT_EQ(writing.size(), 1u);
  EXPECT_TRUE(IsPassingName(writing.begin()->c_str()));

  // The same directory by another path is swept again, as after a crash.
  const std::string link = root_ + "/link";
  std::filesystem::create_directory_symlink(mailPath_, link);
  BDirectory again((link + "/BUSY").c_str());
  ASSERT_EQ(again.InitCheck(), B_OK);
  // A crashed process's file, with the mark it set on the directory before making it.
  const long ended = EndedProcess();
  const std::string stale = PassingName(ended, 2);
  std::ofstream(area + "/" + stale) << "stale";
  const std::string mark = "user.mobek.passing." + std::to_string(ended);
  ASSERT_EQ(setxattr(area.c_str(), mark.c_str(), "", 0, 0), 0);
  RemoveStalePassingFiles(again);
  EXPECT_EQ(Names(area), writing);
  EXPECT_LT(getxattr(area.c_str(), mark.c_str(), nullptr, 0), 0) << "the mark goes with it";

  ASSERT_EQ(pending.Name("named", false), B_OK);
  EXPECT_EQ(Names(area), std::set<std::string>{"named"});
  SetUnnamedFilesForTesting(true);
}

// A process killed between making its passing file and naming it: the next process's first
// write into the area finds the file by the mark on the directory and removes both, and in a
// directory without such a mark nothing is looked for.
TEST_F(StoreTest, FilesOfAKilledProcessAreFoundByItsMarkWithoutAWalk) {
  const std::string area = MailPath("KILLED");
  ASSERT_TRUE(std::filesystem::create_directory(area));
  bool created = false;
  const pid_t child = ForkHeldAfter(
      [&area] {
        SetUnnamedFilesForTesting(false);
        // Held until the child is killed, half written.
        auto* dir = new BDirectory(area.c_str());
        auto* pending = new PendingFile(dir);
        return pending->Create() == B_OK;
      },
      &created);
  ASSERT_GT(child, 0);
  ASSERT_TRUE(created);
  ASSERT_TRUE(KillHeld(child));
  const std::string mark = "user.mobek.passing." + std::to_string(child);
  ASSERT_EQ(getxattr(area.c_str(), mark.c_str(), nullptr, 0), 0);
  ASSERT_EQ(Names(area).size(), 1u);

  FidoMessage msg;
  std::strcpy(msg.area, "KILLED");
  msg.fromAddr = "2:345/678.9";
  ASSERT_EQ(msg.SetBody("text\n", 5), B_OK);
  ASSERT_EQ(msg.Save(), B_OK);
  EXPECT_EQ(Names(area), std::set<std::string>{msg.msgId});
  EXPECT_LT(getxattr(area.c_str(), mark.c_str(), nullptr, 0), 0);

  // Swept once, the directory is not walked again while no mark names a process that is gone:
  // a file that no mark stands for is not even seen by a later process.
  const std::string unmarked = PassingName(EndedProcess(), 5);
  std::ofstream(area + "/" + unmarked) << "no mark";
  const std::string link = root_ + "/link";
  std::filesystem::create_directory_symlink(mailPath_, link);
  BDirectory again((link + "/KILLED").c_str());
  RemoveStalePassingFiles(again);
  EXPECT_EQ(Names(area).count(unmarked), 1u);
}

}  // namespace
