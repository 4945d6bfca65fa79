// The install as a new point meets it: into a fresh home (under DESTDIR, so nothing real is
// touched) it brings both programs, their icons, the character sets and the default mail,
// inbound and outbound folders, so that the first save of the defaults is ready at once; a
// second install leaves the settings and the mail alone.

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "SetupFixture.h"
#include "packets/CharSet.h"

namespace {

const std::string PREFIX = "/home/newpoint/.local/share/Mobek";

// Runs `cmake --install` of this build into `root` + PREFIX; its exit status.
int Install(const std::string& root, const std::string& log) {
  const std::string command = "DESTDIR='" + root + "' '" + MOBEK_CMAKE + "' --install '" +
                              MOBEK_BINARY_DIR + "' --prefix '" + PREFIX + "' > '" + log + "' 2>&1";
  return std::system(command.c_str());
}

bool IsDirectory(const std::string& path) {
  return std::filesystem::is_directory(std::filesystem::symlink_status(path));
}

}  // namespace

TEST_F(SetupTest, AFreshInstallIsReadyAtTheFirstSave) {
  TempDir root;
  const std::string folder = root.Path() + PREFIX;
  ASSERT_EQ(Install(root.Path(), root.Path("install.log")), 0)
      << ReadTextFile(root.Path("install.log"));

  for (const char* program : {"SetupMobek", "Mobek", "mobek-attr"}) {
    EXPECT_TRUE(std::filesystem::exists(folder + "/" + program)) << program;
  }
  for (const char* dir : {"Areas", "Inbound", "Outbound"}) {
    EXPECT_TRUE(IsDirectory(folder + "/" + dir)) << dir;
  }
  EXPECT_TRUE(std::filesystem::exists(folder + "/CharSets/LATIN-1"));
  EXPECT_TRUE(std::filesystem::exists(folder + "/CharSets/" + CharEquivalents::kFileName));
  for (const char* icon : {"Icons/48/x-varnok-mobek.png", "Icons/16/x-varnok-setupmobek.png"}) {
    EXPECT_TRUE(std::filesystem::exists(folder + "/" + icon)) << icon;
  }
  EXPECT_FALSE(std::filesystem::exists(folder + "/" + SETTINGS_FILE_NAME));
  const std::string entry =
      ReadTextFile(root.Path() + MOBEK_DATA_DIR + "/applications/x-varnok-setupmobek.desktop");
  EXPECT_NE(entry.find("\nStartupWMClass=x-Varnok-SetupMobek\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find("\nExec=" + PREFIX + "/SetupMobek\n"), std::string::npos) << entry;

  // The installed setup tool, started for the first time, saves its defaults with Return.
  BApplication::SetProgramPathForTesting((folder + "/SetupMobek").c_str());
  StartSetup();
  EXPECT_EQ(FieldText("Area directory"), folder + "/Areas");
  EXPECT_EQ(ChoiceText("Outbound style"), "Binkley");
  EXPECT_NE(Choice("Default Char.Set")->Menu()->FindItem("CP866"), nullptr)
      << "the installed sets are offered";
  EXPECT_EQ(Choice("Default Char.Set")->Menu()->FindItem(CharEquivalents::kFileName), nullptr)
      << "the equivalents beside them are no set";
  BTextControl* origin = Field("Origin (system name)");
  ASSERT_NE(origin, nullptr);
  ASSERT_EQ(ControlDriver::TypeText(origin, "", false), B_OK);
  driver_->AnswerAlert("OK");
  ASSERT_EQ(ControlDriver::PressKey(window_, Qt::Key_Return, 0, "\r"), B_OK);
  ASSERT_TRUE(WaitForQuit());
  EXPECT_EQ(AlertTexts(), std::vector<std::string>{READY}) << "no index or folder trouble";
  ASSERT_TRUE(std::filesystem::exists(folder + "/" + SETTINGS_FILE_NAME));

  // Mail arrives and is read; then the program is installed again over it.
  std::filesystem::create_directory(folder + "/Areas/FIDOTEST");
  std::ofstream(folder + "/Areas/FIDOTEST/1234") << "a message";
  std::ofstream(folder + "/Inbound/0001.pkt") << "a packet";
  const std::string settings = ReadTextFile(folder + "/" + SETTINGS_FILE_NAME);
  ASSERT_EQ(Install(root.Path(), root.Path("install2.log")), 0)
      << ReadTextFile(root.Path("install2.log"));
  EXPECT_EQ(ReadTextFile(folder + "/Areas/FIDOTEST/1234"), "a message");
  EXPECT_EQ(ReadTextFile(folder + "/Inbound/0001.pkt"), "a packet");
  EXPECT_EQ(ReadTextFile(folder + "/" + SETTINGS_FILE_NAME), settings);
  EXPECT_EQ(ReadTextFile(root.Path("install2.log")).find("Creating:"), std::string::npos)
      << "folders that are there are not made again";
}

// A user whose mail folder is a link to elsewhere keeps the link.
TEST(InstallFoldersTest, AFolderThatIsALinkStaysALink) {
  TempDir root;
  const std::string folder = root.Path() + PREFIX;
  std::filesystem::create_directories(folder);
  std::filesystem::create_directory(root.Path("elsewhere"));
  std::filesystem::create_directory_symlink(root.Path("elsewhere"), folder + "/Areas");
  ASSERT_EQ(Install(root.Path(), root.Path("install.log")), 0)
      << ReadTextFile(root.Path("install.log"));
  EXPECT_TRUE(std::filesystem::is_symlink(folder + "/Areas"));
  EXPECT_TRUE(IsDirectory(folder + "/Inbound"));
}
