// How a desktop knows the programs' windows: the window class and desktop file name the kit
// gives Qt must be what the desktop entries say, and the window icon comes from the program
// folder (where the install puts it) or the theme in the data directory.

#include <QGuiApplication>
#include <QIcon>
#include <QWidget>
#include <filesystem>

#include "DesktopTemplates.h"
#include "SetupFixture.h"
#include "interface/AppIdentity.h"
#include "setup/DesktopFiles.h"

namespace {

// The value of `key` in a desktop entry, or "<missing>".
std::string EntryValue(const std::string& entry, const std::string& key) {
  const std::string::size_type at = entry.find("\n" + key + "=");
  if (at == std::string::npos) return "<missing>";
  const std::string::size_type start = at + key.size() + 2;
  return entry.substr(start, entry.find('\n', start) - start);
}

void CopyIcons(const std::string& iconRoot, const char* id, const std::string& folder, bool theme) {
  for (const char* size : {"16", "32", "48", "128"}) {
    const std::string to = theme ? folder + "/icons/hicolor/" + size + "x" + size + "/apps"
                                 : folder + "/Icons/" + size;
    std::filesystem::create_directories(to);
    std::filesystem::copy_file(iconRoot + "/" + size + "/" + id + ".png", to + "/" + id + ".png");
  }
}

}  // namespace

TEST(WindowIdentityTest, DesktopEntriesNameTheWindowClassAndIconTheKitSets) {
  const struct {
    const char* signature;
    const char* entry;
    const char* id;
    const char* windowClass;
  } programs[] = {
      {READER_SIGNATURE, READER_DESKTOP_TEMPLATE, READER_DESKTOP_ID, "x-Varnok-Mobek"},
      {SETUP_SIGNATURE, SETUP_DESKTOP_TEMPLATE, SETUP_DESKTOP_ID, "x-Varnok-SetupMobek"},
  };
  for (const auto& program : programs) {
    SCOPED_TRACE(program.signature);
    EXPECT_EQ(WindowClassForSignature(program.signature), program.windowClass);
    EXPECT_EQ(EntryValue(program.entry, "StartupWMClass"),
              WindowClassForSignature(program.signature));
    EXPECT_EQ(EntryValue(program.entry, "Icon"), DesktopIdForSignature(program.signature));
    EXPECT_EQ(DesktopIdForSignature(program.signature) + ".desktop", program.id);
  }
}

TEST_F(SetupTest, TheSetupWindowCarriesTheProgramsClassAndIcon) {
  CopyIcons(MOBEK_ICON_DIR, "x-varnok-setupmobek", programs_->Path(), false);
  StartSetup();
  EXPECT_EQ(QCoreApplication::applicationName().toStdString(), "x-Varnok-SetupMobek");
  EXPECT_EQ(QGuiApplication::desktopFileName().toStdString(), "x-varnok-setupmobek");
  const std::vector<std::string> files = ApplicationIconFiles(SETUP_SIGNATURE);
  ASSERT_EQ(files.size(), 4u);
  EXPECT_EQ(files[0], programs_->Path("Icons/16/x-varnok-setupmobek.png"));
  const QIcon icon = window_->Widget()->windowIcon();
  ASSERT_FALSE(icon.isNull());
  EXPECT_TRUE(icon.availableSizes().contains(QSize(48, 48)));
  EXPECT_TRUE(icon.availableSizes().contains(QSize(128, 128)));
}

// The reader gets the same from the kit without a line of its own; started outside its install
// (no icons beside it) it takes the theme's icons from the data directory.
TEST_F(SetupTest, TheReadersApplicationGetsItsClassAndThemeIconFromTheKit) {
  CopyIcons(MOBEK_ICON_DIR, "x-varnok-mobek", data_->Path(), true);
  BApplication* reader = new BApplication(READER_SIGNATURE);
  EXPECT_EQ(QCoreApplication::applicationName().toStdString(), "x-Varnok-Mobek");
  EXPECT_EQ(QGuiApplication::desktopFileName().toStdString(), "x-varnok-mobek");
  const std::vector<std::string> files = ApplicationIconFiles(READER_SIGNATURE);
  ASSERT_EQ(files.size(), 4u);
  EXPECT_EQ(files[2], data_->Path("icons/hicolor/48x48/apps/x-varnok-mobek.png"));
  EXPECT_FALSE(QGuiApplication::windowIcon().isNull());
  delete reader;
}
