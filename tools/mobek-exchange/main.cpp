// mobek-exchange: import and export without a display, for a mailer's hook after a session
// and for cron.
//
//   mobek-exchange import    imports the inbound packets and bundles
//   mobek-exchange export    exports the messages flagged for export
//   mobek-exchange reindex   makes the export index anew from the message files
//
// The settings file is the one beside the program. The summary and every trace go to standard
// output and to the log file beside the settings (ExchangeLog.h); the exit status is 0 when all
// went through, 1 when a packet went bad or was kept for a full disk, or messages were left (the
// export failed for some, or a destination stayed busy), 2 for a wrong command line or settings
// that cannot be used, and 128 plus the signal when SIGINT, SIGTERM or SIGHUP stopped the run
// (cleanly: nothing is left half written).

#include <cstdio>
#include <string>

#include "ExchangeRun.h"
#include "store/Settings.h"

int main(int argc, char** argv) {
  const std::string command = argc == 2 ? argv[1] : "";
  if (command != "import" && command != "export" && command != "reindex") {
    std::fprintf(stderr, "usage: mobek-exchange import|export|reindex\n");
    return kExitUsage;
  }
  std::string folder;
  if (GetProgramDirectory(&folder) != B_OK) {
    std::printf("The program's folder cannot be found.\n");
    return kExitUsage;
  }
  return RunExchangeCommand(folder, command.c_str());
}
