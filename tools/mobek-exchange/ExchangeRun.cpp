#include "ExchangeRun.h"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string>

#include "ExchangeLog.h"
#include "PrintingAlerter.h"
#include "Reindex.h"
#include "StopSignals.h"
#include "TerminalProgress.h"
#include "app/Errors.h"
#include "packets/Exporter.h"
#include "packets/Importer.h"
#include "storage/Directory.h"
#include "store/MailStore.h"
#include "store/Settings.h"

namespace {

// Set once by the run's completion hook, on the looper's thread.
class Finished {
 public:
  void Signal() {
    std::lock_guard<std::mutex> hold(lock_);
    done_ = true;
    changed_.notify_all();
  }
  void Wait() {
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait(hold, [this] { return done_; });
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  bool done_ = false;
};

int ImportStatus(const ImportOutcome& outcome) {
  // The running import takes this run's mail: nothing is left for this one to do.
  if (outcome.busy) return kExitDone;
  // Mail kept back for a full disk has not gone through either.
  const bool through = !outcome.noDirectory && outcome.badFiles == 0 && outcome.keptForNextRun == 0;
  return through ? kExitDone : kExitLeft;
}

}  // namespace

int RunExchange(ExchangeKind kind, const BMessage& settings, TerminalProgress* progress) {
  // The run's own words start below its progress line.
  PrintingAlerter alerter([progress] {
    if (progress != nullptr) progress->Close();
  });
  SetAlerter(&alerter);
  const ExchangeReports reports = progress != nullptr ? progress->Reports() : ExchangeReports();
  Finished finished;
  int status = kExitLeft;
  if (kind == ExchangeKind::kImport) {
    ImportOutcome outcome;
    new Importer(
        settings, &outcome, [&finished] { finished.Signal(); }, reports);
    finished.Wait();
    status = ImportStatus(outcome);
    if (outcome.busy)
      std::printf("This run ends here: the import that is running takes the new mail.\n");
  } else {
    ExportOutcome outcome;
    new Exporter(
        settings,
        [&finished, &outcome](const ExportOutcome& done) {
          outcome = done;
          finished.Signal();
        },
        StopRequested(), reports);
    finished.Wait();
    status = outcome.Succeeded() ? kExitDone : kExitLeft;
  }
  SetAlerter(nullptr);
  return status;
}

int RunExchangeCommand(const std::string& folder, const char* command) {
  const std::string name = command != nullptr ? command : "";
  if (name != "import" && name != "export" && name != "reindex") return kExitUsage;
  BMessage settings;
  if (LoadSettings(folder.c_str(), &settings) != B_OK) {
    std::printf("No settings file \"%s\" in %s.\n", SETTINGS_FILE_NAME, folder.c_str());
    return kExitUsage;
  }
  const char* areaDir = nullptr;
  if (settings.FindString(AREADIR, &areaDir) != B_OK) areaDir = "";
  BDirectory mail(areaDir);
  if (areaDir[0] != '/' || mail.InitCheck() != B_OK) {
    std::printf("No mail-areas directory\n(%s)\n", areaDir);
    return kExitUsage;
  }
  MailDir = &mail;
  FreeMsgID = static_cast<uint32>(std::time(nullptr));
  // Asked before the log takes standard output over.
  TerminalProgress progress(TerminalProgress::OnTerminal());
  ExchangeLog log;
  log.SetBeforeOutput([&progress] { progress.EndLine(); });
  const status_t logged = log.Start(folder, name.c_str());
  if (logged != B_OK) {
    std::printf("No log file \"%s\" in %s (%s).\n", ExchangeLog::kFileName, folder.c_str(),
                strerror_status(logged));
  }
  int status;
  if (name == "import") {
    status = RunExchange(ExchangeKind::kImport, settings, &progress);
  } else {
    // A stop asked for by a signal ends the run cleanly, never in the middle of a write.
    StopOnSignals();
    status = name == "export" ? RunExchange(ExchangeKind::kExport, settings, &progress)
                              : RunReindex(settings, &progress);
    if (StopSignal() != 0) {
      std::printf("Stopped by signal %d.\n", StopSignal());
      status = kExitSignal + StopSignal();
    }
  }
  std::fflush(stdout);
  log.Stop();
  MailDir = nullptr;
  return status;
}
