#pragma once
// The setup tool run by the test driver: a fresh program folder (where the settings file lies)
// and a fresh data directory (file types, desktop entries) for every test, the real application
// and its real window under Qt's offscreen platform.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "TempDir.h"
#include "app/Message.h"
#include "interface/Menu.h"
#include "interface/MenuField.h"
#include "interface/MenuItem.h"
#include "interface/TextControl.h"
#include "interface/Window.h"
#include "setup/SetupAppl.h"
#include "storage/MimeType.h"
#include "store/Settings.h"
#include "testing/ControlDriver.h"
#include "testing/TestDriver.h"

// The texts the setup tool shows, as the user reads them.
inline constexpr const char* READY = "Mobek is now ready for use.";
inline constexpr const char* QUESTION = "Changes not saved. Save settings first?";
// The labels of the window's text fields, top to bottom.
inline constexpr const char* FIELD_LABELS[] = {
    "Area directory",   "Outbound directory", "Inbound directory", "Origin (system name)",
    "Package password", "Your name",          "Your Fido",         "Export to Fido"};
inline constexpr const char* PATH_LABELS[] = {"Area directory", "Outbound directory",
                                              "Inbound directory"};

class SetupTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { TestDriver::Prepare(); }

  void SetUp() override {
    programs_ = std::make_unique<TempDir>();
    data_ = std::make_unique<TempDir>();
    programPath_ = programs_->Path("SetupMobek");
    BApplication::SetProgramPathForTesting(programPath_.c_str());
    BMimeType::SetDataDirectoryForTesting(data_->Path().c_str());
  }

  void TearDown() override {
    driver_.reset();
    delete app_;  // quits a window that is still open
    app_ = nullptr;
    BApplication::SetProgramPathForTesting("");
    BMimeType::SetDataDirectoryForTesting("");
    programs_.reset();
    data_.reset();
  }

  // Ends this run and starts the program again on the same folders.
  void Restart() {
    driver_.reset();
    delete app_;
    app_ = nullptr;
    StartSetup();
  }

  // Ends this run and starts over with fresh folders, for tables of cases.
  void Fresh() {
    TearDown();
    SetUp();
  }

  // Constructs the application (which reads the settings file) and runs it until its window
  // is up.
  void StartSetup() {
    app_ = new SetupAppl();
    driver_ = std::make_unique<TestDriver>(app_);
    ASSERT_TRUE(driver_->Start());
    ASSERT_TRUE(driver_->WaitFor([this] { return driver_->FindWindow("Mobek Setup") != nullptr; }));
    window_ = driver_->FindWindow("Mobek Setup");
  }

  BTextControl* Field(const char* label) const {
    BTextControl* field = ControlDriver::FindTextControl(window_, label);
    EXPECT_NE(field, nullptr) << label;
    return field;
  }
  std::string FieldText(const char* label) const {
    return ControlDriver::FieldText(window_, label);
  }
  // Replaces a field's text as the user does: clears it, types, and commits by moving on to
  // another field (or leaves the edit uncommitted). Return would choose "Save & Exit".
  void Retype(const char* label, const std::string& text, bool commit = true) {
    BTextControl* field = Field(label);
    ASSERT_EQ(ControlDriver::RetypeText(field, text.c_str()), B_OK) << label;
    if (commit) {
      ASSERT_EQ(ControlDriver::LeaveField(field), B_OK);
    }
    ASSERT_TRUE(driver_->RunUntilIdle());
  }

  // Clicks a button of the window with the mouse. (The driver's own button helper waits on the
  // window afterwards, which a click that ends the program has deleted.)
  status_t PressButton(const char* label) {
    BView* button = ControlDriver::FindViewByLabel(window_, label);
    if (button == nullptr) return B_NAME_NOT_FOUND;
    BRect bounds = button->Bounds();
    driver_->Click(button,
                   BPoint((bounds.left + bounds.right) / 2, (bounds.top + bounds.bottom) / 2));
    return B_OK;
  }

  bool WaitForQuit() {
    return driver_->WaitFor([this] { return driver_->QuitCalled(); });
  }
  bool WindowOpen() const { return driver_->FindWindow("Mobek Setup") != nullptr; }

  std::vector<std::string> AlertTexts() const {
    std::vector<std::string> texts;
    for (const TestDriver::AlertRecord& alert : driver_->Alerts()) texts.push_back(alert.text);
    return texts;
  }
  // Every alert of the setup tool is titled "Mobek Setup"; the one-button ones say "OK".
  void ExpectSetupAlerts() const {
    for (const TestDriver::AlertRecord& alert : driver_->Alerts()) {
      EXPECT_EQ(alert.title, "Mobek Setup") << alert.text;
      EXPECT_EQ(alert.kind, B_INFO_ALERT) << alert.text;
      if (alert.buttons.size() == 1) {
        EXPECT_EQ(alert.buttons[0], "OK") << alert.text;
      }
    }
  }

  BMenuField* Choice(const char* label) const {
    BMenuField* field = ControlDriver::FindMenuField(window_, label);
    EXPECT_NE(field, nullptr) << label;
    return field;
  }
  // The label of the marked item of a pop-up field, as its button shows it.
  std::string ChoiceText(const char* label) const {
    return ControlDriver::MarkedLabel(Choice(label));
  }
  // A view's frame in window coordinates.
  BRect FrameInWindow(BView* view) const {
    return window_->ConvertFromScreen(view->ConvertToScreen(view->Bounds()));
  }

  std::string SettingsPath() const { return programs_->Path(SETTINGS_FILE_NAME); }
  void WriteSettings(const BMessage& settings) {
    ASSERT_EQ(SaveSettings(programs_->Path().c_str(), settings), B_OK);
  }
  BMessage ReadSettings() const {
    BMessage settings;
    EXPECT_EQ(LoadSettings(programs_->Path().c_str(), &settings), B_OK);
    return settings;
  }
  // Settings as the setup tool would have saved them, with the mail directory given.
  BMessage SavedSettings(const std::string& areaDir) const {
    BMessage settings;
    settings.AddString(ORIGIN, "Point of Test");
    settings.AddString(AREADIR, areaDir.c_str());
    settings.AddString(INBOUND, programs_->Path("In").c_str());
    settings.AddString(OUTBOUND, programs_->Path("Out").c_str());
    settings.AddString(PASSWORD, "");
    return settings;
  }

  std::unique_ptr<TempDir> programs_;
  std::unique_ptr<TempDir> data_;
  std::string programPath_;
  SetupAppl* app_ = nullptr;
  std::unique_ptr<TestDriver> driver_;
  BWindow* window_ = nullptr;
};
