// The settings window's newer fields and keys: Return and Escape, the password's length, paths
// typed with "~" or chosen with "Browse…", the outbound style, and the point's defaults for
// areas with their checks and the character set menu.

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <QFileDialog>

#include "SetupFixture.h"
#include "app/EntryRef.h"
#include "interface/Button.h"
#include "interface/FilePanel.h"
#include "interface/StringView.h"
#include "packets/CharSet.h"
#include "setup/SettingsWin.h"
#include "setup/ZoneOutboundsGroup.h"
#include "store/AreaDefaults.h"
#include "store/FidoArea.h"
#include "store/ZoneOutbounds.h"

namespace {

// Points $HOME at a folder of the test for as long as it lives.
class HomeOverride {
 public:
  explicit HomeOverride(const std::string& home) {
    const char* old = std::getenv("HOME");
    had_ = old != nullptr;
    if (had_) old_ = old;
    setenv("HOME", home.c_str(), 1);
  }
  ~HomeOverride() {
    if (had_) {
      setenv("HOME", old_.c_str(), 1);
    } else {
      unsetenv("HOME");
    }
  }

 private:
  bool had_ = false;
  std::string old_;
};

class SetupFieldsTest : public SetupTest {
 protected:
  void SetUp() override {
    SetupTest::SetUp();
    charSets_ = std::make_unique<TempDir>();
    for (const char* name : {"LATIN-1", "CP866", "KOI8-R"}) {
      std::ofstream(charSets_->Path(name)) << "";
    }
    CharSet::SetCharSetDirectoryForTesting(charSets_->Path().c_str());
  }
  void TearDown() override {
    SetupTest::TearDown();
    CharSet::SetCharSetDirectoryForTesting(nullptr);
    charSets_.reset();
  }

  // Settings with an existing mail directory, so that saving shows the ready alert alone, and
  // the given keys on top.
  void WriteReadySettings(const std::vector<std::pair<const char*, std::string>>& keys = {}) {
    std::string areas = programs_->Path("Areas");
    std::filesystem::create_directory(areas);
    BMessage saved = SavedSettings(areas);
    for (const auto& [key, value] : keys) {
      saved.RemoveName(key);
      saved.AddString(key, value.c_str());
    }
    WriteSettings(saved);
  }

  // "Save & Exit" with the mouse, expecting the save to go through.
  void SaveAndQuit() {
    driver_->AnswerAlert("OK");
    ASSERT_EQ(PressButton("Save & Exit"), B_OK);
    ASSERT_TRUE(WaitForQuit());
    EXPECT_EQ(AlertTexts(), std::vector<std::string>{READY});
  }

  std::unique_ptr<TempDir> charSets_;
};

}  // namespace

TEST_F(SetupFieldsTest, ReturnSavesAndEscapeCancelsFromAnyField) {
  struct KeyCase {
    const char* name;
    const char* field;  // where the focus is when the key comes
    int key;
    const char* text;
    bool saves;
  } cases[] = {
      {"Return in Origin", "Origin (system name)", Qt::Key_Return, "\r", true},
      {"Enter in a path", "Inbound directory", Qt::Key_Enter, "\r", true},
      {"Return in the password", "Package password", Qt::Key_Return, "\r", true},
      {"Escape in Origin", "Origin (system name)", Qt::Key_Escape, "\x1b", false},
      {"Escape in Your Fido", "Your Fido", Qt::Key_Escape, "\x1b", false},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    WriteReadySettings();
    const std::string before = ReadTextFile(SettingsPath());
    StartSetup();
    // Typed and not yet committed: Return keeps it, Escape drops it without asking.
    Retype("Origin (system name)", "Point of Test 2", false);
    BTextControl* focus = Field(c.field);
    ASSERT_NE(focus, nullptr);
    ASSERT_EQ(ControlDriver::TypeText(focus, "", false), B_OK);
    if (c.saves) driver_->AnswerAlert("OK");
    ASSERT_EQ(ControlDriver::PressKey(window_, c.key, 0, c.text), B_OK);
    ASSERT_TRUE(WaitForQuit());
    if (c.saves) {
      EXPECT_EQ(AlertTexts(), std::vector<std::string>{READY});
      EXPECT_STREQ(ReadSettings().GetString(ORIGIN, ""), "Point of Test 2");
    } else {
      EXPECT_TRUE(driver_->Alerts().empty()) << "Escape asks nothing";
      EXPECT_EQ(ReadTextFile(SettingsPath()), before);
    }
    Fresh();
  }
}

// The packet header has room for 8 bytes of password. A longer one is refused when saved,
// with an alert that says why, and nothing is cut behind the user's back: the field shows and
// keeps what was typed until it fits.
TEST_F(SetupFieldsTest, APasswordLongerThanAPacketHoldsIsRefusedNotCut) {
  const std::string tooLong =
      "The package password is too long: a packet holds 8 characters of it (a character "
      "outside plain ASCII takes two or more of them).\nType a shorter password.";
  const struct {
    const char* typed;
    bool fits;
  } cases[] = {
      {"abcdefghijk", false},
      {"pässwörd", false},  // 8 characters, 10 bytes: two would be lost on
                            // the wire
      {"0123456789", false},
      {"abcdefgh", true},
      {"", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    WriteReadySettings({{PASSWORD, "old"}});
    StartSetup();
    Retype("Package password", c.typed, false);
    EXPECT_EQ(std::string(Field("Package password")->Text()), c.typed);
    driver_->AnswerAlert("OK");
    ASSERT_EQ(PressButton("Save & Exit"), B_OK);
    if (c.fits) {
      ASSERT_TRUE(WaitForQuit());
      EXPECT_EQ(AlertTexts(), std::vector<std::string>{READY});
      EXPECT_EQ(std::string(ReadSettings().GetString(PASSWORD, "")), c.typed);
    } else {
      ASSERT_TRUE(driver_->RunUntilIdle());
      EXPECT_EQ(AlertTexts(), std::vector<std::string>{tooLong});
      EXPECT_TRUE(WindowOpen());
      EXPECT_EQ(std::string(ReadSettings().GetString(PASSWORD, "")), "old");
      EXPECT_EQ(std::string(Field("Package password")->Text()), c.typed);
    }
    Fresh();
  }
}

// A longer password in the settings file is shown whole, not cut to what fits.
TEST_F(SetupFieldsTest, ALongStoredPasswordShowsWhole) {
  WriteReadySettings({{PASSWORD, "0123456789AB"}});
  StartSetup();
  EXPECT_STREQ(Field("Package password")->Text(), "0123456789AB");
}

TEST_F(SetupFieldsTest, ALongStoredPasswordCountsAsUnchanged) {
  WriteReadySettings({{PASSWORD, "0123456789AB"}});
  const std::string before = ReadTextFile(SettingsPath());
  StartSetup();
  driver_->CloseWindow(window_);
  ASSERT_TRUE(WaitForQuit());
  EXPECT_TRUE(driver_->Alerts().empty()) << "nothing the user did needs saving";
  EXPECT_EQ(ReadTextFile(SettingsPath()), before);
}

TEST_F(SetupFieldsTest, PathsTypedWithATildeAreStoredExpanded) {
  TempDir home;
  HomeOverride homeOverride(home.Path());
  std::filesystem::create_directories(home.Path("Fido/areas"));
  WriteReadySettings();
  StartSetup();

  // Committed: the field shows the expanded path at once.
  Retype("Area directory", "~/Fido/areas");
  EXPECT_EQ(FieldText("Area directory"), home.Path("Fido/areas"));
  EXPECT_TRUE(app_->IsUnsaved());
  // Typed and saved straight away: expanded on the way into the settings.
  Retype("Inbound directory", "~/Fido/in", false);
  Retype("Outbound directory", "~", false);
  // Only a leading tilde is the home directory.
  Retype("Origin (system name)", "~/not a path", false);
  SaveAndQuit();

  BMessage saved = ReadSettings();
  EXPECT_EQ(std::string(saved.GetString(AREADIR, "")), home.Path("Fido/areas"));
  EXPECT_EQ(std::string(saved.GetString(INBOUND, "")), home.Path("Fido/in"));
  EXPECT_EQ(std::string(saved.GetString(OUTBOUND, "")), home.Path());
  EXPECT_EQ(std::string(saved.GetString(ORIGIN, "")), "~/not a path");
  EXPECT_TRUE(std::filesystem::exists(home.Path("Fido/areas")));
}

TEST_F(SetupFieldsTest, BrowseChoosesAFolderForItsField) {
  std::string chosen = programs_->Path("Mail from the panel");
  ASSERT_TRUE(std::filesystem::create_directory(chosen));
  std::string inbound = programs_->Path("In");
  ASSERT_TRUE(std::filesystem::create_directory(inbound));
  WriteReadySettings();
  StartSetup();

  // The panel opens on the folder the field names, offers folders only, and says which field.
  std::vector<BView*> browse;
  for (BView* view : ControlDriver::AllViews(window_)) {
    auto* button = dynamic_cast<BButton*>(view);
    if (button != nullptr && std::string(button->Label()) == "Browse…") browse.push_back(view);
  }
  ASSERT_EQ(browse.size(), 3u + ZoneOutboundsGroup::kRows);
  BRect bounds = browse[2]->Bounds();  // beside "Inbound directory"
  driver_->Click(browse[2], BPoint(bounds.Width() / 2, bounds.Height() / 2));
  ASSERT_TRUE(driver_->WaitFor([this] { return driver_->ShownFilePanel() != nullptr; }));
  BFilePanel* panel = driver_->ShownFilePanel();
  EXPECT_EQ(panel->Dialog()->fileMode(), QFileDialog::Directory);
  entry_ref start;
  panel->GetPanelDirectory(&start);
  EXPECT_EQ(start.Path(), inbound);
  EXPECT_NE(std::string(panel->Window()->Title()).find("Inbound directory"), std::string::npos);
  EXPECT_FALSE(app_->IsUnsaved());

  ASSERT_TRUE(driver_->ChooseFile(chosen));
  ASSERT_TRUE(driver_->WaitFor([&] { return FieldText("Inbound directory") == chosen; }));
  EXPECT_TRUE(app_->IsUnsaved()) << "a choice is a change";
  EXPECT_EQ(FieldText("Area directory"), programs_->Path("Areas")) << "only its own field";
  EXPECT_EQ(FieldText("Outbound directory"), programs_->Path("Out"));

  // A field naming a folder that is not there yet opens the panel on the nearest one above.
  Retype("Outbound directory", programs_->Path("not/there/yet"), false);
  bounds = browse[1]->Bounds();
  driver_->Click(browse[1], BPoint(bounds.Width() / 2, bounds.Height() / 2));
  ASSERT_TRUE(driver_->WaitFor([this] {
    BFilePanel* shown = driver_->ShownFilePanel();
    return shown != nullptr &&
           std::string(shown->Window()->Title()).find("Outbound") != std::string::npos;
  }));
  driver_->ShownFilePanel()->GetPanelDirectory(&start);
  EXPECT_EQ(start.Path(), programs_->Path());
  ASSERT_TRUE(driver_->CancelFilePanel());
  EXPECT_EQ(FieldText("Outbound directory"), programs_->Path("not/there/yet"));

  SaveAndQuit();
  EXPECT_EQ(std::string(ReadSettings().GetString(INBOUND, "")), chosen);
}

TEST_F(SetupFieldsTest, TheOutboundStyleIsAChoiceOfTwo) {
  WriteReadySettings();  // written before the choice existed: no key
  StartSetup();
  BMenuField* style = Choice("Outbound style");
  ASSERT_NE(style, nullptr);
  std::vector<std::string> labels;
  for (int32 i = 0; i < style->Menu()->CountItems(); ++i)
    labels.push_back(style->Menu()->ItemAt(i)->Label());
  EXPECT_EQ(labels, (std::vector<std::string>{"Flat", "Binkley"}));
  EXPECT_EQ(ChoiceText("Outbound style"), "Flat");

  ASSERT_EQ(ControlDriver::InvokeMenuItem(window_, {"Outbound style", "Binkley"}), B_OK);
  ASSERT_TRUE(driver_->WaitFor([this] { return app_->IsUnsaved(); }));
  EXPECT_EQ(ChoiceText("Outbound style"), "Binkley");
  SaveAndQuit();
  EXPECT_STREQ(ReadSettings().GetString(OUTBOUND_STYLE, ""), OUTBOUND_STYLE_BINKLEY);
}

TEST_F(SetupFieldsTest, TheCharSetMenuOffersTheInstalledSets) {
  StartSetup();
  BMenuField* sets = Choice("Default Char.Set");
  ASSERT_NE(sets, nullptr);
  std::vector<std::string> labels;
  for (int32 i = 0; i < sets->Menu()->CountItems(); ++i)
    labels.push_back(sets->Menu()->ItemAt(i)->Label());
  std::vector<std::string> expected = {""};  // no default
  for (const std::string& name : CharSet::InstalledNames()) expected.push_back(name);
  EXPECT_EQ(labels, expected);
  EXPECT_NE(std::find(labels.begin(), labels.end(), "CP866"), labels.end());
  EXPECT_NE(std::find(labels.begin(), labels.end(), "UTF-8"), labels.end());

  // A stored set whose table went away since is kept, not silently replaced.
  driver_.reset();
  delete app_;
  app_ = nullptr;
  WriteReadySettings({{DEFAULT_CHARSET, "IBMPC-OLD"}});
  StartSetup();
  EXPECT_EQ(ChoiceText("Default Char.Set"), "IBMPC-OLD");
  driver_->CloseWindow(window_);
  ASSERT_TRUE(WaitForQuit());
  EXPECT_TRUE(driver_->Alerts().empty());
}

// What the point types once reaches every area that has no value of its own: saved in the
// settings in text form, read back by the store, and an area's own values win.
TEST_F(SetupFieldsTest, TheAreaDefaultsAreSavedAndFillOnlyEmptyAreaValues) {
  WriteReadySettings();
  StartSetup();
  Retype("Your name", "Pia Point");
  Retype("Your Fido", " 2:500/17.3 ");
  Retype("Export to Fido", "2:500/17@fidonet");
  ASSERT_EQ(ControlDriver::InvokeMenuItem(window_, {"Default Char.Set", "CP866"}), B_OK);
  ASSERT_TRUE(driver_->WaitFor([this] { return ChoiceText("Default Char.Set") == "CP866"; }));
  SaveAndQuit();

  BMessage saved = ReadSettings();
  EXPECT_STREQ(saved.GetString(DEFAULT_YOURNAME, ""), "Pia Point");
  EXPECT_STREQ(saved.GetString(DEFAULT_YOURFIDO, ""), "2:500/17.3");
  EXPECT_STREQ(saved.GetString(DEFAULT_EXPORTTO, ""), "2:500/17.0");
  EXPECT_STREQ(saved.GetString(DEFAULT_CHARSET, ""), "CP866");

  const AreaDefaults defaults = ReadAreaDefaults(saved);
  EXPECT_EQ(std::string(defaults.yourAddr.ToText()), "2:500/17.3");
  EXPECT_EQ(std::string(defaults.exportAddr.ToText()), "2:500/17.0");
  EXPECT_EQ(defaults.yourName, "Pia Point");
  EXPECT_EQ(defaults.charSet, "CP866");

  // An area made by the first import has no settings: it takes every default.
  FidoArea fresh;
  ApplyAreaDefaults(defaults, &fresh);
  EXPECT_EQ(fresh.yourAddr, defaults.yourAddr);
  EXPECT_EQ(fresh.exportAddr, defaults.exportAddr);
  EXPECT_STREQ(fresh.yourName, "Pia Point");
  EXPECT_STREQ(fresh.charSet, "CP866");

  // An area with values of its own keeps each of them; only the empty ones are filled.
  FidoArea own;
  own.yourAddr = "2:5020/9999.1";
  std::snprintf(own.yourName, sizeof own.yourName, "%s", "Other Name");
  std::snprintf(own.charSet, sizeof own.charSet, "%s", "LATIN-1");
  ApplyAreaDefaults(defaults, &own);
  EXPECT_EQ(std::string(own.yourAddr.ToText()), "2:5020/9999.1");
  EXPECT_STREQ(own.yourName, "Other Name");
  EXPECT_STREQ(own.charSet, "LATIN-1");
  EXPECT_EQ(own.exportAddr, defaults.exportAddr) << "the one value it lacked";

  // Settings without defaults leave an area as it is.
  FidoArea untouched;
  ApplyAreaDefaults(ReadAreaDefaults(BMessage()), &untouched);
  EXPECT_TRUE(untouched.yourAddr.IsEmpty());
  EXPECT_TRUE(untouched.exportAddr.IsEmpty());
  EXPECT_STREQ(untouched.yourName, "");
  EXPECT_STREQ(untouched.charSet, "");
}

// The outbound directory is the mailer's home zone's, the zone of "Your Fido"; a network with
// an outbound of its own gets it per zone, and a row that says no zone and folder is refused.
TEST_F(SetupFieldsTest, TheOutboundsOfOtherNetworksAreKeptPerZoneBesideTheHomeZone) {
  WriteReadySettings({{ZONE_OUTBOUND, "21 " + programs_->Path("othernet")}});
  StartSetup();
  auto homeZone = [this] {
    auto* view = dynamic_cast<BStringView*>(window_->FindView("homeZone"));
    return view != nullptr ? std::string(view->Text()) : std::string("(none)");
  };
  EXPECT_EQ(homeZone().rfind("none yet", 0), 0u) << homeZone();
  EXPECT_EQ(FieldText("Zone 1"), "21");
  EXPECT_EQ(ControlDriver::FieldText(window_, "Outbound"), programs_->Path("othernet"));
  Retype("Your Fido", "2:500/17.3");
  EXPECT_EQ(homeZone(),
            "2 (of \"Your Fido\") in the outbound directory, others in \".ZZZ\" beside it");

  struct BadRow {
    const char* zone;
    std::string folder;
    const char* said;
  };
  const BadRow bad[] = {
      {"two", "/srv/ftn/two", "\"two\" in \"Zone 2\" is not a zone."},
      {"0", "/srv/ftn/zero", "\"0\" in \"Zone 2\" is not a zone."},
      {"99", "", "The outbound of zone 99 must be a folder's full path"},
      {"99", "relative/path", "The outbound of zone 99 must be a folder's full path"},
      {"21", "/srv/ftn/again", "Zone 21 is given two outbounds."},
  };
  auto* zone2 = dynamic_cast<BTextControl*>(window_->FindView("zone2"));
  auto* folder2 = dynamic_cast<BTextControl*>(window_->FindView("zoneOutbound2"));
  ASSERT_NE(zone2, nullptr);
  ASSERT_NE(folder2, nullptr);
  for (const BadRow& row : bad) {
    SCOPED_TRACE(std::string(row.zone) + " " + row.folder);
    ASSERT_EQ(ControlDriver::RetypeText(zone2, row.zone), B_OK);
    ASSERT_EQ(ControlDriver::RetypeText(folder2, row.folder.c_str()), B_OK);
    const size_t before = driver_->Alerts().size();
    driver_->AnswerAlert("OK");
    ASSERT_EQ(PressButton("Save & Exit"), B_OK);
    ASSERT_TRUE(driver_->WaitFor([&] { return driver_->Alerts().size() == before + 1; }));
    ASSERT_TRUE(driver_->RunUntilIdle());
    EXPECT_NE(driver_->Alerts().back().text.find(row.said), std::string::npos)
        << driver_->Alerts().back().text;
    EXPECT_TRUE(WindowOpen());
  }
  ExpectSetupAlerts();

  // A second network of its own, its folder typed with "~"; the empty third row is no zone.
  TempDir home;
  HomeOverride homeOverride(home.Path());
  ASSERT_EQ(ControlDriver::RetypeText(zone2, " 99 "), B_OK);
  ASSERT_EQ(ControlDriver::RetypeText(folder2, "~/ftn/ninetynine/"), B_OK);
  driver_->AnswerAlert("OK");
  ASSERT_EQ(PressButton("Save & Exit"), B_OK);
  ASSERT_TRUE(WaitForQuit());
  const BMessage saved = ReadSettings();
  EXPECT_EQ(ReadZoneOutbounds(saved),
            (std::vector<ZoneOutbound>{{21, programs_->Path("othernet")},
                                       {99, home.Path("ftn/ninetynine")}}));
  EXPECT_EQ(OutboundHomeZone(saved), 2);
}

TEST_F(SetupFieldsTest, AnAddressThatDoesNotParseIsRefusedWithAnAlert) {
  struct BadCase {
    const char* label;
    const char* typed;
  } cases[] = {
      {"Your Fido", "2:500"},
      {"Your Fido", "two:500/17"},
      {"Export to Fido", "2:500/17.3.4"},
      {"Export to Fido", "0:500/17"},
      {"Your Fido", "2:99999/1"},
      {"Export to Fido", "2:500/17 x"},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(std::string(c.label) + " = " + c.typed);
    WriteReadySettings();
    const std::string before = ReadTextFile(SettingsPath());
    StartSetup();
    Retype(c.label, c.typed);
    driver_->AnswerAlert("OK");
    ASSERT_EQ(PressButton("Save & Exit"), B_OK);
    ASSERT_TRUE(driver_->WaitFor([this] { return driver_->Alerts().size() == 1; }));
    ASSERT_TRUE(driver_->RunUntilIdle());
    const std::string alert = driver_->Alerts()[0].text;
    EXPECT_NE(alert.find(c.typed), std::string::npos) << alert;
    EXPECT_NE(alert.find(c.label), std::string::npos) << alert;
    EXPECT_NE(alert.find("is not a FidoNet address"), std::string::npos) << alert;
    ExpectSetupAlerts();
    EXPECT_FALSE(driver_->QuitCalled());
    EXPECT_TRUE(WindowOpen()) << "the user corrects it there";
    EXPECT_EQ(ReadTextFile(SettingsPath()), before) << "nothing is written";
    EXPECT_EQ(FieldText(c.label), c.typed);

    // Closing with "Save & exit" refuses the same way and keeps the window.
    driver_->AnswerAlert("Save & exit");
    driver_->AnswerAlert("OK");
    driver_->CloseWindow(window_);
    ASSERT_TRUE(driver_->WaitFor([this] { return driver_->Alerts().size() == 3; }));
    ASSERT_TRUE(driver_->RunUntilIdle());
    EXPECT_TRUE(WindowOpen());
    EXPECT_EQ(ReadTextFile(SettingsPath()), before);

    // Corrected, it saves.
    Retype(c.label, "2:500/17.3");
    driver_->AnswerAlert("OK");
    ASSERT_EQ(PressButton("Save & Exit"), B_OK);
    ASSERT_TRUE(WaitForQuit());
    EXPECT_EQ(AlertTexts().back(), READY);
    Fresh();
  }
}
