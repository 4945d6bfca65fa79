// A real mobek-exchange export for the crash tests, stopped at one step: run from a program
// folder (it reads the settings beside it), it raises SIGNAL the COUNT-th time the export
// takes STEP, in the thread that takes it. SIGKILL ends it there; SIGINT, SIGTERM and SIGHUP
// go to the command line's own handlers, as a signal from outside would.
//
//   export_kill_child STEP COUNT SIGNAL

#include <signal.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ExchangeRun.h"
#include "packets/ExportSteps.h"
#include "store/Settings.h"

namespace {

ExportStep g_step = ExportStep::kBusyTaken;
int g_count = 1;
int g_signal = SIGKILL;
std::atomic<int> g_seen{0};

void AtStep(ExportStep step, int32) {
  if (step != g_step || ++g_seen != g_count) return;
  std::printf("Raising signal %d at the chosen step.\n", g_signal);
  std::fflush(stdout);
  raise(g_signal);
}

bool ParseStep(const char* text, ExportStep* step) {
  const struct {
    const char* name;
    ExportStep step;
  } steps[] = {{"busy", ExportStep::kBusyTaken},
               {"header", ExportStep::kHeaderWritten},
               {"inside", ExportStep::kInsideMessage},
               {"appended", ExportStep::kMessageAppended},
               {"terminator", ExportStep::kTerminatorWritten},
               {"synced", ExportStep::kSynced},
               {"cleared", ExportStep::kFlagCleared}};
  for (const auto& candidate : steps) {
    if (std::strcmp(text, candidate.name) == 0) {
      *step = candidate.step;
      return true;
    }
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 || !ParseStep(argv[1], &g_step)) {
    std::fprintf(stderr, "usage: export_kill_child STEP COUNT SIGNAL\n");
    return 2;
  }
  g_count = std::atoi(argv[2]);
  g_signal = std::atoi(argv[3]);
  std::string folder;
  if (GetProgramDirectory(&folder) != B_OK) return 2;
  SetExportStepHookForTesting(AtStep);
  return RunExchangeCommand(folder, "export");
}
