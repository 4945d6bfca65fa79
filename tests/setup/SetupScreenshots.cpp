// Draws the settings window as the README shows it: filled in for an example point, at its
// default size and widened. Not a test; run under Xvfb to make the pictures in docs/:
//   xvfb-run -a -s "-screen 0 1280x1024x24" env QT_QPA_PLATFORM=xcb
//       <build>/tests/setup/setup-screenshots docs
// (The window is drawn by itself, without the frame a window manager would add.)

#include <cstdio>
#include <filesystem>
#include <string>

#include "TempDir.h"
#include "app/Message.h"
#include "interface/Window.h"
#include "packets/CharSet.h"
#include "setup/SetupAppl.h"
#include "storage/MimeType.h"
#include "store/Settings.h"
#include "store/ZoneOutbounds.h"
#include "testing/TestDriver.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: setup-screenshots OUTPUT-FOLDER\n");
    return 2;
  }
  const std::string output = argv[1];
  TempDir programs;
  TempDir data;
  BApplication::SetProgramPathForTesting(programs.Path("SetupMobek").c_str());
  BMimeType::SetDataDirectoryForTesting(data.Path().c_str());
  CharSet::SetCharSetDirectoryForTesting(MOBEK_CHARSET_DIR);

  const std::string folder = "/home/pia/.local/share/Mobek";
  BMessage settings;
  settings.AddString(ORIGIN, "Pia's point in the hills");
  settings.AddString(AREADIR, (folder + "/Areas").c_str());
  settings.AddString(INBOUND, (folder + "/Inbound").c_str());
  settings.AddString(OUTBOUND, (folder + "/Outbound").c_str());
  settings.AddString(PASSWORD, "SeCrEt12");
  settings.AddString(OUTBOUND_STYLE, OUTBOUND_STYLE_BINKLEY);
  settings.AddString(DEFAULT_YOURNAME, "Pia Point");
  settings.AddString(DEFAULT_YOURFIDO, "2:500/17.3");
  settings.AddString(DEFAULT_EXPORTTO, "2:500/17.0");
  settings.AddString(DEFAULT_CHARSET, "LATIN-1");
  settings.AddString(NODE_FIDO, "2:500/17");
  settings.AddString(NODE_HOST, "node.example.org");
  settings.AddString(SESSION_PASSWORD, "SessPw17");
  settings.AddString(POLL_MINUTES, "30");
  settings.AddString(ZONE_OUTBOUND, "21 /home/pia/ftn/othernet");
  if (SaveSettings(programs.Path().c_str(), settings) != B_OK) return 1;

  TestDriver::Prepare();
  SetupAppl* app = new SetupAppl();
  int result = 1;
  {
    TestDriver driver(app);
    BWindow* window = nullptr;
    if (driver.Start() &&
        driver.WaitFor([&] { return (window = driver.FindWindow("Mobek Setup")) != nullptr; })) {
      driver.RunUntilIdle();
      const float width = window->Bounds().Width();
      bool ok = driver.GrabPng(window, output + "/setup-window.png");
      window->Lock();
      window->ResizeBy(360, 0);
      window->Unlock();
      ok = driver.WaitFor([&] { return window->Bounds().Width() == width + 360; }) && ok;
      driver.RunUntilIdle();
      ok = driver.GrabPng(window, output + "/setup-window-wide.png") && ok;
      result = ok ? 0 : 1;
    }
  }
  delete app;
  BApplication::SetProgramPathForTesting("");
  return result;
}
