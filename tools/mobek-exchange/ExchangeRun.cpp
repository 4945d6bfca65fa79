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

int ImportStatus(const std::vector<std::string>& alerts) {
  // The importer ends with its summary; any other alert means it could not run.
  if (alerts.empty()) return kExitLeft;
  const int bad = BadFilesInSummary(alerts.back());
  return bad == 0 && alerts.size() == 1 ? kExitDone : kExitLeft;
}

}  // namespace

int BadFilesInSummary(const std::string& text) {
  static const std::string kBad = " Bad files detected and renamed.";
  const size_t end = text.find(kBad);
  if (text.rfind("Imported ", 0) != 0 || end == std::string::npos) return -1;
  size_t start = end;
  while (start > 0 && text[start - 1] >= '0' && text[start - 1] <= '9') start--;
  if (start == end) return -1;
  return std::atoi(text.substr(start, end - start).c_str());
}

int RunExchange(ExchangeKind kind, const BMessage& settings) {
  PrintingAlerter alerter;
  SetAlerter(&alerter);
  Finished finished;
  int status = kExitLeft;
  if (kind == ExchangeKind::kImport) {
    ImportOutcome outcome;
    new Importer(settings, &outcome, [&finished] { finished.Signal(); });
    finished.Wait();
    // Mail kept back for a full disk has not gone through either.
    status = ImportStatus(alerter.Texts()) == 0 && outcome.keptForNextRun == 0 ? 0 : 1;
  } else {
    ExportOutcome outcome;
    new Exporter(
        settings,
        [&finished, &outcome](const ExportOutcome& done) {
          outcome = done;
          finished.Signal();
        },
        StopRequested());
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
  ExchangeLog log;
  const status_t logged = log.Start(folder, name.c_str());
  if (logged != B_OK) {
    std::printf("No log file \"%s\" in %s (%s).\n", ExchangeLog::kFileName, folder.c_str(),
                strerror_status(logged));
  }
  int status;
  if (name == "import") {
    status = RunExchange(ExchangeKind::kImport, settings);
  } else {
    // A stop asked for by a signal ends the run cleanly, never in the middle of a write.
    StopOnSignals();
    status = name == "export" ? RunExchange(ExchangeKind::kExport, settings) : RunReindex(settings);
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
