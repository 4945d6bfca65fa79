// Lists an area of Russian echomail in a message list window and saves a picture of the window:
//   lists_screenshot OUT.png [threads]
// (with "threads" the list shows each reply under the message it answers)
// Run it under a display (xvfb-run) with QT_QPA_PLATFORM=xcb for the desktop's own rendering;
// everything it stores lies in a temporary directory that it removes again.

#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/Application.h"
#include "lists/MsgItem.h"
#include "lists/MsgList.h"
#include "lists/MsgListWin.h"
#include "storage/Directory.h"
#include "storage/Entry.h"
#include "store/FidoArea.h"
#include "store/FidoMessage.h"
#include "store/MailStore.h"
#include "testing/TestDriver.h"

namespace {

struct Sample {
  const char* subject;
  const char* from;
  const char* to;
  uint16 flags;
  int answers;  // the sample this one replies to, -1 for none
};

const Sample kSamples[] = {
    {"Как настроить binkd на Linux", "Сергей Иванов", "All", 0, -1},
    {"Re: Как настроить binkd на Linux", "Алексей Смирнов", "Сергей Иванов", MSGF_NEW, 0},
    {"Re: Как настроить binkd на Linux", "Иван Петров", "Алексей Смирнов", MSGF_EXPORT, 1},
    {"Новогодний сбор поинтов", "Ольга Кузнецова", "All", MSGF_NEW, -1},
    {"Re: Новогодний сбор поинтов", "Дмитрий Попов", "Иван Петров", MSGF_NEW, 3},
    {"Кодировки: CP866 или KOI8-R?", "Николай Соколов", "All", MSGF_KEEP, -1},
    {"Re: Кодировки: CP866 или KOI8-R?", "Андрей Лебедев", "Николай Соколов", 0, 5},
    {"Re: Кодировки: CP866 или KOI8-R?", "Мария Козлова", "иван петров", MSGF_NEW | MSGF_UNANSWERED,
     5},
    {"Правила эхоконференции", "Модератор", "All", MSGF_KEEP, -1},
    {"Архив нодлиста за декабрь", "Павел Новиков", "All", MSGF_ATTACH, -1},
    {"Ищу старые выпуски журнала", "Татьяна Морозова", "All", MSGF_NEW, -1},
    {"Re: Ищу старые выпуски журнала", "Иван Петров", "Татьяна Морозова", MSGF_EXPORT, 10},
    {"Re: Re: Ищу старые выпуски журнала", "Татьяна Морозова", "Иван Петров", MSGF_NEW, 11},
    {"Привет всем из Самары", "Евгений Волков", "All", 0, -1},
    {"Re: Правила эхоконференции", "Павел Новиков", "Модератор", 0, 8},
};

}  // namespace

int main(int argc, char** argv) {
  const bool threads = argc == 3 && std::strcmp(argv[2], "threads") == 0;
  if (argc != 2 && !threads) {
    std::fprintf(stderr, "usage: %s OUT.png [threads]\n", argv[0]);
    return 2;
  }
  char pattern[] = "/tmp/mobek-shot-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  const std::string root = pattern;
  std::filesystem::create_directories(root + "/Areas/SU.FIDONET.TALKS");
  setenv("HOME", root.c_str(), 1);
  BDirectory mailDir((root + "/Areas").c_str());
  MailDir = &mailDir;

  FidoArea area;
  area.Load("SU.FIDONET.TALKS");
  std::strcpy(area.yourName, "Иван Петров");
  area.Save();
  uint32 serial = 0x5F3A0000;
  time_t written = 1766500000;
  std::vector<std::string> ids;
  for (const Sample& sample : kSamples) {
    FidoMessage msg;
    std::strcpy(msg.area, "SU.FIDONET.TALKS");
    std::snprintf(msg.msgId, sizeof msg.msgId, "2:5020\\1042 %08X", serial++);
    ids.push_back(msg.msgId);
    if (sample.answers >= 0)
      std::strcpy(msg.reply, ids[static_cast<size_t>(sample.answers)].c_str());
    std::strcpy(msg.subject, sample.subject);
    std::strcpy(msg.from, sample.from);
    std::strcpy(msg.to, sample.to);
    msg.fromAddr = "2:5020/1042";
    msg.written = written += 3600;
    msg.flags = sample.flags;
    msg.SetBody("Привет!\n", std::strlen("Привет!\n"));
    if (msg.Save() != B_OK) return 1;
  }

  TestDriver::Prepare();
  int status = 1;
  {
    BApplication app("application/x-vnd.mobek-lists-screenshot");
    TestDriver driver(&app);
    if (driver.Start()) {
      entry_ref ref;
      get_ref_for_path((root + "/Areas/SU.FIDONET.TALKS").c_str(), &ref);
      ListOrder order;
      order.threads = threads;
      auto* window = new MsgListWin(nullptr, &ref, AreaDefaults(), order);
      driver.WaitFor([window] { return window->IsSettled(); });
      window->Lock();
      window->List()->Select(4);
      window->Unlock();
      driver.RunUntilIdle();
      status = driver.GrabPng(window, argv[1]) ? 0 : 1;
    }
  }
  MailDir = nullptr;
  std::filesystem::remove_all(root);
  return status;
}
