#pragma once
// The fixture of the area window's and the maintenance window's tests: a fresh mail directory
// (MailDir) with character set tables of the test's own, an application driven by the test
// under Qt's offscreen platform, and helpers that make areas and message files as the store
// does and read back what the windows wrote.

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/Application.h"
#include "app/Message.h"
#include "interface/Window.h"
#include "shell/ReaderProtocol.h"
#include "testing/PrivateHome.h"
#include "testing/TestDriver.h"
#include "tests/store/MailSandbox.h"

class BDirectory;
struct FidoArea;

// Stands for the reader's application: it quits after its last window, keeps the windows'
// notices (shell/ReaderProtocol.h) apart and records the commands windows pass on to it.
class RecordingApp : public BApplication {
 public:
  RecordingApp() : BApplication("application/x-vnd.mobek-maint-test") { SetQuitOnLastWindow(true); }
  void MessageReceived(BMessage* message) override {
    (IsWindowNotice(*message) ? notices : passed).push_back(*message);
  }
  std::vector<BMessage> notices;
  std::vector<BMessage> passed;
};

// A window that stands for the message and list windows: it records what reaches it.
class RecorderWin : public BWindow {
 public:
  RecorderWin() : BWindow(BRect(600, 100, 700, 200), "Recorder", B_TITLED_WINDOW, 0) { Show(); }
  void MessageReceived(BMessage* message) override { received.push_back(*message); }
  std::vector<BMessage> received;
};

class ReaderWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { TestDriver::Prepare(); }
  void SetUp() override;
  void TearDown() override;

  // Areas and messages.
  std::string AreaPath(const std::string& area) const { return mail_ + "/" + area; }
  void MakeArea(const std::string& name);
  void MakeArea(const FidoArea& settings);  // the directory with the record's attributes
  // A message saved by the store into `area`; returns its file's path.
  std::string SaveMessage(const std::string& area, uint16 flags, const std::string& msgId = "");
  // A plain file without any attribute.
  std::string MakePlainFile(const std::string& path);
  FidoArea StoredArea(const std::string& name) const;  // read afresh from the directory
  // When the area directory's attributes were last written (nanoseconds of its status change).
  int64 ChangeTime(const std::string& path) const;
  time_t CreationTime(const std::string& path) const;
  bool Exists(const std::string& path) const { return std::filesystem::exists(path); }

  std::string dir_;
  std::string mail_;
  std::string charSets_;
  BDirectory* mailDir_ = nullptr;
  std::unique_ptr<RecordingApp> app_;
  std::unique_ptr<TestDriver> driver_;

 private:
  std::unique_ptr<PrivateHome> home_;
  std::unique_ptr<MailSandbox> sandbox_;
};
