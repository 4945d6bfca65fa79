// The settings window: its layout, the ways out of it and what each keeps, drops from a file
// manager on the path fields, and the hidden password.

#include <filesystem>
#include <fstream>

#include <QLineEdit>
#include <QMimeData>
#include <QUrl>

#include "SetupFixture.h"
#include "interface/Button.h"
#include "interface/Font.h"
#include "interface/MenuField.h"
#include "interface/MenuItem.h"
#include "setup/ZoneOutboundsGroup.h"

TEST_F(SetupTest, WindowLaysOutItsRowsWithMarginsAndStretchesInWidth) {
  StartSetup();
  EXPECT_STREQ(window_->Title(), "Mobek Setup");
  EXPECT_FALSE(window_->Flags() & B_NOT_RESIZABLE);
  EXPECT_TRUE(window_->Flags() & B_NOT_V_RESIZABLE) << "the rows do not grow in height";
  const float width = window_->Bounds().Width();
  EXPECT_GE(width, 400);

  // One label column for all rows, wide enough for every label and a gap; a margin of 10 on
  // the left of every row, rows one below the other.
  const float divider = Field(FIELD_LABELS[0]) != nullptr ? Field(FIELD_LABELS[0])->Divider() : 0;
  float bottom = -1;
  for (const char* label : FIELD_LABELS) {
    BTextControl* field = Field(label);
    ASSERT_NE(field, nullptr);
    BRect frame = FrameInWindow(field);
    EXPECT_EQ(frame.left, 10) << label;
    EXPECT_LE(frame.right, width - 10) << label << " keeps the right margin";
    EXPECT_FLOAT_EQ(field->Divider(), divider) << label;
    EXPECT_GE(divider, be_plain_font->StringWidth(label) + 5) << label << " is cut";
    EXPECT_GT(frame.Height(), 10) << label << " takes its preferred height";
    EXPECT_GT(frame.top, bottom) << label << " lies below the row above it";
    bottom = frame.bottom;
  }
  for (const char* label : {"Outbound style", "Default Char.Set"}) {
    BMenuField* choice = Choice(label);
    ASSERT_NE(choice, nullptr);
    EXPECT_EQ(FrameInWindow(choice).left, 10) << label;
    EXPECT_FLOAT_EQ(choice->Divider(), divider) << label;
  }
  // Each folder has its "Browse…" button at the right margin, 5 pixels right of the field.
  std::vector<BView*> browse;
  for (BView* view : ControlDriver::AllViews(window_)) {
    auto* button = dynamic_cast<BButton*>(view);
    if (button != nullptr && std::string(button->Label()) == "Browse…") browse.push_back(view);
  }
  ASSERT_EQ(browse.size(), 3u + ZoneOutboundsGroup::kRows);
  for (size_t i = 0; i < 3; ++i) {
    BRect field = FrameInWindow(Field(PATH_LABELS[i]));
    BRect button = FrameInWindow(browse[i]);
    EXPECT_EQ(button.right, width - 10) << PATH_LABELS[i];
    EXPECT_EQ(button.left, field.right + 5) << PATH_LABELS[i];
    EXPECT_EQ(button.top, field.top) << PATH_LABELS[i];
  }
  for (const char* label : {"Origin (system name)", "Your name", "Your Fido", "Export to Fido"}) {
    EXPECT_EQ(FrameInWindow(Field(label)).right, width - 10) << label;
  }
  // The rows of other networks' outbounds: the zone in a field of the label column, its folder
  // stretching up to its "Browse…" button at the right margin.
  float above = FrameInWindow(Choice("Default Char.Set")).bottom;
  for (int i = 0; i < ZoneOutboundsGroup::kRows; ++i) {
    const std::string label = "Zone " + std::to_string(i + 1);
    SCOPED_TRACE(label);
    BTextControl* zone = Field(label.c_str());
    ASSERT_NE(zone, nullptr);
    const BRect zoneFrame = FrameInWindow(zone);
    EXPECT_EQ(zoneFrame.left, 10);
    EXPECT_FLOAT_EQ(zone->Divider(), divider);
    EXPECT_GT(zoneFrame.top, above);
    BView* outbound = window_->FindView(("zoneOutbound" + std::to_string(i + 1)).c_str());
    ASSERT_NE(outbound, nullptr);
    const BRect outboundFrame = FrameInWindow(outbound);
    const BRect button = FrameInWindow(browse[3 + i]);
    EXPECT_GT(outboundFrame.left, zoneFrame.right);
    EXPECT_EQ(button.left, outboundFrame.right + 5);
    EXPECT_EQ(button.right, width - 10);
    EXPECT_EQ(button.top, zoneFrame.top);
    above = zoneFrame.bottom;
  }
  BView* save = ControlDriver::FindViewByLabel(window_, "Save & Exit");
  BView* cancel = ControlDriver::FindViewByLabel(window_, "Cancel & Exit");
  ASSERT_NE(save, nullptr);
  ASSERT_NE(cancel, nullptr);
  BRect saveFrame = FrameInWindow(save);
  BRect cancelFrame = FrameInWindow(cancel);
  EXPECT_EQ(saveFrame.left, 10);
  EXPECT_EQ(cancelFrame.right, width - 10);
  EXPECT_GT(saveFrame.top, above);
  EXPECT_EQ(cancelFrame.top, saveFrame.top);
  EXPECT_LE(saveFrame.bottom, window_->Bounds().bottom) << "the buttons are inside the window";
  EXPECT_EQ(window_->DefaultButton(), save);

  // Widened, the fields stretch and the buttons on the right move with the edge.
  const float height = window_->Bounds().Height();
  const float areaWidth = FrameInWindow(Field("Area directory")).Width();
  const float originWidth = FrameInWindow(Field("Origin (system name)")).Width();
  window_->Lock();
  window_->ResizeBy(300, 0);
  window_->Unlock();
  ASSERT_TRUE(driver_->WaitFor(
      [&] { return FrameInWindow(Field("Area directory")).Width() == areaWidth + 300; }));
  EXPECT_EQ(FrameInWindow(Field("Origin (system name)")).Width(), originWidth + 300);
  EXPECT_EQ(FrameInWindow(browse[0]).right, width + 300 - 10);
  EXPECT_EQ(FrameInWindow(cancel).right, width + 300 - 10);
  EXPECT_EQ(FrameInWindow(save).left, 10);
  EXPECT_EQ(window_->Bounds().Height(), height);
}

// A long home directory makes long default paths: the window opens wide enough to show them.
TEST_F(SetupTest, TheWindowOpensWideEnoughForItsLongestPath) {
  const std::string longPath =
      "/home/a.rather.long.user.name/some/deeply/nested/folders/of/fidonet/mail/Areas";
  BMessage settings = SavedSettings(longPath);
  WriteSettings(settings);
  StartSetup();
  BTextControl* field = Field("Area directory");
  ASSERT_NE(field, nullptr);
  const float room = FrameInWindow(field).Width() - field->Divider();
  EXPECT_GT(room, be_plain_font->StringWidth(longPath.c_str()) + 8) << "the path is not cut";
  EXPECT_LE(window_->Bounds().Width(), 1000);
}

TEST_F(SetupTest, FileMenuSavesShowsTheAboutBoxAndQuits) {
  StartSetup();
  struct Item {
    const char* label;
    const char* shortcut;
  } items[] = {{"Save & Exit", "Ctrl+S"}, {"About…", ""}, {"Quit", "Ctrl+Q"}};
  for (const Item& item : items) {
    ControlDriver::MenuItemState state = ControlDriver::ReadMenuItem(window_, {"File", item.label});
    ASSERT_TRUE(state.found) << item.label;
    EXPECT_TRUE(state.enabled) << item.label;
    EXPECT_EQ(state.shortcut, item.shortcut) << item.label;
  }

  driver_->AnswerAlert("OK");
  ASSERT_EQ(ControlDriver::InvokeMenuItem(window_, {"File", "About…"}), B_OK);
  ASSERT_TRUE(driver_->WaitFor([this] { return driver_->Alerts().size() == 1; }));
  ASSERT_TRUE(driver_->RunUntilIdle());
  EXPECT_NE(driver_->Alerts()[0].text.find("1.1.0"), std::string::npos);
  ExpectSetupAlerts();
  EXPECT_TRUE(WindowOpen());

  // Quitting with the unsaved defaults asks first; "Cancel" keeps the program running.
  driver_->AnswerAlert("Cancel");
  ASSERT_EQ(ControlDriver::InvokeMenuItem(window_, {"File", "Quit"}), B_OK);
  ASSERT_TRUE(driver_->WaitFor([this] { return driver_->Alerts().size() == 2; }));
  ASSERT_TRUE(driver_->RunUntilIdle());
  EXPECT_EQ(driver_->Alerts()[1].text, QUESTION);
  EXPECT_FALSE(driver_->QuitCalled());
  EXPECT_TRUE(WindowOpen());

  ASSERT_TRUE(std::filesystem::create_directory(programs_->Path("Areas")));
  driver_->AnswerAlert("OK");
  ASSERT_EQ(ControlDriver::PressShortcut(window_, 'S'), B_OK);
  ASSERT_TRUE(WaitForQuit());
  EXPECT_EQ(AlertTexts().back(), READY);
  EXPECT_TRUE(std::filesystem::exists(SettingsPath()));
}

struct CloseCase {
  const char* name;
  bool edit;    // type a new origin
  bool commit;  // and press Enter
  enum { CloseBox, CancelButton, QuitMenu } how;
  const char* answer;  // the button chosen in the question; null: no question expected
  bool quits;
  bool saves;
};

TEST_F(SetupTest, EveryWayOutAsksOnlyWhenSomethingWouldBeLost) {
  const CloseCase cases[] = {
      {"close without changes", false, false, CloseCase::CloseBox, nullptr, true, false},
      {"Exit", true, true, CloseCase::CloseBox, "Exit", true, false},
      {"Cancel", true, true, CloseCase::CloseBox, "Cancel", false, false},
      {"Save & exit", true, true, CloseCase::CloseBox, "Save & exit", true, true},
      {"Cancel & Exit", true, true, CloseCase::CancelButton, nullptr, true, false},
      {"typed, not committed", true, false, CloseCase::CloseBox, "Exit", true, false},
      {"Quit, then Cancel", true, true, CloseCase::QuitMenu, "Cancel", false, false},
  };
  for (const CloseCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string areas = programs_->Path("Areas");
    ASSERT_TRUE(std::filesystem::create_directory(areas));
    WriteSettings(SavedSettings(areas));
    std::string before = ReadTextFile(SettingsPath());

    StartSetup();
    if (c.edit) {
      Retype("Origin (system name)", "Point of Test 2", c.commit);
      EXPECT_EQ(app_->IsUnsaved(), c.commit);
    }
    if (c.answer != nullptr) driver_->AnswerAlert(c.answer);
    if (c.saves) driver_->AnswerAlert("OK");
    switch (c.how) {
      case CloseCase::CloseBox:
        driver_->CloseWindow(window_);
        break;
      case CloseCase::CancelButton:
        ASSERT_EQ(PressButton("Cancel & Exit"), B_OK);
        break;
      case CloseCase::QuitMenu:
        ASSERT_EQ(ControlDriver::InvokeMenuItem(window_, {"File", "Quit"}), B_OK);
        break;
    }
    if (c.quits) {
      ASSERT_TRUE(WaitForQuit());
    } else {
      ASSERT_TRUE(driver_->RunUntilIdle());
      EXPECT_FALSE(driver_->QuitCalled());
      ASSERT_TRUE(WindowOpen());
      EXPECT_EQ(FieldText("Origin (system name)"), "Point of Test 2") << "the typed text stays";
    }
    std::vector<std::string> expected;
    if (c.answer != nullptr) expected.push_back(QUESTION);
    if (c.saves) expected.push_back(READY);
    EXPECT_EQ(AlertTexts(), expected);
    ExpectSetupAlerts();
    if (c.saves) {
      EXPECT_STREQ(ReadSettings().GetString(ORIGIN, ""), "Point of Test 2");
    } else {
      EXPECT_EQ(ReadTextFile(SettingsPath()), before) << "the file is untouched";
    }
    Fresh();
  }
}

// A file manager drops a folder or a file (or a link, which stands for itself) on a path field:
// the field takes the full path and the settings count as changed.
TEST_F(SetupTest, DroppingOnAPathFieldTakesTheFullPath) {
  struct DropCase {
    const char* name;
    const char* label;
    enum { Folder, File, Link, Vanished } kind;
    bool onText = false;  // dropped on the text part, with the path offered as text as well
  } cases[] = {
      {"folder on the text of Inbound", "Inbound directory", DropCase::Folder, true},
      {"folder on Inbound", "Inbound directory", DropCase::Folder},
      {"file on Inbound", "Inbound directory", DropCase::File},
      {"link on Inbound", "Inbound directory", DropCase::Link},
      {"folder on Area", "Area directory", DropCase::Folder},
      {"folder on Outbound", "Outbound directory", DropCase::Folder},
      {"nothing there any more", "Inbound directory", DropCase::Vanished},
  };
  for (const DropCase& c : cases) {
    SCOPED_TRACE(c.name);
    WriteSettings(SavedSettings(programs_->Path("Areas")));
    std::string dropped = programs_->Path("from the file manager");
    switch (c.kind) {
      case DropCase::Folder:
        ASSERT_TRUE(std::filesystem::create_directory(dropped));
        break;
      case DropCase::File:
        std::ofstream(dropped) << "a plain file";
        break;
      case DropCase::Link:
        ASSERT_TRUE(std::filesystem::create_directory(programs_->Path("target")));
        std::filesystem::create_directory_symlink(programs_->Path("target"), dropped);
        break;
      case DropCase::Vanished:
        break;
    }
    StartSetup();
    BTextControl* field = Field(c.label);
    ASSERT_NE(field, nullptr);
    std::string before = field->Text();
    ASSERT_FALSE(app_->IsUnsaved());

    if (c.onText) {
      // What a file manager offers: the file as a URL, and its path as plain text.
      QMimeData data;
      data.setUrls({QUrl::fromLocalFile(QString::fromStdString(dropped))});
      data.setText(QString::fromStdString(dropped));
      driver_->DropData(field->LineEdit(), data, BPoint(field->Divider() + 20, 5));
    } else {
      driver_->DropFiles(window_, field, {dropped});
    }
    ASSERT_TRUE(driver_->RunUntilIdle());
    if (c.kind == DropCase::Vanished) {
      EXPECT_EQ(FieldText(c.label), before);
      EXPECT_FALSE(app_->IsUnsaved());
      driver_->CloseWindow(window_);
      ASSERT_TRUE(WaitForQuit());
      EXPECT_TRUE(driver_->Alerts().empty());
    } else {
      EXPECT_EQ(FieldText(c.label), dropped);
      EXPECT_TRUE(app_->IsUnsaved());
      for (const char* other : FIELD_LABELS) {
        if (std::string(other) != c.label) {
          EXPECT_NE(FieldText(other), dropped) << other;
        }
      }
      driver_->AnswerAlert("Cancel");
      driver_->CloseWindow(window_);
      ASSERT_TRUE(driver_->RunUntilIdle());
      EXPECT_EQ(AlertTexts(), std::vector<std::string>{QUESTION});
      EXPECT_TRUE(WindowOpen());
    }
    Fresh();
  }
}

TEST_F(SetupTest, ThePasswordIsNeverShown) {
  const std::string secret = "s3cr#";  // with "XY9" in front, the 8 the field takes
  std::string areas = programs_->Path("Areas");
  ASSERT_TRUE(std::filesystem::create_directory(areas));
  BMessage settings = SavedSettings(areas);
  settings.ReplaceString(PASSWORD, secret.c_str());
  WriteSettings(settings);

  StartSetup();
  BTextControl* password = Field("Package password");
  ASSERT_NE(password, nullptr);
  EXPECT_TRUE(password->IsTypingHidden());
  auto expectHidden = [&](const std::string& text) {
    std::string shown = ControlDriver::ShownText(password);
    EXPECT_FALSE(shown.empty()) << "the field shows one bullet per character";
    for (char c : text) EXPECT_EQ(shown.find(c), std::string::npos) << "shows '" << c << "'";
    EXPECT_EQ(password->LineEdit()->echoMode(), QLineEdit::Password);
  };
  expectHidden(secret);
  EXPECT_EQ(password->Text(), secret);

  Retype("Package password", "XY9" + secret);
  expectHidden("XY9" + secret);
  // The other fields show their text as it is, so the check above can tell.
  EXPECT_EQ(ControlDriver::ShownText(Field("Origin (system name)")), "Point of Test");

  driver_->AnswerAlert("OK");
  ASSERT_EQ(PressButton("Save & Exit"), B_OK);
  ASSERT_TRUE(WaitForQuit());
  EXPECT_EQ(ReadSettings().GetString(PASSWORD, ""), "XY9" + secret);
  for (const TestDriver::AlertRecord& alert : driver_->Alerts()) {
    EXPECT_EQ(alert.text.find(secret), std::string::npos) << alert.text;
  }
}
