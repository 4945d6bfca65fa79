// mobek-exchange: import and export without a display, for a mailer's hook after a session
// and for cron.
//
//   mobek-exchange import    imports the inbound packets and bundles
//   mobek-exchange export    exports the messages flagged for export
//
// The settings file is the one beside the program. The summary and every trace go to standard
// output and to the log file beside the settings (ExchangeLog.h); the exit status is 0 when all
// went through, 1 when a packet went bad or was kept for a full disk or the export failed, 2
// for a wrong command line or settings that cannot be used.

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "ExchangeLog.h"
#include "ExchangeRun.h"
#include "app/Errors.h"
#include "app/Message.h"
#include "storage/Directory.h"
#include "store/MailStore.h"
#include "store/Settings.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: mobek-exchange import|export\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return Usage();
  ExchangeKind kind;
  if (std::strcmp(argv[1], "import") == 0) {
    kind = ExchangeKind::kImport;
  } else if (std::strcmp(argv[1], "export") == 0) {
    kind = ExchangeKind::kExport;
  } else {
    return Usage();
  }

  std::string folder;
  BMessage settings;
  if (GetProgramDirectory(&folder) != B_OK || LoadSettings(folder.c_str(), &settings) != B_OK) {
    std::printf("No settings file \"%s\" in %s.\n", SETTINGS_FILE_NAME, folder.c_str());
    return 2;
  }
  const char* areaDir = nullptr;
  if (settings.FindString(AREADIR, &areaDir) != B_OK) areaDir = "";
  BDirectory mail(areaDir);
  if (areaDir[0] != '/' || mail.InitCheck() != B_OK) {
    std::printf("No mail-areas directory\n(%s)\n", areaDir);
    return 2;
  }
  MailDir = &mail;
  FreeMsgID = static_cast<uint32>(std::time(nullptr));
  ExchangeLog log;
  const status_t logged = log.Start(folder, argv[1]);
  if (logged != B_OK) {
    std::printf("No log file \"%s\" in %s (%s).\n", ExchangeLog::kFileName, folder.c_str(),
                strerror_status(logged));
  }
  const int status = RunExchange(kind, settings);
  log.Stop();
  MailDir = nullptr;
  return status;
}
