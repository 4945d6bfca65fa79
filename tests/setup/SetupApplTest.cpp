// The setup application: loading the settings, and what a save leaves behind (settings file,
// export index, message type and desktop entries) together with the alerts the user sees.

#include <sys/stat.h>

#include <cstdio>

#include <filesystem>
#include <fstream>

#include "SetupFixture.h"
#include "storage/Directory.h"
#include "storage/Index.h"
#include "storage/Node.h"
#include "storage/Query.h"
#include "storage/Volume.h"
#include "store/AttrNames.h"

namespace {

const char* const NO_INDEX = "Unable to create the index\nYou won't be able to export messages.";
const char* const NO_AREA_DIR = "Area directory doesn't exist, please check.";
const char* const CANNOT_SAVE = "Unable to save settings to file.";

bool HasExportIndex(const std::string& dir) {
  BVolume volume;
  if (volume.SetToDirectoryPath(dir.c_str()) != B_OK) return false;
  uint32 type = 0;
  return fs_stat_index(volume, FLAGEXPORT, &type) == B_OK && type == B_STRING_TYPE;
}

// A message file of area FIDO waiting for export, as the reader leaves it.
std::string AddExportedMessage(const std::string& areas) {
  std::filesystem::create_directories(areas + "/FIDO");
  std::string file = areas + "/FIDO/1";
  std::ofstream(file) << "Hello\n";
  BNode node(file.c_str());
  EXPECT_EQ(node.WriteAttr(FLAGEXPORT, B_STRING_TYPE, 0, "A", 2), 2);
  return file;
}

std::vector<std::string> QueryExports(const std::string& areas) {
  std::vector<std::string> found;
  BVolume volume;
  if (volume.SetToDirectoryPath(areas.c_str()) != B_OK) return found;
  BQuery query;
  query.SetVolume(&volume);
  query.SetPredicate("Fido:Export = 'A'");
  if (query.Fetch() != B_OK) return found;
  entry_ref ref;
  while (query.GetNextRef(&ref) == B_OK) found.push_back(ref.Path());
  return found;
}

// The file type as the file browser reads it after a save.
void ExpectMessageTypeRegistered() {
  BMimeType type(FIDO_MSG_TYPE);
  ASSERT_TRUE(type.IsInstalled());
  char text[B_MIME_TYPE_LENGTH] = "";
  ASSERT_EQ(type.GetPreferredApp(text), B_OK);
  EXPECT_STREQ(text, "application/x-Varnok-Mobek");
  ASSERT_EQ(type.GetShortDescription(text), B_OK);
  EXPECT_STREQ(text, "Fido message");
  BMessage info;
  ASSERT_EQ(type.GetAttrInfo(&info), B_OK);
  const char* columns[][2] = {
      {"To", "Fido:To"}, {"From", "Fido:From"}, {"Subject", "Fido:Subject"}};
  for (int32 i = 0; i < 3; ++i) {
    const char* value = nullptr;
    ASSERT_EQ(info.FindString("attr:public_name", i, &value), B_OK);
    EXPECT_STREQ(value, columns[i][0]);
    ASSERT_EQ(info.FindString("attr:name", i, &value), B_OK);
    EXPECT_STREQ(value, columns[i][1]);
    int32 number = -1;
    ASSERT_EQ(info.FindInt32("attr:type", i, &number), B_OK);
    EXPECT_EQ(static_cast<uint32>(number), static_cast<uint32>(B_STRING_TYPE));
    ASSERT_EQ(info.FindInt32("attr:width", i, &number), B_OK);
    EXPECT_EQ(number, 150);
    ASSERT_EQ(info.FindInt32("attr:alignment", i, &number), B_OK);
    EXPECT_EQ(number, 0);
    bool flag = false;
    ASSERT_EQ(info.FindBool("attr:editable", i, &flag), B_OK);
    EXPECT_TRUE(flag);
    ASSERT_EQ(info.FindBool("attr:viewable", i, &flag), B_OK);
    EXPECT_TRUE(flag);
    ASSERT_EQ(info.FindBool("attr:extra", i, &flag), B_OK);
    EXPECT_FALSE(flag);
  }
  const char* extra = nullptr;
  EXPECT_NE(info.FindString("attr:name", 3, &extra), B_OK) << "only three attributes";
}

// The first line of what the desktop (GLib, reading the given data and config folders) says
// about a type: which application opens it. Empty without the gio tool.
std::string DesktopDefaultFor(const std::string& data, const char* type) {
  std::string command = "command -v gio >/dev/null && env XDG_DATA_HOME='" + data +
                        "' XDG_CONFIG_HOME='" + data +
                        "/config' XDG_DATA_DIRS=/usr/share gio mime " + type + " 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return "";
  char line[512] = "";
  if (fgets(line, sizeof line, pipe) == nullptr) line[0] = '\0';
  pclose(pipe);
  return line;
}

}  // namespace

TEST_F(SetupTest, WithoutSettingsFileOffersTheDefaultsAndCountsThemUnsaved) {
  StartSetup();
  EXPECT_EQ(FieldText("Area directory"), programs_->Path("Areas"));
  EXPECT_EQ(FieldText("Inbound directory"), programs_->Path("Inbound"));
  EXPECT_EQ(FieldText("Outbound directory"), programs_->Path("Outbound"));
  EXPECT_EQ(FieldText("Origin (system name)"), "No Origin specified");
  EXPECT_EQ(FieldText("Package password"), "");
  EXPECT_EQ(ChoiceText("Outbound style"), "Binkley") << "what binkd reads";
  EXPECT_EQ(ChoiceText("Default Char.Set"), "");
  for (const char* label : {"Your name", "Your Fido", "Export to Fido"}) {
    EXPECT_EQ(FieldText(label), "") << label;
  }
  EXPECT_TRUE(app_->IsUnsaved());

  driver_->AnswerAlert("Exit");
  driver_->CloseWindow(window_);
  ASSERT_TRUE(WaitForQuit());
  ASSERT_EQ(driver_->Alerts().size(), 1u);
  const TestDriver::AlertRecord& question = driver_->Alerts()[0];
  EXPECT_EQ(question.text, QUESTION);
  EXPECT_EQ(question.buttons, (std::vector<std::string>{"Save & exit", "Exit", "Cancel"}));
  ExpectSetupAlerts();
  EXPECT_FALSE(std::filesystem::exists(SettingsPath())) << "\"Exit\" writes nothing";
}

// Only a missing file brings the defaults: a file without the keys (the reader writes one when
// it quits before the setup tool ever ran) or a damaged one gives empty fields.
TEST_F(SetupTest, FileWithoutConfigurationKeysGivesEmptyFields) {
  enum class Kind { WindowEntriesOnly, Damaged };
  for (Kind kind : {Kind::WindowEntriesOnly, Kind::Damaged}) {
    SCOPED_TRACE(kind == Kind::Damaged ? "damaged file" : "window entries only");
    if (kind == Kind::WindowEntriesOnly) {
      BMessage readerOnly;
      entry_ref ref(1, 2, "1234", "/somewhere/FIDO");
      ASSERT_EQ(AddWindowEntry(&readerOnly, MSGWIN_RECT, BRect(10, 10, 300, 200), MSGWIN_REF, ref),
                B_OK);
      WriteSettings(readerOnly);
    } else {
      std::ofstream(SettingsPath(), std::ios::binary) << "not a flattened message at all";
    }
    std::string before = ReadTextFile(SettingsPath());

    StartSetup();
    for (const char* label : FIELD_LABELS) {
      EXPECT_EQ(FieldText(label), "") << label;
    }
    // A file from before the outbound style was a choice was written for flat outbounds.
    EXPECT_EQ(ChoiceText("Outbound style"), "Flat");
    EXPECT_FALSE(app_->IsUnsaved());
    driver_->CloseWindow(window_);
    ASSERT_TRUE(WaitForQuit());
    EXPECT_TRUE(driver_->Alerts().empty()) << "nothing changed, nothing asked";
    EXPECT_EQ(ReadTextFile(SettingsPath()), before);
    Fresh();
  }
}

TEST_F(SetupTest, TypedValuesAreAddedToAFileThatLacksTheKeys) {
  BMessage readerOnly;
  entry_ref ref(1, 2, "1234", "/somewhere/FIDO");
  ASSERT_EQ(AddWindowEntry(&readerOnly, MSGWIN_RECT, BRect(10, 10, 300, 200), MSGWIN_REF, ref),
            B_OK);
  WriteSettings(readerOnly);
  ASSERT_TRUE(std::filesystem::create_directory(programs_->Path("Mail")));

  StartSetup();
  const struct {
    const char* label;
    const char* key;
    std::string value;
  } typed[] = {
      {"Area directory", AREADIR, programs_->Path("Mail")},
      {"Inbound directory", INBOUND, programs_->Path("In")},
      {"Outbound directory", OUTBOUND, programs_->Path("Out")},
      {"Origin (system name)", ORIGIN, "Typed Origin"},
  };
  for (const auto& field : typed) Retype(field.label, field.value);
  driver_->AnswerAlert("OK");
  ASSERT_EQ(PressButton("Save & Exit"), B_OK);
  ASSERT_TRUE(WaitForQuit());
  EXPECT_EQ(AlertTexts(), std::vector<std::string>{READY});

  BMessage saved = ReadSettings();
  for (const auto& field : typed)
    EXPECT_EQ(saved.GetString(field.key, ""), field.value) << field.key;
  EXPECT_TRUE(saved.HasData(PASSWORD, B_STRING_TYPE));
  EXPECT_TRUE(GetWindowEntry(saved, MSGWIN_RECT, MSGWIN_REF, 0, nullptr, nullptr));
  EXPECT_TRUE(HasExportIndex(programs_->Path("Mail")));
}

struct SaveCase {
  const char* name;
  enum {
    Existing,
    ExistingIndexed,
    Missing,
    MissingParent,
    PlainFile,
    Relative,
    Unindexable
  } mailDir;
  bool settingsFile;  // false: start from the defaults
  std::vector<std::string> alerts;
  bool index;
};

TEST_F(SetupTest, SaveWritesTheFileAndReportsTheMailDirectoryInOrder) {
  const SaveCase cases[] = {
      {"existing", SaveCase::Existing, false, {READY}, true},
      {"existing, index there", SaveCase::ExistingIndexed, true, {READY}, true},
      {"missing, parent there", SaveCase::Missing, false, {NO_INDEX, READY}, false},
      {"parent missing", SaveCase::MissingParent, true, {NO_AREA_DIR, READY}, false},
      {"a plain file", SaveCase::PlainFile, true, {NO_INDEX, READY}, false},
      {"a relative path", SaveCase::Relative, true, {NO_AREA_DIR, READY}, false},
      {"index cannot be made", SaveCase::Unindexable, true, {NO_INDEX, READY}, false},
  };
  for (const SaveCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string areas = c.mailDir == SaveCase::MissingParent ? programs_->Path("gone/Areas")
                        : c.mailDir == SaveCase::Relative    ? std::string("Areas")
                                                             : programs_->Path("Areas");
    std::string exported;
    if (c.mailDir == SaveCase::Existing || c.mailDir == SaveCase::ExistingIndexed) {
      exported = AddExportedMessage(areas);
    }
    if (c.mailDir == SaveCase::ExistingIndexed) {
      BVolume volume;
      ASSERT_EQ(volume.SetToDirectoryPath(areas.c_str()), B_OK);
      ASSERT_EQ(fs_create_index(volume, FLAGEXPORT, B_STRING_TYPE, 0), B_OK);
    }
    if (c.mailDir == SaveCase::PlainFile) std::ofstream(areas) << "not a folder";
    if (c.mailDir == SaveCase::Unindexable) {
      // A folder where the index's database file would go: the index cannot be created.
      ASSERT_TRUE(std::filesystem::create_directories(areas + "/.mobek-index"));
    }
    // The relative name would find a mail directory from where the test runs.
    std::filesystem::path workingDir = std::filesystem::current_path();
    if (c.mailDir == SaveCase::Relative) {
      std::filesystem::current_path(programs_->Path());
      ASSERT_TRUE(std::filesystem::create_directory(areas));
    }
    if (c.settingsFile) WriteSettings(SavedSettings(areas));
    // The reader lies beside the setup tool; a desktop ignores an entry whose program is not
    // there.
    std::ofstream(programs_->Path("Mobek")) << "#!/bin/sh\n";
    ASSERT_EQ(chmod(programs_->Path("Mobek").c_str(), 0755), 0);

    StartSetup();
    Retype("Origin (system name)", "Test Point, Somewhere");
    EXPECT_TRUE(app_->IsUnsaved());
    for (size_t i = 0; i < c.alerts.size(); ++i) driver_->AnswerAlert("OK");
    ASSERT_EQ(PressButton("Save & Exit"), B_OK);
    ASSERT_TRUE(WaitForQuit()) << "a successful save ends the program";
    EXPECT_EQ(AlertTexts(), c.alerts);
    ExpectSetupAlerts();
    EXPECT_FALSE(app_->IsUnsaved());

    BMessage saved = ReadSettings();
    EXPECT_STREQ(saved.GetString(ORIGIN, ""), "Test Point, Somewhere");
    EXPECT_EQ(saved.GetString(AREADIR, ""), areas);
    EXPECT_TRUE(saved.HasData(INBOUND, B_STRING_TYPE));
    EXPECT_TRUE(saved.HasData(OUTBOUND, B_STRING_TYPE));
    EXPECT_TRUE(saved.HasData(PASSWORD, B_STRING_TYPE));
    struct stat st;
    ASSERT_EQ(stat(SettingsPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "the file holds the packet password";

    if (c.mailDir == SaveCase::Existing || c.mailDir == SaveCase::ExistingIndexed ||
        c.mailDir == SaveCase::Missing) {
      EXPECT_EQ(HasExportIndex(areas), c.index);
    }
    if (!exported.empty()) {
      EXPECT_EQ(QueryExports(areas), std::vector<std::string>{exported})
          << "the exporter's query finds the message flagged before the index existed";
    }
    if (c.mailDir == SaveCase::Missing || c.mailDir == SaveCase::MissingParent) {
      EXPECT_FALSE(std::filesystem::exists(areas)) << "no configured directory is created";
    }
    if (c.mailDir == SaveCase::Relative) {
      EXPECT_FALSE(HasExportIndex(programs_->Path("Areas")));
      std::filesystem::current_path(workingDir);
    }
    ExpectMessageTypeRegistered();
    std::string entry = ReadTextFile(data_->Path("applications/x-varnok-mobek.desktop"));
    EXPECT_NE(entry.find("\nExec=" + programs_->Path("Mobek") + " %F\n"), std::string::npos)
        << entry;
    EXPECT_NE(entry.find("\nMimeType=text/Fido-msg;\n"), std::string::npos) << entry;
    if (c.mailDir == SaveCase::Existing) {
      std::string opener = DesktopDefaultFor(data_->Path(), FIDO_MSG_TYPE);
      if (!opener.empty()) {
        EXPECT_NE(opener.find(": x-varnok-mobek.desktop"), std::string::npos)
            << "the desktop opens message files with the reader: " << opener;
      }
    }
    Fresh();
  }
}

TEST_F(SetupTest, SavingAgainInALaterRunFindsTheIndexAndKeepsTheOtherValues) {
  std::string areas = programs_->Path("Areas");
  ASSERT_TRUE(std::filesystem::create_directory(areas));
  StartSetup();
  driver_->AnswerAlert("OK");
  ASSERT_EQ(PressButton("Save & Exit"), B_OK);
  ASSERT_TRUE(WaitForQuit());
  ASSERT_EQ(AlertTexts(), std::vector<std::string>{READY});
  ASSERT_TRUE(HasExportIndex(areas));
  Restart();
  EXPECT_FALSE(app_->IsUnsaved()) << "a saved file counts as saved";
  EXPECT_EQ(FieldText("Area directory"), areas);
  EXPECT_EQ(FieldText("Origin (system name)"), "No Origin specified");
  Retype("Origin (system name)", "Second Run");
  driver_->AnswerAlert("OK");
  ASSERT_EQ(PressButton("Save & Exit"), B_OK);
  ASSERT_TRUE(WaitForQuit());
  EXPECT_EQ(AlertTexts(), std::vector<std::string>{READY}) << "no index message the second time";
  EXPECT_TRUE(HasExportIndex(areas));
  BMessage saved = ReadSettings();
  EXPECT_STREQ(saved.GetString(ORIGIN, ""), "Second Run");
  EXPECT_EQ(saved.GetString(INBOUND, ""), programs_->Path("Inbound"));
}

TEST_F(SetupTest, TheReadersWindowEntriesSurviveASave) {
  std::string areas = programs_->Path("Areas");
  ASSERT_TRUE(std::filesystem::create_directory(areas));
  BMessage settings = SavedSettings(areas);
  entry_ref messages[] = {entry_ref(1, 20, "0001", "/m/FIDO"), entry_ref(1, 21, "0002", "/m/NET")};
  BRect frames[] = {BRect(10, 20, 300, 400), BRect(50, 60, 500, 600)};
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(AddWindowEntry(&settings, MSGWIN_RECT, frames[i], MSGWIN_REF, messages[i]), B_OK);
  }
  entry_ref area(1, 30, "FIDO", "/m");
  ASSERT_EQ(AddWindowEntry(&settings, AREAWIN_RECT, BRect(5, 5, 605, 405), AREAWIN_REF, area),
            B_OK);
  ASSERT_EQ(settings.AddInt32(AREAWIN_POS, 7), B_OK);
  WriteSettings(settings);

  StartSetup();
  Retype("Origin (system name)", "New Origin");
  driver_->AnswerAlert("OK");
  ASSERT_EQ(PressButton("Save & Exit"), B_OK);
  ASSERT_TRUE(WaitForQuit());

  BMessage saved = ReadSettings();
  EXPECT_STREQ(saved.GetString(ORIGIN, ""), "New Origin");
  for (int i = 0; i < 2; ++i) {
    BRect frame;
    entry_ref ref;
    ASSERT_TRUE(GetWindowEntry(saved, MSGWIN_RECT, MSGWIN_REF, i, &frame, &ref)) << i;
    EXPECT_EQ(frame, frames[i]);
    EXPECT_EQ(ref, messages[i]);
    EXPECT_EQ(ref.directoryPath, messages[i].directoryPath);
  }
  EXPECT_FALSE(GetWindowEntry(saved, MSGWIN_RECT, MSGWIN_REF, 2, nullptr, nullptr));
  BRect frame;
  entry_ref ref;
  ASSERT_TRUE(GetWindowEntry(saved, AREAWIN_RECT, AREAWIN_REF, 0, &frame, &ref));
  EXPECT_EQ(frame, BRect(5, 5, 605, 405));
  EXPECT_EQ(ref, area);
  int32 pos = -1;
  EXPECT_EQ(saved.FindInt32(AREAWIN_POS, &pos), B_OK);
  EXPECT_EQ(pos, 7);
}

// A save that cannot write the file does nothing else, keeps the window open and the settings
// unsaved, and can be repeated once the cause is gone. Asked to "Save & exit" on closing, a
// failed save keeps the window open too, so the edits are not lost.
TEST_F(SetupTest, UnwritableSettingsFileKeepsTheWindowOpenUntilASaveSucceeds) {
  std::string areas = programs_->Path("Areas");
  ASSERT_TRUE(std::filesystem::create_directory(areas));
  WriteSettings(SavedSettings(areas));
  StartSetup();
  Retype("Origin (system name)", "Kept Origin");
  // A folder in the file's place cannot be replaced by a file, whoever runs the test.
  ASSERT_TRUE(std::filesystem::remove(SettingsPath()));
  ASSERT_TRUE(std::filesystem::create_directory(SettingsPath()));

  driver_->AnswerAlert("OK");
  ASSERT_EQ(PressButton("Save & Exit"), B_OK);
  ASSERT_TRUE(driver_->RunUntilIdle());
  EXPECT_EQ(AlertTexts(), std::vector<std::string>{CANNOT_SAVE});
  EXPECT_FALSE(driver_->QuitCalled());
  EXPECT_TRUE(WindowOpen());
  EXPECT_TRUE(app_->IsUnsaved());
  EXPECT_FALSE(HasExportIndex(areas)) << "nothing but the file is tried";

  driver_->AnswerAlert("Save & exit");
  driver_->AnswerAlert("OK");
  driver_->CloseWindow(window_);
  ASSERT_TRUE(driver_->RunUntilIdle());
  EXPECT_EQ(AlertTexts(), (std::vector<std::string>{CANNOT_SAVE, QUESTION, CANNOT_SAVE}));
  EXPECT_FALSE(driver_->QuitCalled());
  ASSERT_TRUE(WindowOpen());
  EXPECT_EQ(FieldText("Origin (system name)"), "Kept Origin");

  ASSERT_TRUE(std::filesystem::remove(SettingsPath()));
  driver_->AnswerAlert("OK");
  ASSERT_EQ(PressButton("Save & Exit"), B_OK);
  ASSERT_TRUE(WaitForQuit());
  EXPECT_EQ(AlertTexts().back(), READY);
  ExpectSetupAlerts();
  EXPECT_STREQ(ReadSettings().GetString(ORIGIN, ""), "Kept Origin");
  EXPECT_TRUE(HasExportIndex(areas));
}
