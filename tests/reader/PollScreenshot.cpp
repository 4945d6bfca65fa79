// Draws the status window as the README shows it: during a poll, while binkd receives the
// node's mail, and when the poll is done. Not a test; run under Xvfb to make the pictures:
//   xvfb-run -a -s "-screen 0 1280x1024x24" env QT_QPA_PLATFORM=xcb
//       <build>/tests/reader/poll-screenshots docs
// binkd is played by a script that writes a session as binkd writes it and waits in the middle
// for the first picture. Everything lies in a temporary folder that is removed again.

#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "ExchangeFixture.h"
#include "app/ExchangeRunner.h"
#include "app/MobekAppl.h"
#include "interface/Window.h"
#include "maint/ExchangeWin.h"
#include "packets/BinkdConfig.h"
#include "shell/ReaderProtocol.h"
#include "store/FidoMessage.h"
#include "store/Settings.h"
#include "testing/TestDriver.h"
#include "tests/store/ExamplePoint.h"

namespace {

// A session of binkd's console up to the file it receives, then the rest once `go` is written.
const char* const kFirstPart =
    "  09:14 [5120] BEGIN, binkd/1.1a-115/Linux -p -P 2:500/17 binkd.conf\n"
    "+ 09:14 [5121] call to 2:500/17@fidonet\n"
    "  09:14 [5121] trying node.example.org [192.0.2.17]:24554...\n"
    "  09:14 [5121] connected\n"
    "+ 09:14 [5121] outgoing session with node.example.org:24554\n"
    "+ 09:14 [5121] pwd protected session (MD5)\n"
    "+ 09:14 [5121] sending /home/pia/.local/share/Mobek/Outbound/01f40011.out as 6f1c0a2e.pkt "
    "(1843)\n"
    "+ 09:14 [5121] sent: /home/pia/.local/share/Mobek/Outbound/01f40011.out (1843, 1843.00 "
    "CPS, 2:500/17@fidonet)\n"
    "- 09:14 [5121] receiving 3f5a1b20.pkt (48312 byte(s), off 0)\n";
const char* const kSecondPart =
    "+ 09:14 [5121] rcvd: 3f5a1b20.pkt (48312, 24156.00 CPS, 2:500/17@fidonet)\n"
    "+ 09:14 [5121] done (to 2:500/17@fidonet, OK, S/R: 1/1 (1843/48312 bytes))\n";

ExchangeWin* StatusWindow(MobekAppl* app) {
  app->Lock();
  const BMessenger window = app->Exchange()->StatusWindow();
  app->Unlock();
  BLooper* looper = nullptr;
  window.Target(&looper);
  return dynamic_cast<ExchangeWin*>(looper);
}

bool Grab(TestDriver* driver, MobekAppl* app, const std::string& path) {
  ExchangeWin* shown = StatusWindow(app);
  return shown != nullptr && driver->RunUntilIdle() && driver->GrabPng(shown, path);
}

std::string SessionLine(MobekAppl* app) {
  ExchangeWin* status = StatusWindow(app);
  return status != nullptr ? status->SessionLine() : "";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: poll-screenshots OUTPUT-FOLDER\n");
    return 2;
  }
  const std::string output = argv[1];
  char pattern[] = "/tmp/mobek-poll-shot-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  const std::string root = pattern;
  for (const char* dir : {"Areas/FIDO.TEST", "Inbound", "Outbound", "home"})
    std::filesystem::create_directories(root + "/" + dir);
  setenv("HOME", (root + "/home").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (root + "/home").c_str(), 1);

  BMessage settings;
  settings.AddString(ORIGIN, "Pia's point in the hills");
  settings.AddString(AREADIR, (root + "/Areas").c_str());
  settings.AddString(INBOUND, (root + "/Inbound").c_str());
  settings.AddString(OUTBOUND, (root + "/Outbound").c_str());
  AddExamplePoint(&settings);
  if (SaveSettings(root.c_str(), settings) != B_OK ||
      WriteBinkdConf(ConnectionFromSettings(settings, root), false) != B_OK)
    return 1;

  std::vector<FixtureMessage> mail;
  const char* const subjects[] = {"Welcome to FIDO.TEST", "Re: Hello from the hills",
                                  "Mail robot news", "Re: Re: Hello from the hills"};
  int serial = 0;
  for (const char* subject : subjects) {
    FixtureMessage message =
        EchoFromNode("FIDO.TEST", "2:500/1 5f3a2b" + std::to_string(10 + serial++),
                     std::string("Text of ") + subject + "\r");
    message.subject = subject;
    mail.push_back(message);
  }
  std::ofstream(root + "/3f5a1b20.pkt", std::ios::binary) << PacketToPoint(mail);

  const std::string fifo = root + "/go";
  mkfifo(fifo.c_str(), 0600);
  const std::string script = root + "/fake-binkd";
  {
    std::ofstream out(script);
    // The node's mail arrives in the inbound as the session ends.
    out << "#!/bin/sh\ncat <<'EOF'\n"
        << kFirstPart << "EOF\nread line < '" << fifo << "'\nmv '" << root << "/3f5a1b20.pkt' '"
        << root << "/Inbound/'\ncat <<'EOF'\n"
        << kSecondPart << "EOF\n";
  }
  chmod(script.c_str(), 0700);
  ExchangeRunner::SetBinkdLookupForTesting([script] { return script; });

  BApplication::SetProgramPathForTesting((root + "/Mobek").c_str());
  TestDriver::Prepare();
  MobekAppl* app = new MobekAppl();
  int result = 1;
  {
    TestDriver driver(app);
    if (driver.Start()) {
      // A message written at the point, which leaves with the poll.
      FidoMessage message;
      std::snprintf(message.area, sizeof message.area, "FIDO.TEST");
      std::snprintf(message.from, sizeof message.from, "Pia Point");
      std::snprintf(message.to, sizeof message.to, "All");
      std::snprintf(message.subject, sizeof message.subject, "Hello from the hills");
      message.fromAddr = "2:500/17.3";
      message.toAddr = "2:500/17.0";
      message.flags = MSGF_EXPORT;
      message.SetBody("Hello\n", 6);
      message.Save();
      app->PostMessage(MSG_POLL);
      bool ok = driver.WaitFor([&] { return SessionLine(app).rfind("Receiving", 0) == 0; }) &&
                Grab(&driver, app, output + "/poll-window.png");
      std::ofstream(fifo) << "go\n";
      ok = driver.WaitFor(
               [&] {
                 app->Lock();
                 const bool running = app->Exchange()->Running();
                 app->Unlock();
                 return !running;
               },
               20000) &&
           Grab(&driver, app, output + "/poll-window-done.png") && ok;
      result = ok ? 0 : 1;
    }
  }
  delete app;
  BApplication::SetProgramPathForTesting("");
  ExchangeRunner::SetBinkdLookupForTesting(nullptr);
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
  return result;
}
