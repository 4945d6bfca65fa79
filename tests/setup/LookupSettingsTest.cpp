// The setup tool's group for subscribing and looking up: the AreaFix password in a field that
// never shows it, and the nodelist and point list files as paths.

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <QLineEdit>

#include "SetupFixture.h"

namespace {

TEST_F(SetupTest, TheAreaFixPasswordAndTheListsAreSettingsOfTheirOwn) {
  const std::string areas = programs_->Path("Areas");
  ASSERT_TRUE(std::filesystem::create_directory(areas));
  BMessage settings = SavedSettings(areas);
  settings.AddString(AREAFIX_PASSWORD, "r0b0t-pw");
  WriteSettings(settings);
  StartSetup();

  BTextControl* password = Field("AreaFix password");
  ASSERT_NE(password, nullptr);
  EXPECT_TRUE(password->IsTypingHidden());
  EXPECT_EQ(password->LineEdit()->echoMode(), QLineEdit::Password);
  const std::string shown = ControlDriver::ShownText(password);
  EXPECT_EQ(shown.find("r0b0t"), std::string::npos) << shown;
  EXPECT_EQ(FieldText("Nodelist file"), "");

  // Longer than the eight characters of the packet password: a robot's password is a subject.
  Retype("AreaFix password", "a-much-longer-robot-password");
  Retype("Nodelist file", "~/fido/nodelist/NODELIST.003");
  Retype("Point list file", programs_->Path("points.txt"));
  driver_->AnswerAlert("OK");
  ASSERT_EQ(PressButton("Save & Exit"), B_OK);
  ASSERT_TRUE(WaitForQuit());

  const BMessage saved = ReadSettings();
  EXPECT_STREQ(saved.GetString(AREAFIX_PASSWORD, ""), "a-much-longer-robot-password");
  EXPECT_EQ(saved.GetString(NODELIST_FILE, ""),
            std::string(std::getenv("HOME")) + "/fido/nodelist/NODELIST.003");
  EXPECT_EQ(saved.GetString(POINTLIST_FILE, ""), programs_->Path("points.txt"));
  // Owner-only, as the settings file always is.
  struct stat st;
  ASSERT_EQ(stat(SettingsPath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  for (const TestDriver::AlertRecord& alert : driver_->Alerts())
    EXPECT_EQ(alert.text.find("robot-password"), std::string::npos) << alert.text;
}

}  // namespace
