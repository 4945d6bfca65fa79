// mobek-exchange: import and export without a display, for a mailer's hook after a session
// and for cron.
//
//   mobek-exchange import    imports the inbound packets and bundles
//   mobek-exchange export    exports the messages flagged for export
//
// The settings file is the one beside the program. The summary and every trace go to standard
// output; the exit status is 0 when all went through, 1 when a packet went bad or the export
// failed, 2 for a wrong command line or settings that cannot be used.

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "ExchangeRun.h"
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
  const int status = RunExchange(kind, settings);
  MailDir = nullptr;
  return status;
}
