// The setup tool builds the export index only when it is missing or out of date, on a worker
// while the window shows how far it got and stays responsive; "Rebuild index" in the File menu
// makes it anew on request, replacing whatever stands where the database belongs.

#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "SetupFixture.h"
#include "interface/Button.h"
#include "interface/StringView.h"
#include "setup/SettingsWin.h"
#include "storage/Index.h"
#include "storage/Node.h"
#include "storage/Query.h"
#include "storage/Volume.h"
#include "store/AttrNames.h"

namespace fs = std::filesystem;

namespace {

class SetupIndexTest : public SetupTest {
 protected:
  // A mail directory of `count` messages, each flagged for export, and settings naming it.
  std::string MailWithFlagged(int count) {
    const std::string areas = programs_->Path("Areas");
    fs::create_directories(areas + "/FIDO");
    for (int i = 0; i < count; ++i) {
      const std::string file = areas + "/FIDO/" + std::to_string(i);
      std::ofstream(file) << "Hello\n";
      BNode node(file.c_str());
      EXPECT_EQ(node.WriteAttr(FLAGEXPORT, B_STRING_TYPE, 0, "A", 2), 2);
    }
    WriteSettings(SavedSettings(areas));
    return areas;
  }

  IndexState StateOf(const std::string& areas) {
    BVolume volume;
    EXPECT_EQ(volume.SetToDirectoryPath(areas.c_str()), B_OK);
    return fs_index_state(volume, FLAGEXPORT);
  }

  int CountFlagged(const std::string& areas) {
    BVolume volume;
    volume.SetToDirectoryPath(areas.c_str());
    BQuery query;
    query.SetVolume(&volume);
    query.SetPredicate("Fido:Export = 'A'");
    if (query.Fetch() != B_OK) return -1;
    int count = 0;
    entry_ref ref;
    while (query.GetNextRef(&ref) == B_OK) count++;
    return count;
  }

  std::string StatusLine() const {
    BView* view = TestDriver::FindView(window_, "indexStatus");
    return view != nullptr ? static_cast<BStringView*>(view)->Text() : "(none)";
  }

  SettingsWin* Window() const { return static_cast<SettingsWin*>(window_); }
};

// Holds the index database's write lock, as a second writer would, so that a build that is
// done walking waits for it: the moment in the middle of a build, held still for a test.
class WriteLock {
 public:
  explicit WriteLock(const std::string& database) {
    if (sqlite3_open(database.c_str(), &db_) == SQLITE_OK)
      held_ = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
  }
  ~WriteLock() { Release(); }
  bool Held() const { return held_; }
  void Release() {
    if (held_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    held_ = false;
    if (db_ != nullptr) sqlite3_close(db_);
    db_ = nullptr;
  }

 private:
  sqlite3* db_ = nullptr;
  bool held_ = false;
};

TEST_F(SetupIndexTest, AStaleIndexIsBuiltOnAWorkerWhileTheWindowShowsHowFarItGot) {
  const std::string areas = MailWithFlagged(3);
  BVolume volume;
  ASSERT_EQ(volume.SetToDirectoryPath(areas.c_str()), B_OK);
  ASSERT_EQ(fs_create_index(volume, FLAGEXPORT, B_STRING_TYPE, 0), B_OK);
  std::ofstream(areas + "/.mobek-index-stale");  // an update failed once
  ASSERT_EQ(StateOf(areas), IndexState::kStale);
  WriteLock lock(areas + "/.mobek-index");
  ASSERT_TRUE(lock.Held());

  StartSetup();
  driver_->AnswerAlert("OK");
  ASSERT_EQ(PressButton("Save & Exit"), B_OK);
  // The walk is done and waits to write: the window shows it and goes on handling its input.
  ASSERT_TRUE(driver_->WaitFor([this] {
    return StatusLine().find("files looked at") != std::string::npos;
  })) << StatusLine();
  EXPECT_EQ(StatusLine().rfind("Building the export index: ", 0), 0u) << StatusLine();
  EXPECT_TRUE(Window()->BuildingIndex());
  ASSERT_TRUE(driver_->RunUntilIdle()) << "no handler waits for the build";
  EXPECT_FALSE(
      static_cast<BButton*>(ControlDriver::FindViewByLabel(window_, "Save & Exit"))->IsEnabled())
      << "one save at a time";
  EXPECT_TRUE(AlertTexts().empty());
  EXPECT_FALSE(driver_->QuitCalled());

  lock.Release();
  ASSERT_TRUE(WaitForQuit());
  EXPECT_EQ(AlertTexts(), std::vector<std::string>{READY});
  EXPECT_EQ(StateOf(areas), IndexState::kCurrent);
  EXPECT_EQ(CountFlagged(areas), 3);
}

TEST_F(SetupIndexTest, ACurrentIndexIsNotWalkedAgain) {
  const std::string areas = MailWithFlagged(2);
  BVolume volume;
  ASSERT_EQ(volume.SetToDirectoryPath(areas.c_str()), B_OK);
  ASSERT_EQ(fs_create_index(volume, FLAGEXPORT, B_STRING_TYPE, 0), B_OK);
  // A file flagged behind the index's back: only a walk of the store would find it.
  const std::string unseen = areas + "/FIDO/unseen";
  std::ofstream(unseen) << "Hello\n";
  char record[4096];
  const ssize_t size =
      getxattr((areas + "/FIDO/0").c_str(), "user.mobek.attrs", record, sizeof record);
  ASSERT_GT(size, 0);
  ASSERT_EQ(setxattr(unseen.c_str(), "user.mobek.attrs", record, static_cast<size_t>(size), 0), 0);

  StartSetup();
  driver_->AnswerAlert("OK");
  ASSERT_EQ(PressButton("Save & Exit"), B_OK);
  ASSERT_TRUE(WaitForQuit());
  EXPECT_EQ(AlertTexts(), std::vector<std::string>{READY});
  EXPECT_EQ(CountFlagged(areas), 2) << "the save did not walk the store";

  // On request the index is made from the files, and finds it.
  Restart();
  driver_->AnswerAlert("OK");
  ASSERT_EQ(ControlDriver::InvokeMenuItem(window_, {"File", "Rebuild index"}), B_OK);
  ASSERT_TRUE(driver_->WaitFor([this] { return !AlertTexts().empty(); }));
  EXPECT_EQ(AlertTexts().back(),
            "The export index was made anew from the messages.\n3 messages wait for export.");
  EXPECT_EQ(CountFlagged(areas), 3);
}

struct RebuildCase {
  const char* label;
  std::function<void(const std::string& index)> plant;
};

TEST_F(SetupIndexTest, RebuildIndexReplacesWhatStandsInTheDatabasesPlace) {
  const std::vector<RebuildCase> cases = {
      {"a FIFO", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }},
      {"garbage", [](const std::string& path) { std::ofstream(path) << std::string(4096, 'g'); }},
      {"a sound index", [](const std::string&) {}},
  };
  for (const RebuildCase& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string areas = MailWithFlagged(1);
    const std::string index = areas + "/.mobek-index";
    BVolume volume;
    ASSERT_EQ(volume.SetToDirectoryPath(areas.c_str()), B_OK);
    ASSERT_EQ(fs_create_index(volume, FLAGEXPORT, B_STRING_TYPE, 0), B_OK);
    if (std::string(c.label) != "a sound index") {
      for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(index + suffix);
      c.plant(index);
    }
    StartSetup();
    driver_->AnswerAlert("OK");
    ASSERT_EQ(ControlDriver::InvokeMenuItem(window_, {"File", "Rebuild index"}), B_OK);
    ASSERT_TRUE(driver_->WaitFor([this] { return !AlertTexts().empty(); }));
    EXPECT_EQ(AlertTexts(), std::vector<std::string>{"The export index was made anew from the "
                                                     "messages.\n1 messages wait for export."});
    ExpectSetupAlerts();
    EXPECT_TRUE(WindowOpen()) << "rebuilding does not save or end the program";
    EXPECT_EQ(StatusLine(), "");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(index)));
    EXPECT_EQ(StateOf(areas), IndexState::kCurrent);
    EXPECT_EQ(CountFlagged(areas), 1);
    Fresh();
  }
}

TEST_F(SetupIndexTest, CancelDuringABuildStopsItAndEnds) {
  const std::string areas = MailWithFlagged(2);
  BVolume volume;
  ASSERT_EQ(volume.SetToDirectoryPath(areas.c_str()), B_OK);
  ASSERT_EQ(fs_create_index(volume, FLAGEXPORT, B_STRING_TYPE, 0), B_OK);
  std::ofstream(areas + "/.mobek-index-stale");
  WriteLock lock(areas + "/.mobek-index");
  ASSERT_TRUE(lock.Held());
  StartSetup();
  ASSERT_EQ(ControlDriver::InvokeMenuItem(window_, {"File", "Rebuild index"}), B_OK);
  ASSERT_TRUE(driver_->WaitFor([this] { return Window()->BuildingIndex(); }));
  ASSERT_EQ(PressButton("Cancel & Exit"), B_OK);
  lock.Release();
  ASSERT_TRUE(WaitForQuit());
  EXPECT_TRUE(AlertTexts().empty()) << "nothing to tell: the user chose to leave";
}

}  // namespace
