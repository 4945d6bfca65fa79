#include "store/Settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/Application.h"
#include "store/ZoneOutbounds.h"

namespace {

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/mobek-settings-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    path_ = dir_ + "/Mobek Settings";
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  static BMessage Sample() {
    BMessage settings;
    settings.AddString(ORIGIN, "Anna's point, Berlin");
    settings.AddString(AREADIR, "/home/anna/.local/share/Mobek/Areas");
    settings.AddString(INBOUND, "/home/anna/.local/share/Mobek/Inbound");
    settings.AddString(OUTBOUND, "/home/anna/.local/share/Mobek/Outbound");
    settings.AddString(PASSWORD, "s3cr3tpw");
    return settings;
  }

  std::string FileBytes() const {
    std::ifstream in(path_, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }
  void WriteBytes(const std::string& bytes) const {
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    out << bytes;
  }

  std::string dir_;
  std::string path_;
};

TEST_F(SettingsTest, RoundTripKeepsKeysAndWindowEntries) {
  BMessage settings = Sample();
  entry_ref ref(1, 2, "2:345\\678.9 000003E8", "/home/anna/.local/share/Mobek/Areas/NETMAIL");
  ASSERT_EQ(AddWindowEntry(&settings, MSGWIN_RECT, BRect(10, 20, 400, 300), MSGWIN_REF, ref), B_OK);
  ASSERT_EQ(settings.AddInt32(AREAWIN_POS, 7), B_OK);
  ASSERT_EQ(SaveSettings(dir_.c_str(), settings), B_OK);

  BMessage loaded;
  loaded.AddString("stale", "gone after loading");
  ASSERT_EQ(LoadSettings(dir_.c_str(), &loaded), B_OK);
  EXPECT_FALSE(loaded.HasData("stale", B_STRING_TYPE));
  for (const char* key : {ORIGIN, AREADIR, INBOUND, OUTBOUND, PASSWORD}) {
    EXPECT_STREQ(loaded.GetString(key, "missing"), settings.GetString(key, "other")) << key;
  }
  BRect frame;
  entry_ref found;
  ASSERT_TRUE(GetWindowEntry(loaded, MSGWIN_RECT, MSGWIN_REF, 0, &frame, &found));
  EXPECT_EQ(frame, BRect(10, 20, 400, 300));
  EXPECT_EQ(found.name, ref.name);
  EXPECT_EQ(loaded.GetInt32(AREAWIN_POS, -1), 7);
}

TEST_F(SettingsTest, FileIsOwnerOnlyEvenWhenItWasNot) {
  const mode_t oldMask = umask(0);
  WriteBytes("old");
  ASSERT_EQ(chmod(path_.c_str(), 0644), 0);
  ASSERT_EQ(SaveSettings(dir_.c_str(), Sample()), B_OK);
  umask(oldMask);
  struct stat st;
  ASSERT_EQ(stat(path_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The replacement leaves no temporary file behind.
  int entries = 0;
  for (const auto& item : std::filesystem::directory_iterator(dir_)) {
    (void)item;
    ++entries;
  }
  EXPECT_EQ(entries, 1);
}

TEST_F(SettingsTest, SaveReplacesWholeFile) {
  BMessage big = Sample();
  big.AddString("Padding", std::string(4000, 'p'));
  ASSERT_EQ(SaveSettings(dir_.c_str(), big), B_OK);
  BMessage small;
  small.AddString(ORIGIN, "short");
  ASSERT_EQ(SaveSettings(dir_.c_str(), small), B_OK);
  BMessage loaded;
  ASSERT_EQ(LoadSettings(dir_.c_str(), &loaded), B_OK);
  EXPECT_STREQ(loaded.GetString(ORIGIN, ""), "short");
  EXPECT_FALSE(loaded.HasData("Padding", B_STRING_TYPE));
  EXPECT_FALSE(loaded.HasData(PASSWORD, B_STRING_TYPE));
}

TEST_F(SettingsTest, MissingFileIsAnErrorAndEmptySettings) {
  BMessage loaded = Sample();
  EXPECT_EQ(LoadSettings(dir_.c_str(), &loaded), B_ENTRY_NOT_FOUND);
  EXPECT_TRUE(loaded.IsEmpty());
}

struct DamageCase {
  const char* label;
  // Turns good file bytes into damaged ones.
  std::string (*damage)(const std::string&);
};

class DamagedSettings : public SettingsTest, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(DamagedSettings, CountAsSettingsWithoutKeys) {
  ASSERT_EQ(SaveSettings(dir_.c_str(), Sample()), B_OK);
  WriteBytes(GetParam().damage(FileBytes()));
  BMessage loaded = Sample();
  EXPECT_NE(LoadSettings(dir_.c_str(), &loaded), B_OK);
  EXPECT_TRUE(loaded.IsEmpty());
  EXPECT_EQ(loaded.GetString(PASSWORD, nullptr), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DamagedSettings,
    ::testing::Values(DamageCase{"empty", [](const std::string&) { return std::string(); }},
                      DamageCase{"truncated_half",
                                 [](const std::string& s) { return s.substr(0, s.size() / 2); }},
                      DamageCase{"last_byte_missing",
                                 [](const std::string& s) { return s.substr(0, s.size() - 1); }},
                      DamageCase{"bit_flipped_middle",
                                 [](const std::string& s) {
                                   std::string d = s;
                                   d[d.size() / 2] = static_cast<char>(d[d.size() / 2] ^ 0x10);
                                   return d;
                                 }},
                      DamageCase{"bit_flipped_first",
                                 [](const std::string& s) {
                                   std::string d = s;
                                   d[0] = static_cast<char>(d[0] ^ 0x01);
                                   return d;
                                 }},
                      DamageCase{"garbage",
                                 [](const std::string&) { return std::string(300, '\xA5'); }}),
    [](const auto& info) { return std::string(info.param.label); });

// Whatever stands in the file's place, loading returns instead of waiting on it.
TEST_F(SettingsTest, PipeOrDirectoryInPlaceOfFileIsAnError) {
  ASSERT_EQ(mkfifo(path_.c_str(), 0600), 0);
  BMessage loaded = Sample();
  EXPECT_NE(LoadSettings(dir_.c_str(), &loaded), B_OK);
  EXPECT_TRUE(loaded.IsEmpty());
  ASSERT_EQ(unlink(path_.c_str()), 0);
  ASSERT_TRUE(std::filesystem::create_directory(path_));
  loaded = Sample();
  EXPECT_NE(LoadSettings(dir_.c_str(), &loaded), B_OK);
  EXPECT_TRUE(loaded.IsEmpty());
  // Saving cannot replace a directory; it says so and leaves no temporary file behind.
  EXPECT_NE(SaveSettings(dir_.c_str(), Sample()), B_OK);
  int entries = 0;
  for (const auto& item : std::filesystem::directory_iterator(dir_)) {
    (void)item;
    ++entries;
  }
  EXPECT_EQ(entries, 1);
}

TEST_F(SettingsTest, WindowEntriesByIndexAndRemoval) {
  BMessage settings = Sample();
  entry_ref first(1, 2, "one", "/a");
  entry_ref second(1, 2, "two", "/a");
  ASSERT_EQ(AddWindowEntry(&settings, MSGWIN_RECT, BRect(0, 0, 10, 10), MSGWIN_REF, first), B_OK);
  ASSERT_EQ(AddWindowEntry(&settings, MSGWIN_RECT, BRect(5, 5, 50, 50), MSGWIN_REF, second), B_OK);
  ASSERT_EQ(AddWindowEntry(&settings, AREAWIN_RECT, BRect(1, 1, 2, 2), AREAWIN_REF, first), B_OK);

  BRect frame;
  entry_ref ref;
  ASSERT_TRUE(GetWindowEntry(settings, MSGWIN_RECT, MSGWIN_REF, 1, &frame, &ref));
  EXPECT_EQ(frame, BRect(5, 5, 50, 50));
  EXPECT_EQ(ref.name, "two");
  EXPECT_FALSE(GetWindowEntry(settings, MSGWIN_RECT, MSGWIN_REF, 2, &frame, &ref));
  // A frame without its reference describes no window.
  settings.AddRect(MSGWIN_RECT, BRect(9, 9, 99, 99));
  EXPECT_FALSE(GetWindowEntry(settings, MSGWIN_RECT, MSGWIN_REF, 2, &frame, &ref));

  const char* const names[] = {MSGWIN_RECT, MSGWIN_REF, AREAWIN_RECT, AREAWIN_REF, AREAWIN_POS};
  RemoveWindowEntries(&settings, names, 5);
  EXPECT_FALSE(GetWindowEntry(settings, MSGWIN_RECT, MSGWIN_REF, 0, &frame, &ref));
  EXPECT_FALSE(GetWindowEntry(settings, AREAWIN_RECT, AREAWIN_REF, 0, &frame, &ref));
  EXPECT_STREQ(settings.GetString(ORIGIN, ""), "Anna's point, Berlin");
  EXPECT_STREQ(settings.GetString(PASSWORD, ""), "s3cr3tpw");
}

TEST_F(SettingsTest, PrintMasksPassword) {
  BMessage settings = Sample();
  settings.AddString(SESSION_PASSWORD, "binkpSess1on");
  settings.AddString(AREAFIX_PASSWORD, "robotpw9");
  testing::internal::CaptureStdout();
  PrintSettings(settings);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.find("s3cr3tpw"), std::string::npos);
  EXPECT_EQ(out.find("binkpSess1on"), std::string::npos);
  EXPECT_EQ(out.find("robotpw9"), std::string::npos);
  EXPECT_NE(out.find("AreaFixPassword"), std::string::npos);
  EXPECT_NE(out.find("Anna's point, Berlin"), std::string::npos);
  EXPECT_NE(out.find("Password"), std::string::npos);
  EXPECT_NE(out.find("SessionPassword"), std::string::npos);
  // The settings themselves keep the passwords.
  EXPECT_STREQ(settings.GetString(PASSWORD, ""), "s3cr3tpw");
  EXPECT_STREQ(settings.GetString(SESSION_PASSWORD, ""), "binkpSess1on");
}

TEST_F(SettingsTest, ProgramDirectoryComesFromTheApplicationsLaunchInformation) {
  const std::string program = dir_ + "/Mobek";
  {
    std::ofstream file(program);
    file << "program";
  }
  BApplication::SetProgramPathForTesting(program.c_str());
  std::string directory;
  {
    BApplication app("application/x-vnd.mobek-settings-test");
    EXPECT_EQ(GetProgramDirectory(&directory), B_OK);
  }
  BApplication::SetProgramPathForTesting("");
  EXPECT_EQ(directory, dir_);
}

TEST_F(SettingsTest, ProgramDirectoryIsThatOfTheRunningFile) {
  std::string directory;
  ASSERT_EQ(GetProgramDirectory(&directory), B_OK);
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe");
  EXPECT_EQ(directory, exe.parent_path().string());
}

// The zones' own outbounds go through the settings file as they were given; the home zone is
// the default address's.
TEST_F(SettingsTest, ZoneOutboundsAndTheHomeZoneComeBackFromTheFile) {
  BMessage settings;
  EXPECT_EQ(OutboundHomeZone(settings), 0);
  settings.AddString(DEFAULT_YOURFIDO, "2:500/17.3");
  const std::vector<ZoneOutbound> outbounds = {{21, "/home/pia/ftn/othernet"},
                                               {99, "/srv/ftn/ninety nine"}};
  WriteZoneOutbounds(outbounds, &settings);
  ASSERT_EQ(SaveSettings(dir_.c_str(), settings), B_OK);
  BMessage loaded;
  ASSERT_EQ(LoadSettings(dir_.c_str(), &loaded), B_OK);
  EXPECT_EQ(ReadZoneOutbounds(loaded), outbounds);
  EXPECT_EQ(OutboundHomeZone(loaded), 2);
  WriteZoneOutbounds({}, &loaded);
  EXPECT_FALSE(loaded.HasData(ZONE_OUTBOUND, B_STRING_TYPE));
  int16 zone = 0;
  for (const char* bad : {"", "0", "32768", "2a", "-1", " 2"})
    EXPECT_FALSE(ParseZoneNumber(bad, &zone)) << bad;
  EXPECT_TRUE(ParseZoneNumber("32767", &zone));
  EXPECT_EQ(zone, 32767);
}

}  // namespace
