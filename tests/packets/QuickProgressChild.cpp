// mobek-exchange as it is, but without the half second a run keeps quiet before it shows its
// progress, so a test sees the progress of a small run on the terminal however fast the
// machine is. Run from a program folder (it reads the settings beside it):
//
//   quick_progress_child import|export|reindex

#include <chrono>
#include <cstdio>
#include <string>

#include "ExchangeRun.h"
#include "packets/ExchangeProgress.h"
#include "store/Settings.h"

int main(int argc, char** argv) {
  if (argc != 2) return kExitUsage;
  ProgressReporter::SetQuietTimeForTesting(std::chrono::milliseconds(0));
  std::string folder;
  if (GetProgramDirectory(&folder) != B_OK) return kExitUsage;
  return RunExchangeCommand(folder, argv[1]);
}
