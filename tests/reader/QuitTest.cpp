// Quitting the reader: the discard question of every editing message window first, then the
// window entries written into the settings file as it is on disk at that moment, whole and
// owner-only; and restoring those windows at the next start.

#include <sys/stat.h>

#include "ReaderFixture.h"
#include "storage/Directory.h"

namespace {

const char* const DISCARD_QUESTION =
    "Message is not send yet.\nDo you want to discard the changes?";

// What the open message and list windows add to a settings message, in window order.
BMessage ArchiveOpenWindows(const std::vector<BWindow*>& windows) {
  BMessage archive;
  for (BWindow* window : windows) {
    window->Lock();
    if (auto* msgWin = dynamic_cast<MsgWin*>(window))
      msgWin->Archive(&archive, true);
    else if (auto* list = dynamic_cast<MsgListWin*>(window))
      list->Archive(&archive, true);
    window->Unlock();
  }
  return archive;
}

const char* const ENTRY_NAMES[] = {MSGWIN_RECT, MSGWIN_REF, AREAWIN_RECT, AREAWIN_REF, AREAWIN_POS};

}  // namespace

class QuitTest : public ReaderTest {
 protected:
  void Restart() {
    driver_.reset();
    delete app_;
    app_ = nullptr;
    taps_.clear();
    StartReader();
  }

  // Quits through the application's quit request, as "Quit" does, and runs until it ended.
  void QuitReader() {
    ASSERT_EQ(app_->PostMessage(B_QUIT_REQUESTED), B_OK);
    ASSERT_TRUE(WaitForQuit());
  }

  void ExpectOwnerOnlyAndNoTemporaryFiles() {
    struct stat st;
    ASSERT_EQ(stat(SettingsPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    for (const auto& entry : std::filesystem::directory_iterator(programs_->Path()))
      EXPECT_EQ(entry.path().filename().string().rfind(".Mobek Settings", 0), std::string::npos)
          << entry.path();
  }
};

TEST_F(QuitTest, QuitKeepsWhatTheSetupToolSavedWhileTheReaderRanAndReplacesOnlyTheWindows) {
  StartReader();
  Command('AMLW');
  Command('AMWN');

  // The setup tool saves new folders and a new password meanwhile; its file still holds the
  // window entries of an earlier run, which this quit replaces.
  BMessage changed = SetupSettings();
  changed.RemoveName(OUTBOUND);
  changed.AddString(OUTBOUND, programs_->Path("NewOutbound").c_str());
  changed.RemoveName(PASSWORD);
  changed.AddString(PASSWORD, "changed");
  changed.AddString(OUTBOUND_STYLE, OUTBOUND_STYLE_BINKLEY);
  changed.AddString(DEFAULT_YOURNAME, "Boris Point");
  for (int32 i = 0; i < 3; ++i) {
    ASSERT_EQ(
        AddWindowEntry(&changed, MSGWIN_RECT, BRect(i, 20, 300, 200), MSGWIN_REF, entry_ref()),
        B_OK);
    ASSERT_EQ(
        AddWindowEntry(&changed, AREAWIN_RECT, BRect(i, 40, 300, 200), AREAWIN_REF, entry_ref()),
        B_OK);
    changed.AddInt32(AREAWIN_POS, i);
  }
  WriteSettings(changed);
  const BMessage open = ArchiveOpenWindows(driver_->Windows());

  QuitReader();
  const BMessage saved = ReadSettings();
  EXPECT_STREQ(saved.GetString(OUTBOUND, ""), programs_->Path("NewOutbound").c_str());
  EXPECT_STREQ(saved.GetString(PASSWORD, ""), "changed");
  EXPECT_STREQ(saved.GetString(OUTBOUND_STYLE, ""), OUTBOUND_STYLE_BINKLEY);
  EXPECT_STREQ(saved.GetString(DEFAULT_YOURNAME, ""), "Boris Point");
  EXPECT_STREQ(saved.GetString(ORIGIN, ""), "Point of Test");
  EXPECT_STREQ(saved.GetString(AREADIR, ""), programs_->Path("Areas").c_str());
  for (const char* name : ENTRY_NAMES) {
    SCOPED_TRACE(name);
    EXPECT_EQ(CountValues(saved, name), CountValues(open, name));
  }
  ExpectOwnerOnlyAndNoTemporaryFiles();
}

TEST_F(QuitTest, QuitWritesTheStartsSettingsWhenTheFileIsGoneOrDamaged) {
  struct Case {
    const char* name;
    std::function<void(const std::string& path)> spoil;
  };
  const Case cases[] = {
      {"removed", [](const std::string& path) { std::filesystem::remove(path); }},
      {"damaged", [](const std::string& path) { std::ofstream(path) << "not a message"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteSettings(SetupSettings());
    StartReader();
    c.spoil(SettingsPath());
    QuitReader();
    const BMessage saved = ReadSettings();
    EXPECT_STREQ(saved.GetString(AREADIR, ""), programs_->Path("Areas").c_str());
    EXPECT_STREQ(saved.GetString(OUTBOUND, ""), programs_->Path("Outbound").c_str());
    EXPECT_STREQ(saved.GetString(PASSWORD, ""), "secret");
    ExpectOwnerOnlyAndNoTemporaryFiles();
    driver_.reset();
    delete app_;
    app_ = nullptr;
  }
}

TEST_F(QuitTest, QuittingTwiceWritesTheSameWindowEntriesNotTwiceAsMany) {
  StartReader();
  Command('AMLW');
  QuitReader();
  const BMessage first = ReadSettings();

  Restart();
  QuitReader();
  const BMessage second = ReadSettings();
  for (const char* name : ENTRY_NAMES) {
    SCOPED_TRACE(name);
    EXPECT_EQ(CountValues(second, name), CountValues(first, name));
  }
}

TEST_F(QuitTest, QuitWithoutEditingWindowsAsksNothing) {
  StartReader();
  Command('AMWN');
  QuitReader();
  EXPECT_TRUE(driver_->Alerts().empty());
}

TEST_F(QuitTest, KeepCancelsTheQuitAndLeavesEverythingOpenDiscardQuits) {
  StartReader();
  Command('AMWN');
  // The current window starts a new message in the test area.
  BEntry area(programs_->Path("Areas/FIDO.TEST").c_str());
  entry_ref areaRef;
  ASSERT_EQ(area.GetRef(&areaRef), B_OK);
  Post(WithRef('AWRT', areaRef));
  MsgWin* editing = Current();
  ASSERT_TRUE(editing->IsEditing());
  const size_t windows = driver_->Windows().size();
  const std::string before = ReadFileBytes(SettingsPath());

  driver_->AnswerAlert("Keep");
  ASSERT_EQ(app_->PostMessage(B_QUIT_REQUESTED), B_OK);
  ASSERT_TRUE(driver_->WaitFor([this] { return driver_->Alerts().size() == 1; }));
  ASSERT_TRUE(driver_->RunUntilIdle());
  const TestDriver::AlertRecord& question = driver_->Alerts()[0];
  EXPECT_EQ(question.title, "Mobek");
  EXPECT_EQ(question.text, DISCARD_QUESTION);
  EXPECT_EQ(question.buttons, (std::vector<std::string>{"Discard", "Keep"}));
  EXPECT_FALSE(driver_->QuitCalled());
  EXPECT_EQ(driver_->Windows().size(), windows);
  EXPECT_TRUE(editing->IsEditing());
  EXPECT_EQ(ReadFileBytes(SettingsPath()), before);

  driver_->AnswerAlert("Discard");
  QuitReader();
  EXPECT_EQ(driver_->Alerts().size(), 2u);
}

TEST_F(QuitTest, RestoresTwoMessageWindowsAndAListWindowAtTheirFrames) {
  StartReader();
  const entry_ref first = SaveMessage("restored first");
  const entry_ref second = SaveMessage("restored second");
  BEntry area(programs_->Path("Areas/FIDO.TEST").c_str());
  entry_ref areaRef;
  ASSERT_EQ(area.GetRef(&areaRef), B_OK);

  BMessage settings = SetupSettings();
  const BRect frames[] = {BRect(40, 60, 640, 300), BRect(80, 100, 720, 400),
                          BRect(120, 140, 600, 500)};
  settings.AddRef(MSGWIN_REF, &first);
  settings.AddRect(MSGWIN_RECT, frames[0]);
  settings.AddRef(MSGWIN_REF, &second);
  settings.AddRect(MSGWIN_RECT, frames[1]);
  settings.AddRef(AREAWIN_REF, &areaRef);
  settings.AddRect(AREAWIN_RECT, frames[2]);
  settings.AddInt32(AREAWIN_POS, 0);
  WriteSettings(settings);

  Restart();
  const std::vector<MsgWin*> msgWins = WindowsOf<MsgWin>();
  const std::vector<MsgListWin*> lists = WindowsOf<MsgListWin>();
  ASSERT_EQ(msgWins.size(), 2u);
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_EQ(msgWins[0]->Frame(), frames[0]);
  EXPECT_EQ(msgWins[1]->Frame(), frames[1]);
  EXPECT_EQ(lists[0]->Frame(), frames[2]);
  EXPECT_EQ(Current(), msgWins[0]);
  app_->Lock();
  for (const char* name : ENTRY_NAMES) EXPECT_EQ(CountValues(app_->settings, name), 0) << name;
  app_->Unlock();

  QuitReader();
  const BMessage saved = ReadSettings();
  EXPECT_EQ(CountValues(saved, MSGWIN_REF), 2);
  EXPECT_EQ(CountValues(saved, MSGWIN_RECT), 2);
  EXPECT_EQ(CountValues(saved, AREAWIN_REF), 1);
  entry_ref ref;
  ASSERT_EQ(saved.FindRef(MSGWIN_REF, 0, &ref), B_OK);
  EXPECT_EQ(ref, first);
  ASSERT_EQ(saved.FindRef(MSGWIN_REF, 1, &ref), B_OK);
  EXPECT_EQ(ref, second);
}

TEST_F(QuitTest, ImportAndExportUseTheSettingsAsSavedWhileTheReaderRuns) {
  StartReader();
  // The setup tool points the outbound folder somewhere that is not there (yet).
  BMessage changed = SetupSettings();
  changed.RemoveName(OUTBOUND);
  changed.AddString(OUTBOUND, programs_->Path("Moved").c_str());
  WriteSettings(changed);

  driver_->AnswerAlert("OK");
  Command('AEXP');
  ASSERT_TRUE(driver_->WaitFor([this] { return driver_->Alerts().size() == 1; }));
  EXPECT_EQ(driver_->Alerts()[0].text, "No outbound directory.");
  ASSERT_TRUE(WaitForThreadsGone("Mobek exporter"));

  // A failed export is told by an alert, a good one in the status window alone.
  std::filesystem::create_directories(programs_->Path("Moved"));
  Command('AEXP');
  ASSERT_TRUE(WaitForExchangeEnd());
  ASSERT_NE(StatusWindow(), nullptr);
  EXPECT_STREQ(StatusWindow()->ExportLine(), "Exported 0 messages.");
  EXPECT_EQ(driver_->Alerts().size(), 1u);
}
