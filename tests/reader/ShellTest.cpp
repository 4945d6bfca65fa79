// The application shell: the windows it opens at start, the current message window that read
// and write requests and opened files go to, the single area and maintenance windows, "Next
// window", the missing mail directory and quitting when the last window closes.

#include <algorithm>
#include "ReaderFixture.h"
#include "lists/AreaWin.h"
#include "maint/MaintWin.h"
#include "testing/ControlDriver.h"

namespace {

// What the application posted to message windows, in order.
struct Forwarded {
  MsgWin* window;
  uint32 what;
  entry_ref ref;
};

}  // namespace

class ShellTest : public ReaderTest {
 protected:
  void SetUp() override {
    ReaderTest::SetUp();
    MobekAppl::SetForwardHookForTesting([this](const BMessenger& window, const BMessage& message) {
      entry_ref ref;
      message.FindRef("refs", &ref);
      forwarded_.push_back({WindowOf(window), message.what, ref});
    });
  }

  // Closes a window with its close box and runs until it is gone.
  void Close(BWindow* window) {
    driver_->CloseWindow(window);
    ASSERT_TRUE(driver_->WaitFor([&] {
      for (BWindow* open : driver_->Windows())
        if (open == window) return false;
      return true;
    }));
  }

  std::vector<Forwarded> forwarded_;
};

TEST_F(ShellTest, StartWithoutArchivedWindowsOpensOneEmptyMessageWindowThatIsCurrent) {
  StartReader();
  ASSERT_EQ(driver_->Windows().size(), 1u);
  ASSERT_EQ(WindowsOf<MsgWin>().size(), 1u);
  EXPECT_EQ(Current(), WindowsOf<MsgWin>()[0]);
  EXPECT_FALSE(driver_->QuitCalled());
  EXPECT_TRUE(driver_->Alerts().empty());
}

TEST_F(ShellTest, MessageTwiceWithNoMessageWindowMakesTheFirstCurrentAndReadsGoThere) {
  StartReader();
  const entry_ref ref = SaveMessage("first read");
  // A list window keeps the program running while the start's message window is closed.
  Command('AMLW');
  Close(WindowsOf<MsgWin>()[0]);
  ASSERT_TRUE(WindowsOf<MsgWin>().empty());

  Command('AMWN');
  Command('AMWN');
  const std::vector<MsgWin*> windows = WindowsOf<MsgWin>();
  ASSERT_EQ(windows.size(), 2u);
  EXPECT_EQ(Current(), windows[0]);
  MessageTap* first = Tap(windows[0]);
  MessageTap* second = Tap(windows[1]);

  Post(WithRef('ARMS', ref));
  EXPECT_EQ(first->Count('ARMS'), 1);
  EXPECT_EQ(second->Count('ARMS'), 0);
  // Showing the message also marks it read, whose notice reaches every window.
  auto shown = std::find_if(first->received.begin(), first->received.end(),
                            [](const BMessage& message) { return message.what == 'ARMS'; });
  ASSERT_NE(shown, first->received.end());
  entry_ref got;
  ASSERT_EQ(shown->FindRef("refs", &got), B_OK);
  EXPECT_EQ(got, ref);
  EXPECT_EQ(WindowsOf<MsgWin>().size(), 2u);
}

TEST_F(ShellTest, MessageWhileOneIsCurrentLeavesTheCurrentOne) {
  StartReader();
  MsgWin* start = Current();
  Command('AMWN');
  ASSERT_EQ(WindowsOf<MsgWin>().size(), 2u);
  EXPECT_EQ(Current(), start);
}

TEST_F(ShellTest, ClosingTheCurrentWindowThenReadingOpensANewWindowForTheMessage) {
  StartReader();
  const entry_ref ref = SaveMessage("read after close");
  Command('AMLW');
  MsgWin* closed = Current();
  Close(closed);

  Post(WithRef('ARMS', ref));
  const std::vector<MsgWin*> windows = WindowsOf<MsgWin>();
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(Current(), windows[0]);
  ASSERT_EQ(forwarded_.size(), 1u);
  EXPECT_EQ(forwarded_[0].window, windows[0]);
  EXPECT_EQ(forwarded_[0].what, static_cast<uint32>('ARMS'));
  EXPECT_EQ(forwarded_[0].ref, ref);

  // The new window stays current: the next request goes to it without opening another.
  MessageTap* tap = Tap(windows[0]);
  Command('AWRT');
  EXPECT_EQ(tap->Count('AWRT'), 1);
  EXPECT_EQ(WindowsOf<MsgWin>().size(), 1u);
}

TEST_F(ShellTest, WriteRequestsGoToTheCurrentWindowWithTheirArea) {
  StartReader();
  MsgWin* current = Current();
  Command('AMWN');
  MessageTap* tap = Tap(current);
  BEntry area(programs_->Path("Areas/FIDO.TEST").c_str());
  entry_ref areaRef;
  ASSERT_EQ(area.GetRef(&areaRef), B_OK);
  Post(WithRef('AWRT', areaRef));
  ASSERT_EQ(tap->Count('AWRT'), 1);
  entry_ref got;
  ASSERT_EQ(tap->received.back().FindRef("refs", &got), B_OK);
  EXPECT_EQ(got, areaRef);
}

TEST_F(ShellTest, FilesOpenedFromOutsideAreShownInTheCurrentMessageWindow) {
  StartReader();
  const entry_ref ref = SaveMessage("opened from the file manager");
  MsgWin* current = Current();
  Command('AMWN');  // a second message window, not current
  MsgWin* other = WindowsOf<MsgWin>()[1];
  ASSERT_NE(other, current);
  MessageTap* currentTap = Tap(current);
  MessageTap* otherTap = Tap(other);

  // As the running instance gets them from a second start, and as a drop on the application.
  for (uint32 what : {static_cast<uint32>(B_REFS_RECEIVED), static_cast<uint32>(B_SIMPLE_DATA)}) {
    SCOPED_TRACE(what);
    currentTap->received.clear();
    Post(WithRef(what, ref));
    ASSERT_EQ(currentTap->Count(what), 1);
    entry_ref got;
    ASSERT_EQ(currentTap->received[0].FindRef("refs", &got), B_OK);
    EXPECT_EQ(got, ref);
    EXPECT_EQ(otherTap->Count(what), 0);
  }
  EXPECT_EQ(WindowsOf<MsgWin>().size(), 2u);
}

TEST_F(ShellTest, AFileOpenedWhileNoMessageWindowIsOpenGetsANewCurrentWindow) {
  StartReader();
  const entry_ref ref = SaveMessage("opened with no window");
  Command('AMLW');
  Close(Current());
  Post(WithRef(B_REFS_RECEIVED, ref));
  ASSERT_EQ(WindowsOf<MsgWin>().size(), 1u);
  EXPECT_EQ(Current(), WindowsOf<MsgWin>()[0]);
  ASSERT_EQ(forwarded_.size(), 1u);
  EXPECT_EQ(forwarded_[0].window, Current());
  EXPECT_EQ(forwarded_[0].what, static_cast<uint32>(B_REFS_RECEIVED));
  EXPECT_EQ(forwarded_[0].ref, ref);
}

TEST_F(ShellTest, MaintAndAreaSettingsBringTheirOneWindowToTheFront) {
  StartReader();
  struct Case {
    uint32 command;
    std::function<size_t()> count;
  };
  const Case cases[] = {
      {'AMNT', [this] { return WindowsOf<MaintWin>().size(); }},
      {'ARWN', [this] { return WindowsOf<AreaWin>().size(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    Command(c.command);
    ASSERT_EQ(c.count(), 1u);
    BWindow* first = driver_->Windows().back();
    ASSERT_TRUE(ControlDriver::ActivateWindow(WindowsOf<MsgWin>()[0]));
    Command(c.command);
    EXPECT_EQ(c.count(), 1u);
    EXPECT_TRUE(driver_->WaitFor([first] { return first->IsActive(); }));

    // Once it is closed, the command opens a new one.
    Close(first);
    EXPECT_EQ(c.count(), 0u);
    Command(c.command);
    EXPECT_EQ(c.count(), 1u);
  }
}

// Windows of every kind opened one after the other land where none covers the title bar of one
// that was there before (offscreen windows have no decoration: a title bar is taken as 24
// pixels), and no two stand on the same place.
TEST_F(ShellTest, NewWindowsOfEveryKindCoverNoEarlierTitleBar) {
  StartReader();
  for (uint32 command : {'AMLW', 'AMLW', 'AMWN', 'ARWN', 'AMNT'}) Command(command);
  const std::vector<BWindow*> windows = driver_->Windows();
  ASSERT_EQ(windows.size(), 6u);
  constexpr float kTitleBar = 24;
  for (size_t later = 1; later < windows.size(); ++later) {
    BRect outer = windows[later]->Frame();
    outer.top -= kTitleBar;
    for (size_t earlier = 0; earlier < later; ++earlier) {
      SCOPED_TRACE(std::string(windows[earlier]->Title()) + " before " + windows[later]->Title());
      BRect titleBar = windows[earlier]->Frame();
      titleBar.bottom = titleBar.top - 1;
      titleBar.top -= kTitleBar;
      EXPECT_FALSE(outer.Intersects(titleBar));
      EXPECT_NE(windows[later]->Frame().LeftTop(), windows[earlier]->Frame().LeftTop());
    }
  }
}

TEST_F(ShellTest, NextWindowActivatesTheFollowingWindowAndWrapsFromTheLastToTheFirst) {
  StartReader();
  Command('AMLW');
  Command('AMWN');
  const std::vector<BWindow*> windows = driver_->Windows();
  ASSERT_EQ(windows.size(), 3u);
  for (size_t active = 0; active < windows.size(); ++active) {
    SCOPED_TRACE(active);
    ASSERT_TRUE(ControlDriver::ActivateWindow(windows[active]));
    ASSERT_TRUE(driver_->WaitFor([&] { return windows[active]->IsActive(); }));
    Command('ANXW');
    BWindow* next = windows[(active + 1) % windows.size()];
    EXPECT_TRUE(driver_->WaitFor([next] { return next->IsActive(); }));
  }
}

TEST_F(ShellTest, AMissingMailDirectoryIsReportedWithItsPathAndTheProgramQuits) {
  const std::string plainFile = programs_->Path("not-a-directory");
  std::ofstream(plainFile) << "x";
  struct Case {
    const char* name;
    std::string areaDir;  // empty: no "AreaDir" at all
    std::string shown;
  };
  const Case cases[] = {
      {"missing", programs_->Path("Gone"), programs_->Path("Gone")},
      {"a file", plainFile, plainFile},
      {"relative", "Areas", "Areas"},
      {"not set up", "", "none set up yet: start SetupMobek"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BMessage settings = SetupSettings();
    settings.RemoveName(AREADIR);
    if (!c.areaDir.empty()) settings.AddString(AREADIR, c.areaDir.c_str());
    // An archived window of an earlier run, which a run that could not start must not lose.
    ASSERT_EQ(
        AddWindowEntry(&settings, MSGWIN_RECT, BRect(10, 30, 400, 300), MSGWIN_REF, entry_ref()),
        B_OK);
    WriteSettings(settings);
    const std::string before = ReadFileBytes(SettingsPath());

    app_ = new MobekAppl();
    driver_ = std::make_unique<TestDriver>(app_);
    driver_->AnswerAlert("OK");
    ASSERT_TRUE(driver_->Start());
    ASSERT_TRUE(WaitForQuit());
    ASSERT_EQ(driver_->Alerts().size(), 1u);
    const TestDriver::AlertRecord& alert = driver_->Alerts()[0];
    EXPECT_EQ(alert.title, "Mobek");
    EXPECT_EQ(alert.text, "No mail-areas directory\n(" + c.shown + ")");
    EXPECT_EQ(alert.buttons, std::vector<std::string>{"OK"});
    EXPECT_EQ(alert.kind, B_INFO_ALERT);
    EXPECT_TRUE(WindowsOf<MsgWin>().empty());
    EXPECT_EQ(ReadFileBytes(SettingsPath()), before);

    driver_.reset();
    delete app_;
    app_ = nullptr;
  }
}

TEST_F(ShellTest, WithoutASettingsFileTheReaderSaysSoQuitsAndLeavesNoFileBehind) {
  std::filesystem::remove(SettingsPath());
  app_ = new MobekAppl();
  driver_ = std::make_unique<TestDriver>(app_);
  driver_->AnswerAlert("OK");
  ASSERT_TRUE(driver_->Start());
  ASSERT_TRUE(WaitForQuit());
  ASSERT_EQ(driver_->Alerts().size(), 1u);
  EXPECT_EQ(driver_->Alerts()[0].text,
            "No mail-areas directory\n(none set up yet: start SetupMobek)");
  // A settings file would make the next start skip the setup tool.
  EXPECT_FALSE(std::filesystem::exists(SettingsPath()));
}

TEST_F(ShellTest, ClosingTheLastWindowQuitsAndClosingAnotherDoesNot) {
  StartReader();
  Command('AMLW');
  ASSERT_EQ(driver_->Windows().size(), 2u);
  Close(WindowsOf<MsgListWin>()[0]);
  EXPECT_FALSE(driver_->QuitCalled());
  ASSERT_TRUE(driver_->RunUntilIdle());
  EXPECT_FALSE(driver_->QuitCalled());

  Close(WindowsOf<MsgWin>()[0]);
  EXPECT_TRUE(WaitForQuit());
}

TEST_F(ShellTest, UnknownCommandsArePrintedAndOtherwiseIgnoredTheStoresNoticesSilently) {
  StartReader();
  const size_t windows = driver_->Windows().size();
  testing::internal::CaptureStdout();
  Command('XYZW');
  Command('mchg');
  Command('mdel');
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_NE(printed.find("XYZW"), std::string::npos) << printed;
  EXPECT_EQ(printed.find("mchg"), std::string::npos) << printed;
  EXPECT_EQ(printed.find("mdel"), std::string::npos) << printed;
  EXPECT_EQ(driver_->Windows().size(), windows);
  EXPECT_FALSE(driver_->QuitCalled());
}
