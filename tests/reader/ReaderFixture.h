#pragma once
// The reader run by the test driver: a fresh program folder with a settings file, a mail
// directory with one area, the real application object and its real windows under Qt's
// offscreen platform.

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/AppDefs.h"
#include "app/ExchangeRunner.h"
#include "app/Message.h"
#include "app/MobekAppl.h"
#include "interface/Window.h"
#include "lists/MsgListWin.h"
#include "maint/ExchangeWin.h"
#include "msgwin/MsgWin.h"
#include "storage/Entry.h"
#include "store/FidoMessage.h"
#include "store/MailCatalog.h"
#include "store/MailStore.h"
#include "store/Settings.h"
#include "testing/TestDriver.h"

// A fresh directory under /tmp, removed with everything in it afterwards.
class ReaderTempDir {
 public:
  ReaderTempDir() {
    char pattern[] = "/tmp/mobek-reader-XXXXXX";
    if (mkdtemp(pattern) != nullptr) path_ = pattern;
    EXPECT_FALSE(path_.empty()) << "no temporary directory";
  }
  ~ReaderTempDir() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  ReaderTempDir(const ReaderTempDir&) = delete;
  ReaderTempDir& operator=(const ReaderTempDir&) = delete;

  const std::string& Path() const { return path_; }
  std::string Path(const std::string& relative) const { return path_ + "/" + relative; }

 private:
  std::string path_;
};

inline std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Counts the values under a name of a message (0 when there is none).
inline int32 CountValues(const BMessage& message, const char* name) {
  type_code type;
  int32 count = 0;
  return message.GetInfo(name, &type, &count) == B_OK ? count : 0;
}

// Threads of this process whose name is `name` (workers name their threads after themselves).
inline int32 CountThreadsNamed(const char* name) {
  int32 count = 0;
  DIR* tasks = opendir("/proc/self/task");
  if (tasks == nullptr) return -1;
  while (dirent* task = readdir(tasks)) {
    if (task->d_name[0] == '.') continue;
    std::string comm = ReadFileBytes(std::string("/proc/self/task/") + task->d_name + "/comm");
    while (!comm.empty() && comm.back() == '\n') comm.pop_back();
    if (comm == name) ++count;
  }
  closedir(tasks);
  return count;
}

// Records what a window's handlers receive, then lets the window handle it as before: it
// becomes the window's preferred handler, which every message posted without a target reaches.
class MessageTap : public BHandler {
 public:
  explicit MessageTap(BWindow* window) : BHandler("message tap"), window_(window) {
    window_->Lock();
    window_->AddHandler(this);
    window_->SetPreferredHandler(this);
    SetNextHandler(window_);
    window_->Unlock();
  }
  ~MessageTap() override {
    if (BLooper* looper = Looper()) {
      looper->Lock();
      if (looper->PreferredHandler() == this) looper->SetPreferredHandler(nullptr);
      looper->Unlock();
    }
  }

  void MessageReceived(BMessage* message) override {
    received.push_back(*message);
    // A quit request reaches a looper's QuitRequested only when addressed to the looper.
    if (message->what == B_QUIT_REQUESTED) {
      window_->PostMessage(message, window_);
      return;
    }
    BHandler::MessageReceived(message);
  }

  int32 Count(uint32 what) const {
    int32 count = 0;
    for (const BMessage& message : received) count += message.what == what ? 1 : 0;
    return count;
  }

  std::vector<BMessage> received;

 private:
  BWindow* window_;
};

class ReaderTest : public ::testing::Test {
 protected:
  static constexpr const char* kArea = "FIDO.TEST";

  static void SetUpTestSuite() { TestDriver::Prepare(); }

  void SetUp() override {
    programs_ = std::make_unique<ReaderTempDir>();
    for (const char* folder : {"Areas", "Inbound", "Outbound"})
      std::filesystem::create_directories(programs_->Path(folder));
    std::filesystem::create_directories(programs_->Path("Areas") + "/" + kArea);
    BApplication::SetProgramPathForTesting(programs_->Path("Mobek").c_str());
    WriteSettings(SetupSettings());
  }

  void TearDown() override {
    MobekAppl::SetForwardHookForTesting(nullptr);
    driver_.reset();
    delete app_;  // quits the windows that are still open
    app_ = nullptr;
    // As the program does: a run still at work ends before the next test begins.
    EXPECT_TRUE(ExchangeRunner::WaitForRunsToEnd(30 * 1000 * 1000));
    taps_.clear();
    BApplication::SetProgramPathForTesting("");
    // The catalog's writer is done with the program folder before it goes.
    MailCatalog::Flush();
    programs_.reset();
  }

  // Settings as the setup tool saves them.
  BMessage SetupSettings() const {
    BMessage settings;
    settings.AddString(ORIGIN, "Point of Test");
    settings.AddString(AREADIR, programs_->Path("Areas").c_str());
    settings.AddString(INBOUND, programs_->Path("Inbound").c_str());
    settings.AddString(OUTBOUND, programs_->Path("Outbound").c_str());
    settings.AddString(PASSWORD, "secret");
    return settings;
  }
  void WriteSettings(const BMessage& settings) {
    ASSERT_EQ(SaveSettings(programs_->Path().c_str(), settings), B_OK);
  }
  BMessage ReadSettings() const {
    BMessage settings;
    EXPECT_EQ(LoadSettings(programs_->Path().c_str(), &settings), B_OK);
    return settings;
  }
  std::string SettingsPath() const { return programs_->Path(SETTINGS_FILE_NAME); }

  // Constructs the application (which reads the settings) and runs it until it is idle.
  void StartReader() {
    app_ = new MobekAppl();
    driver_ = std::make_unique<TestDriver>(app_);
    ASSERT_TRUE(driver_->Start());
  }

  // A message from Anna Sender saved into an area (the test area unless told); its file.
  entry_ref SaveMessage(const char* subject, const char* area = kArea, uint16 flags = MSGF_NEW,
                        const char* to = "Boris Point") {
    FidoMessage msg;
    std::strcpy(msg.area, area);
    std::strcpy(msg.from, "Anna Sender");
    std::strcpy(msg.to, to);
    std::strcpy(msg.subject, subject);
    msg.fromAddr = "2:5020/1.0";
    msg.toAddr = "2:5020/1.7";
    msg.written = 1700000000;
    msg.flags = flags;
    const std::string body = std::string("Text of ") + subject + "\n";
    EXPECT_EQ(msg.SetBody(body.c_str(), body.size()), B_OK);
    EXPECT_EQ(msg.Save(), B_OK);
    const std::string path = programs_->Path("Areas") + "/" + area + "/" + msg.msgId;
    BEntry entry(path.c_str());
    entry_ref ref;
    EXPECT_EQ(entry.GetRef(&ref), B_OK) << path;
    return ref;
  }

  template <class W>
  std::vector<W*> WindowsOf() const {
    std::vector<W*> found;
    for (BWindow* window : driver_->Windows())
      if (auto* typed = dynamic_cast<W*>(window)) found.push_back(typed);
    return found;
  }
  MsgWin* Current() const {
    app_->Lock();
    const BMessenger current = app_->CurrentMessageWindow();
    app_->Unlock();
    return WindowOf(current);
  }
  // The message window a messenger names, or null when it names none (any more).
  static MsgWin* WindowOf(const BMessenger& messenger) {
    BLooper* looper = nullptr;
    messenger.Target(&looper);
    return dynamic_cast<MsgWin*>(looper);
  }

  // What a message window receives from now on.
  MessageTap* Tap(BWindow* window) {
    taps_.push_back(std::make_unique<MessageTap>(window));
    return taps_.back().get();
  }

  // Posts a command to the application as a window passes it on, and runs until idle.
  void Command(uint32 what) {
    ASSERT_EQ(app_->PostMessage(what), B_OK);
    ASSERT_TRUE(driver_->RunUntilIdle());
  }
  void Post(const BMessage& message) {
    ASSERT_EQ(app_->PostMessage(&message), B_OK);
    ASSERT_TRUE(driver_->RunUntilIdle());
  }
  static BMessage WithRef(uint32 what, const entry_ref& ref) {
    BMessage message(what);
    message.AddRef("refs", &ref);
    return message;
  }

  // A thread's end wakes no event loop, so this looks again every few milliseconds while the
  // loop runs, until the time-out.
  bool WaitForThreadsGone(const char* name, int timeoutMs = TestDriver::kDefaultTimeoutMs) {
    constexpr int kStepMs = 10;
    for (int waited = 0; waited <= timeoutMs; waited += kStepMs) {
      if (CountThreadsNamed(name) == 0) return true;
      driver_->WaitFor([] { return false; }, kStepMs);
    }
    return false;
  }

  bool WaitForQuit() {
    return driver_->WaitFor([this] { return driver_->QuitCalled(); });
  }

  // The status window of polls, imports and exports, or null while it is not open.
  ExchangeWin* StatusWindow() const {
    app_->Lock();
    const BMessenger window = app_->Exchange()->StatusWindow();
    app_->Unlock();
    BLooper* looper = nullptr;
    window.Target(&looper);
    return dynamic_cast<ExchangeWin*>(looper);
  }
  bool ExchangeRunning() const {
    app_->Lock();
    const bool running = app_->Exchange()->Running();
    app_->Unlock();
    return running;
  }
  int32 ExchangeRuns() const {
    app_->Lock();
    const int32 runs = app_->Exchange()->RunsStarted();
    app_->Unlock();
    return runs;
  }
  // Waits until the run has ended and its threads are gone, and the window shows its end.
  bool WaitForExchangeEnd(int timeoutMs = TestDriver::kDefaultTimeoutMs) {
    return driver_->WaitFor([this] { return !ExchangeRunning(); }, timeoutMs) &&
           WaitForThreadsGone("Mobek exporter", timeoutMs) &&
           WaitForThreadsGone("Mobek importer", timeoutMs) &&
           WaitForThreadsGone("Mobek poll", timeoutMs) && driver_->RunUntilIdle();
  }

  std::unique_ptr<ReaderTempDir> programs_;
  MobekAppl* app_ = nullptr;
  std::unique_ptr<TestDriver> driver_;
  // Declared after the application pointer but cleared after it is deleted: a tap must outlive
  // its window.
  std::vector<std::unique_ptr<MessageTap>> taps_;
};
