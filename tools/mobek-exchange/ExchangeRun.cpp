#include "ExchangeRun.h"

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>

#include "PrintingAlerter.h"
#include "packets/Exporter.h"
#include "packets/Importer.h"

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
  if (alerts.empty()) return 1;
  const int bad = BadFilesInSummary(alerts.back());
  return bad == 0 && alerts.size() == 1 ? 0 : 1;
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
  int status = 1;
  if (kind == ExchangeKind::kImport) {
    ImportOutcome outcome;
    new Importer(settings, &outcome, [&finished] { finished.Signal(); });
    finished.Wait();
    // Mail kept back for a full disk has not gone through either.
    status = ImportStatus(alerter.Texts()) == 0 && outcome.keptForNextRun == 0 ? 0 : 1;
  } else {
    ExportOutcome outcome;
    new Exporter(settings, [&finished, &outcome](const ExportOutcome& done) {
      outcome = done;
      finished.Signal();
    });
    finished.Wait();
    status = outcome.Succeeded() ? 0 : 1;
  }
  SetAlerter(nullptr);
  return status;
}
