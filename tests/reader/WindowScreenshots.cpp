// The pictures of the reader's windows in docs/, each at its default size and at its smallest:
//   reader_screenshots OUTDIR
// Run it under a display (xvfb-run) with QT_QPA_PLATFORM=xcb for the desktop's own rendering;
// everything it stores lies in a temporary directory that it removes again.

#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "app/Application.h"
#include "interface/Window.h"
#include "lists/AreaWin.h"
#include "lists/MsgListWin.h"
#include "maint/MaintWin.h"
#include "msgwin/MsgWin.h"
#include "storage/Directory.h"
#include "storage/Entry.h"
#include "store/FidoArea.h"
#include "store/FidoMessage.h"
#include "store/MailStore.h"
#include "testing/TestDriver.h"

namespace {

const char* const kArea = "RU.FIDO.POINTS";
const char* const kBody =
    "\nПривет, Пётр!\n\nПолучил твоё письмо о встрече поинтов в субботу. Я приду и возьму с "
    "собой модем, который обещал.\n\nС уважением,\nИван\n\n--- Mobek 1.2.0 (Linux)\n"
    " * Origin: Станция Ивана (2:5020/1.4)\nSEEN-BY: 5020/1 17\n\x01PATH: 5020/1\n";

struct Sample {
  const char* subject;
  const char* from;
  const char* to;
  uint16 flags;
};

const Sample kSamples[] = {
    {"Встреча поинтов в субботу", "Иван Петров", "Пётр Сидоров", MSGF_NEW},
    {"Re: Встреча поинтов в субботу", "Ольга Кузнецова", "Иван Петров", 0},
    {"Как настроить binkd на Linux", "Сергей Иванов", "All", MSGF_KEEP},
    {"Re: Как настроить binkd на Linux", "Пётр Сидоров", "Сергей Иванов", MSGF_EXPORT},
    {"Архив нодлиста", "Павел Новиков", "All", MSGF_ATTACH},
};

bool Store(const Sample& sample, uint32 serial, time_t written) {
  FidoMessage msg;
  std::strcpy(msg.area, kArea);
  std::snprintf(msg.msgId, sizeof msg.msgId, "2:5020\\1.4 %08X", serial);
  std::strcpy(msg.subject, sample.subject);
  std::strcpy(msg.from, sample.from);
  std::strcpy(msg.to, sample.to);
  msg.fromAddr = "2:5020/1.4";
  msg.toAddr = "2:5020/17.4";
  msg.written = written;
  msg.flags = sample.flags;
  msg.SetBody(kBody, std::strlen(kBody));
  return msg.Save() == B_OK;
}

// Grabs the window as it opens and again at its smallest.
bool Both(TestDriver* driver, BWindow* window, const std::string& path) {
  driver->RunUntilIdle();
  bool ok = driver->GrabPng(window, path + "-default.png");
  window->Lock();
  window->ResizeTo(0, 0);  // the size limits keep it at its smallest
  window->Unlock();
  driver->RunUntilIdle();
  ok = driver->GrabPng(window, path + "-minimum.png") && ok;
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTDIR\n", argv[0]);
    return 2;
  }
  const std::string out = argv[1];
  char pattern[] = "/tmp/mobek-shots-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  const std::string root = pattern;
  std::filesystem::create_directories(root + "/Areas/" + kArea);
  std::filesystem::create_directories(root + "/Areas/NET_2_5020_17_4");
  setenv("HOME", root.c_str(), 1);
  BDirectory mailDir((root + "/Areas").c_str());
  MailDir = &mailDir;
  FidoArea area;
  area.Load(kArea);
  std::strcpy(area.yourName, "Пётр Сидоров");
  area.yourAddr = "2:5020/17.4";
  area.exportAddr = "2:5020/17";
  std::strcpy(area.charSet, "CP866");
  area.Save();
  uint32 serial = 0x1A2B3C40;
  time_t written = 1766500000;
  for (const Sample& sample : kSamples) {
    if (!Store(sample, serial++, written += 3600)) return 1;
  }

  TestDriver::Prepare();
  bool ok = false;
  {
    BApplication app("application/x-vnd.mobek-reader-screenshots");
    TestDriver driver(&app);
    if (driver.Start()) {
      ok = true;
      BEntry first((root + "/Areas/" + kArea + "/2:5020\\1.4 1A2B3C40").c_str());
      entry_ref message;
      first.GetRef(&message);
      auto* msgWin = new MsgWin(nullptr, &message);
      ok = Both(&driver, msgWin, out + "/msgwin") && ok;
      msgWin->Lock();
      msgWin->Quit();

      entry_ref areaRef;
      get_ref_for_path((root + "/Areas/" + kArea).c_str(), &areaRef);
      auto* list = new MsgListWin(nullptr, &areaRef);
      driver.WaitFor([list] { return !list->IsReading(); });
      driver.RunUntilIdle();
      ok = Both(&driver, list, out + "/msglist") && ok;
      list->Lock();
      list->Quit();

      auto* areaWin = new AreaWin();
      ok = Both(&driver, areaWin, out + "/areawin") && ok;
      areaWin->Lock();
      areaWin->Quit();

      // Not resizable: its default size is its only one.
      auto* maint = new MaintWin();
      driver.RunUntilIdle();
      ok = driver.GrabPng(maint, out + "/maint-window.png") && ok;
      maint->Lock();
      maint->Quit();
      driver.RunUntilIdle();
    }
  }
  MailDir = nullptr;
  std::filesystem::remove_all(root);
  return ok ? 0 : 1;
}
