// The maintenance window and its workers: layout, the days field, the age and flag rules on
// real files with real creation times (the window is handed the "now" a case needs), the round
// trips of a pass, what windows hear of deletions, stopping without waiting, and closing.

#include <sys/xattr.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>

#include "ReaderWindowTest.h"
#include "app/EntryRef.h"
#include "interface/Button.h"
#include "interface/StringView.h"
#include "interface/TextControl.h"
#include "lists/AreaWin.h"
#include "maint/AreaCleaner.h"
#include "maint/MaintLooper.h"
#include "maint/MaintWin.h"
#include "store/FidoMessage.h"
#include "testing/ControlDriver.h"

namespace {

constexpr time_t kDay = 86400;
constexpr time_t kWeek = 7 * kDay;

// Holds the worker that reaches the n-th entry of an area until the test lets it go, so a test
// can act while a worker is provably in the middle of that area. Only the first arrival waits.
class Gate {
 public:
  Gate(std::string area, int entry) : area_(std::move(area)), entry_(entry) {}
  void Install() {
    AreaCleaner::SetEntryHookForTesting([this](const char* area, const char*) {
      std::unique_lock<std::mutex> lock(mutex_);
      if (area_ != area || ++seen_ != entry_) return;
      waiting_ = true;
      changed_.notify_all();
      // A window that waited for its worker would keep the test from opening the gate: the
      // time-out then lets the test see that it did.
      changed_.wait_for(lock, std::chrono::seconds(10), [this] { return open_; });
      waiting_ = false;
    });
  }
  bool Waiting() {
    std::lock_guard<std::mutex> lock(mutex_);
    return waiting_;
  }
  void Open() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string area_;
  int entry_;
  int seen_ = 0;
  bool waiting_ = false;
  bool open_ = false;
};

int CountFiles(const std::string& dir) {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir)) ++count;
  return count;
}

}  // namespace

class MaintWinTest : public ReaderWindowTest {
 protected:
  void Open() {
    window_ = new MaintWin();
    ASSERT_TRUE(driver_->RunUntilIdle());
    days_ = dynamic_cast<BTextControl*>(ControlDriver::FindViewByLabel(window_, "Keep # days"));
    status_ = dynamic_cast<BStringView*>(TestDriver::FindView(window_, "status"));
    ASSERT_NE(days_, nullptr);
    ASSERT_NE(status_, nullptr);
  }
  // The pass's "now".
  void SetNow(time_t now) {
    window_->Lock();
    window_->SetClock([now] { return now; });
    window_->Unlock();
  }
  void TypeDays(const std::string& text) {
    window_->Lock();
    days_->SetText("");
    window_->Unlock();
    ASSERT_EQ(ControlDriver::TypeText(days_, text.c_str(), false), B_OK);
  }
  void PressMaint() { ASSERT_EQ(ControlDriver::ClickButton(window_, "Maint"), B_OK); }
  // Runs a pass with that many days and waits for its end; the limit only guards against a hang,
  // since a pass over 32,800 files under the sanitizers on a loaded machine takes half a minute.
  void RunPass(const std::string& days) {
    TypeDays(days);
    PressMaint();
    ASSERT_TRUE(driver_->WaitFor([this] { return !window_->IsRunning(); }, 120000)) << Status();
    ASSERT_TRUE(driver_->WaitFor([] { return MaintLooper::CountLive() == 0; }));
    ASSERT_TRUE(driver_->RunUntilIdle());
  }
  // Opens the window on an area "BIG" of six old messages and starts a pass that `gate` holds
  // in that area.
  void StartHeldPass(Gate* gate) {
    MakeArea("BIG");
    for (int i = 0; i < 6; ++i) SaveMessage("BIG", 0);
    gate->Install();
    ASSERT_NO_FATAL_FAILURE(Open());
    SetNow(std::time(nullptr) + 30 * kDay);
    TypeDays("7");
    PressMaint();
    ASSERT_TRUE(driver_->WaitFor([&] { return gate->Waiting(); }));
  }
  std::string Status() const { return status_->Text(); }
  BButton* Button(const char* label) const {
    return dynamic_cast<BButton*>(ControlDriver::FindViewByLabel(window_, label));
  }
  // Empties the mail directory for the next case of a table.
  void ClearMail() {
    for (const auto& entry : std::filesystem::directory_iterator(mail_))
      std::filesystem::remove_all(entry.path());
  }

  MaintWin* window_ = nullptr;
  BTextControl* days_ = nullptr;
  BStringView* status_ = nullptr;
};

TEST_F(MaintWinTest, LaysOutTheDaysFieldTheStatusLineAndTheTwoButtons) {
  Open();
  EXPECT_STREQ(window_->Title(), "Message Maintanaince");
  EXPECT_EQ(window_->Frame().LeftTop(), BPoint(100, 100));
  EXPECT_EQ(window_->Bounds().Width(), 200);
  EXPECT_STREQ(days_->Text(), "");
  EXPECT_EQ(Status(), "Idle");
  BButton* cancel = Button("Cancel");
  BButton* maint = Button("Maint");
  ASSERT_NE(cancel, nullptr);
  ASSERT_NE(maint, nullptr);
  EXPECT_FALSE(cancel->IsEnabled());
  EXPECT_TRUE(maint->IsEnabled());

  auto inWindow = [this](BView* view) {
    return window_->ConvertFromScreen(view->ConvertToScreen(view->Bounds()));
  };
  const BRect field = inWindow(days_);
  const float h = field.Height();
  EXPECT_EQ(field, BRect(5, 19 + 5, 195, 19 + 5 + h));
  EXPECT_EQ(inWindow(status_), BRect(5, field.bottom + 5, 195, field.bottom + 5 + h));
  const float y = inWindow(status_).bottom + 5;
  EXPECT_EQ(inWindow(cancel).LeftTop(), BPoint(5, y));
  EXPECT_EQ(inWindow(cancel).right, 80);
  EXPECT_EQ(inWindow(maint).LeftTop(), BPoint(120, y));
  EXPECT_EQ(inWindow(maint).right, 195);
  EXPECT_EQ(window_->Bounds().Height(), y - 19 + inWindow(cancel).Height() + 24);
  for (const ControlDriver::MenuPath& path : std::vector<ControlDriver::MenuPath>{
           {"File", "Export"}, {"File", "Close"}, {"Window", "Area-settings…"}}) {
    EXPECT_TRUE(ControlDriver::ReadMenuItem(window_, path).found) << path[1];
  }
}

TEST_F(MaintWinTest, ADaysValueOfZeroOrLessOrNoNumberStartsNothing) {
  MakeArea("A");
  const std::string file = SaveMessage("A", 0);
  Open();
  SetNow(CreationTime(file) + 400 * kDay);
  for (const char* text : {"0", "-3", "abc", "", " -1 day"}) {
    SCOPED_TRACE(text);
    TypeDays(text);
    PressMaint();
    ASSERT_TRUE(driver_->RunUntilIdle());
    EXPECT_EQ(Status(), "Invalid # days value");
    EXPECT_EQ(MaintLooper::CountLive(), 0);
    EXPECT_TRUE(Button("Maint")->IsEnabled());
    EXPECT_FALSE(Button("Cancel")->IsEnabled());
    EXPECT_TRUE(Exists(file));
  }
}

// Return in the days field starts the pass, as the Maint button does; while a pass runs the
// button is off and Return starts nothing more.
TEST_F(MaintWinTest, ReturnInTheDaysFieldStartsThePass) {
  MakeArea("A");
  const std::string file = SaveMessage("A", 0);
  Open();
  SetNow(CreationTime(file) + 30 * kDay);
  window_->Lock();
  days_->SetText("");
  window_->Unlock();
  ASSERT_EQ(ControlDriver::TypeText(days_, "7", true), B_OK);
  ASSERT_TRUE(driver_->WaitFor([&] { return !window_->IsRunning() && !Exists(file); }, 20000))
      << Status();
  ASSERT_TRUE(driver_->WaitFor([] { return MaintLooper::CountLive() == 0; }));
  EXPECT_EQ(window_->DefaultButton(), Button("Maint"));
}

TEST_F(MaintWinTest, TheDaysAreTheNumberAtTheStartOfTheField) {
  struct Case {
    const char* days;
    time_t age;  // of the message when the pass starts
    bool deleted;
  } cases[] = {
      {"7 days", kWeek + 1, true},
      {"  +7", kWeek + 1, true},
      {"7 days", kWeek, false},
      {"8", kWeek + 1, false},
      // Far more days than a 16-bit value or 32-bit seconds hold: nothing that young goes.
      {"30000", 8 * kDay, false},
      {"70000", 5000 * kDay, false},
      {"99999999999999999999", 8 * kDay, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.days) + " at " + std::to_string(c.age));
    ClearMail();
    MakeArea("A");
    const std::string file = SaveMessage("A", 0);
    Open();
    SetNow(CreationTime(file) + c.age);
    RunPass(c.days);
    EXPECT_EQ(Exists(file), !c.deleted) << Status();
    driver_->CloseWindow(window_);
    ASSERT_TRUE(driver_->RunUntilIdle());
  }
}

TEST_F(MaintWinTest, AFileOlderThanTheDaysGoesUnlessAFlagKeepsIt) {
  struct Case {
    const char* name;
    time_t overAge;  // seconds beyond exactly seven days
    enum { Message, PlainFile, DamagedRecord, Directory, OddName } kind;
    uint16 flags;
    bool deleted;
  } cases[] = {
      {"exactly seven days", 0, Case::Message, 0, false},
      {"one second more", 1, Case::Message, 0, true},
      {"waiting for export", 1, Case::Message, MSGF_EXPORT, false},
      {"new", 1, Case::Message, MSGF_NEW, false},
      {"unanswered", 1, Case::Message, MSGF_UNANSWERED, false},
      {"keep", 1, Case::Message, MSGF_KEEP, false},
      {"a file attach only", 1, Case::Message, MSGF_ATTACH, true},
      {"a file without flags", 1, Case::PlainFile, 0, true},
      {"a file without flags, young", 0, Case::PlainFile, 0, false},
      // The flags cannot be read: nothing says the message may go.
      {"a damaged attribute record", 1, Case::DamagedRecord, 0, false},
      {"a directory inside the area", 1, Case::Directory, 0, false},
      // The store would take this name for "odd_name", another file: it is not the store's.
      {"a name the store does not make", 1, Case::OddName, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearMail();
    MakeArea("A");
    std::string path;
    switch (c.kind) {
      case Case::Message:
        path = SaveMessage("A", c.flags);
        break;
      case Case::PlainFile:
        path = MakePlainFile(AreaPath("A") + "/plain");
        break;
      case Case::DamagedRecord:
        path = SaveMessage("A", 0);
        ASSERT_EQ(setxattr(path.c_str(), "user.mobek.attrs", "MBKA-broken", 11, 0), 0);
        break;
      case Case::Directory:
        path = AreaPath("A") + "/sub";
        std::filesystem::create_directory(path);
        break;
      case Case::OddName:
        path = MakePlainFile(AreaPath("A") + "/odd\x01name");
        break;
    }
    Open();
    SetNow(CreationTime(path) + kWeek + c.overAge);
    RunPass("7");
    EXPECT_EQ(Exists(path), !c.deleted);
    EXPECT_EQ(Status(), c.deleted ? "Done. Deleted 1 of 1" : "Done. Deleted 0 of 1");
    driver_->CloseWindow(window_);
    ASSERT_TRUE(driver_->RunUntilIdle());
  }
}

TEST_F(MaintWinTest, EachAreaIsCleanedOnceInOneRoundTripPerAreaAfterFourStarts) {
  for (const char* area : {"A", "B", "C"}) {
    MakeArea(area);
    SaveMessage(area, 0);
    SaveMessage(area, 0);
    SaveMessage(area, MSGF_KEEP);
  }
  Open();
  SetNow(std::time(nullptr) + 30 * kDay);
  TypeDays("7");
  PressMaint();
  ASSERT_TRUE(driver_->WaitFor([this] { return !window_->IsRunning(); }));
  EXPECT_EQ(window_->CountReports(), 7);
  EXPECT_EQ(Status(), "Done. Deleted 6 of 9");
  EXPECT_FALSE(Button("Cancel")->IsEnabled());
  EXPECT_TRUE(Button("Maint")->IsEnabled());
  for (const char* area : {"A", "B", "C"}) EXPECT_EQ(CountFiles(AreaPath(area)), 1) << area;
  EXPECT_TRUE(driver_->WaitFor([] { return MaintLooper::CountLive() == 0; }));

  // A plain file among the areas is handed out like an area and counts nothing.
  MakePlainFile(mail_ + "/readme");
  RunPass("7");
  EXPECT_EQ(window_->CountReports(), 8);
  EXPECT_EQ(Status(), "Done. Deleted 0 of 3");
}

TEST_F(MaintWinTest, ALinkAmongTheAreasIsNotFollowed) {
  const std::string elsewhere = dir_ + "/elsewhere";
  std::filesystem::create_directory(elsewhere);
  const std::string precious = MakePlainFile(elsewhere + "/precious");
  std::filesystem::create_directory_symlink(elsewhere, mail_ + "/LINKED");
  Open();
  SetNow(CreationTime(precious) + 30 * kDay);
  RunPass("7");
  EXPECT_TRUE(Exists(precious));
  EXPECT_EQ(Status(), "Done. Deleted 0 of 0");
}

TEST_F(MaintWinTest, TheApplicationQuittingTheWindowStopsThePassWithoutWaiting) {
  Gate gate("BIG", 2);
  ASSERT_NO_FATAL_FAILURE(StartHeldPass(&gate));
  // What BApplication::Quit does with each window: Quit() without asking.
  window_->Lock();
  window_->Quit();
  window_ = nullptr;
  EXPECT_TRUE(gate.Waiting()) << "quitting waited for the worker";
  gate.Open();
  ASSERT_TRUE(driver_->WaitFor([] { return MaintLooper::CountLive() == 0; }));
  EXPECT_EQ(CountFiles(AreaPath("BIG")), 4);
}

TEST_F(MaintWinTest, WithoutAreasTheFourStartsEndThePass) {
  Open();
  RunPass("7");
  EXPECT_EQ(window_->CountReports(), 4);
  EXPECT_EQ(Status(), "Done. Deleted 0 of 0");
}

TEST_F(MaintWinTest, EveryDeletionReachesTheWindowsAsTheStoresNotice) {
  MakeArea("A");
  const std::string gone = SaveMessage("A", 0, "2:1\\2.3 0000AAAA");
  const std::string kept = SaveMessage("A", MSGF_NEW, "2:1\\2.3 0000BBBB");
  auto* recorder = new RecorderWin();
  Open();
  SetNow(CreationTime(gone) + 30 * kDay);
  RunPass("7");
  ASSERT_FALSE(Exists(gone));
  ASSERT_TRUE(Exists(kept));
  ASSERT_TRUE(driver_->RunUntilIdle());
  std::vector<BMessage> notices;
  for (const BMessage& message : recorder->received)
    if (message.what == 'mdel') notices.push_back(message);
  ASSERT_EQ(notices.size(), 1u);
  entry_ref ref;
  ASSERT_EQ(notices[0].FindRef("refs", &ref), B_OK);
  EXPECT_EQ(ref.Path(), gone);
  EXPECT_STREQ(notices[0].GetString("Area", ""), "A");
  EXPECT_STREQ(notices[0].GetString("MsgID", ""), "2:1\\2.3 0000AAAA");
  // The maintenance window hands the notice on to the application, as every window does.
  bool passedOn = false;
  for (const BMessage& message : app_->passed) passedOn |= message.what == 'mdel';
  EXPECT_TRUE(passedOn);
}

TEST_F(MaintWinTest, CountsGoBeyondSixteenBitsAndNoNoticeIsTurnedAwayOnTheWay) {
  MakeArea("BIG");
  auto* recorder = new RecorderWin();
  const int files = 32800;
  for (int i = 0; i < files; ++i) {
    std::FILE* file = std::fopen((AreaPath("BIG") + "/m" + std::to_string(i)).c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
  }
  Open();
  SetNow(std::time(nullptr) + 30 * kDay);
  RunPass("7");
  EXPECT_EQ(Status(), "Done. Deleted 32800 of 32800");
  EXPECT_EQ(CountFiles(AreaPath("BIG")), 0);
  // The workers delete faster than the main thread hands the notices on: every window still
  // hears of every file.
  ASSERT_TRUE(driver_->RunUntilIdle());
  auto notices = [](const std::vector<BMessage>& messages) {
    int count = 0;
    for (const BMessage& message : messages) count += message.what == 'mdel';
    return count;
  };
  EXPECT_EQ(notices(recorder->received), files);
  EXPECT_EQ(notices(app_->passed), files);
}

TEST_F(MaintWinTest, CancelStopsTheWorkersWithoutWaitingAndDropsTheAreasCounts) {
  Gate gate("BIG", 3);
  ASSERT_NO_FATAL_FAILURE(StartHeldPass(&gate));
  // While a pass runs only Cancel can be pressed.
  EXPECT_TRUE(Button("Cancel")->IsEnabled());
  EXPECT_FALSE(Button("Maint")->IsEnabled());

  ASSERT_EQ(ControlDriver::ClickButton(window_, "Cancel"), B_OK);
  EXPECT_TRUE(gate.Waiting()) << "the window waited for its worker";
  EXPECT_EQ(Status(), "Maint aborted");
  EXPECT_FALSE(window_->IsRunning());
  EXPECT_TRUE(Button("Maint")->IsEnabled());
  EXPECT_FALSE(Button("Cancel")->IsEnabled());

  gate.Open();
  ASSERT_TRUE(driver_->WaitFor([] { return MaintLooper::CountLive() == 0; }));
  ASSERT_TRUE(driver_->RunUntilIdle());
  // The worker stopped after the file it was on; its report came and was not added.
  EXPECT_EQ(CountFiles(AreaPath("BIG")), 3);
  EXPECT_EQ(Status(), "Maint aborted");

  RunPass("7");
  EXPECT_EQ(Status(), "Done. Deleted 3 of 3");
}

TEST_F(MaintWinTest, AReportOfACancelledPassDoesNotCountInTheNextOne) {
  Gate gate("BIG", 3);
  ASSERT_NO_FATAL_FAILURE(StartHeldPass(&gate));
  ASSERT_EQ(ControlDriver::ClickButton(window_, "Cancel"), B_OK);

  // A new pass while the old worker is still held: it cleans what is left.
  PressMaint();
  ASSERT_TRUE(driver_->WaitFor([this] { return !window_->IsRunning(); }));
  EXPECT_TRUE(gate.Waiting());
  EXPECT_EQ(Status(), "Done. Deleted 4 of 4");
  EXPECT_EQ(window_->CountReports(), 5);

  gate.Open();
  ASSERT_TRUE(driver_->WaitFor([] { return MaintLooper::CountLive() == 0; }));
  ASSERT_TRUE(driver_->RunUntilIdle());
  EXPECT_EQ(Status(), "Done. Deleted 4 of 4");
  EXPECT_EQ(window_->CountReports(), 5);
  EXPECT_EQ(CountFiles(AreaPath("BIG")), 0);
}

TEST_F(MaintWinTest, ClosingDuringAPassStopsItAndQuitsOnlyAsTheLastWindow) {
  Gate gate("BIG", 2);
  auto* other = new RecorderWin();
  ASSERT_NO_FATAL_FAILURE(StartHeldPass(&gate));
  driver_->CloseWindow(window_);
  ASSERT_TRUE(
      driver_->WaitFor([this] { return driver_->FindWindow("Message Maintanaince") == nullptr; }));
  EXPECT_TRUE(gate.Waiting()) << "closing waited for the worker";
  EXPECT_FALSE(driver_->QuitCalled()) << "another window is open";
  gate.Open();
  ASSERT_TRUE(driver_->WaitFor([] { return MaintLooper::CountLive() == 0; }));
  EXPECT_EQ(CountFiles(AreaPath("BIG")), 4);

  Open();
  other->Lock();
  other->Quit();
  ASSERT_TRUE(driver_->RunUntilIdle());
  driver_->CloseWindow(window_);
  EXPECT_TRUE(driver_->WaitFor([this] { return driver_->QuitCalled(); }));
}

// The windows' side of their messages with the application: each tells, with its kind and its
// messenger, that it opened and that it closed, and shows no area.
TEST_F(MaintWinTest, AreaAndMaintenanceWindowsTellTheApplicationTheyOpenedAndClosed) {
  const struct {
    WindowKind kind;
    std::function<BWindow*()> open;
  } cases[] = {
      {WindowKind::kArea, [] { return new AreaWin(); }},
      {WindowKind::kMaintenance, [] { return new MaintWin(); }},
  };
  auto* keeper = new RecorderWin();  // the program goes on while the windows come and go
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    app_->notices.clear();
    BWindow* window = c.open();
    ASSERT_TRUE(driver_->RunUntilIdle());
    const BMessenger self(nullptr, window);
    driver_->CloseWindow(window);
    ASSERT_TRUE(driver_->WaitFor([&] { return driver_->Windows().size() == 1; }));
    ASSERT_TRUE(driver_->RunUntilIdle());
    ASSERT_EQ(app_->notices.size(), 2u);
    EXPECT_EQ(app_->notices[0].what, static_cast<uint32>(MSG_WINDOW_OPENED));
    EXPECT_EQ(app_->notices[1].what, static_cast<uint32>(MSG_WINDOW_CLOSED));
    for (const BMessage& notice : app_->notices) {
      EXPECT_EQ(NoticeKind(notice), c.kind);
      BMessenger told;
      ASSERT_EQ(notice.FindMessenger(WINDOW, &told), B_OK);
      EXPECT_EQ(told, self);
    }
  }
  keeper->Lock();
  keeper->Quit();
}
