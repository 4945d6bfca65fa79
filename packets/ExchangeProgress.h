#pragma once
// Progress of an import or export run, told by message: the importer and the exporter post
// reports to a messenger from their own threads, and whoever shows them (the reader's status
// window, mobek-exchange on a terminal) reads the same fields with ProgressText.
//
// A run reports nothing for its first half second, so a short one shows no progress at all,
// and then at most ten times a second; its last report is the final one, sent however short
// the run was, with the summary when the run is set up to give it there.

#include <chrono>
#include <functional>
#include <string>

#include "app/Message.h"
#include "app/Messenger.h"

enum : uint32 { MSG_EXCHANGE_PROGRESS = 'xprg' };

enum class ExchangeRun : int32 { kImport = 1, kExport = 2 };

// Fields of a report.
extern const char* const PROGRESS_RUN;      // int32: an ExchangeRun
extern const char* const PROGRESS_DONE;     // int32: messages done so far in the run
extern const char* const PROGRESS_TOTAL;    // int32: of how many; -1 when not known
extern const char* const PROGRESS_PACKET;   // string: the packet being read or written
extern const char* const PROGRESS_FINAL;    // bool: the run has ended
extern const char* const PROGRESS_SUMMARY;  // string, final reports only: what the run did
extern const char* const PROGRESS_FAILED;   // bool, final reports only: the run met something
                                            // the user has to hear about (its alert was shown)

// Where a run's reports go. With `summaryInReport` the summary travels with the final report
// and the run's alert is shown only when something failed; otherwise the alert tells it, as
// it always did.
struct ExchangeReports {
  BMessenger to;  // no reports while it names no looper
  bool summaryInReport = false;
};

class ProgressReporter {
 public:
  static constexpr std::chrono::milliseconds kQuietTime{500};
  static constexpr std::chrono::milliseconds kEvery{100};
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  // `clock` is the steady clock unless given (tests hand in their own).
  ProgressReporter(ExchangeRun run, const ExchangeReports& reports, Clock clock = nullptr);

  // Tests: the quiet time of every reporter made from now on (kQuietTime when negative), so a
  // run that a fast machine finishes within half a second still shows its progress.
  static void SetQuietTimeForTesting(std::chrono::milliseconds quiet);

  // The run's start: the quiet time counts from here.
  void Begin();
  // Where the run has got to; posted only when the quiet time is over and the last report is
  // old enough. Called from one thread at a time.
  void Update(int32 done, int32 total, const std::string& packet);
  // The run's end: the final report, with `summary` when it travels in reports.
  void Finish(const std::string& summary, bool failed);

  // Set up so by the caller, also when the receiver has gone meanwhile (a program that quits):
  // an alert for a summary nobody asked to see would only wait for a display that is closing.
  bool SummaryInReport() const { return reports_.summaryInReport; }
  // True when the run's alert is to be shown: always without summaries in reports, otherwise
  // only for a failure.
  bool ShowsAlert(bool failed) const { return failed || !SummaryInReport(); }

 private:
  BMessage Report(bool final) const;

  ExchangeRun run_;
  ExchangeReports reports_;
  Clock clock_;
  std::chrono::milliseconds quiet_;
  std::chrono::steady_clock::time_point begun_;
  std::chrono::steady_clock::time_point lastSent_;
  bool sentOne_ = false;
  int32 done_ = 0;
  int32 total_ = -1;
  std::string packet_;
};

// What a report says in a line: "Importing: 1,200 of 10,000 messages (0001.pkt)"; a final
// report gives its summary (or "Import done." when it has none).
std::string ProgressText(const BMessage& report);
// A count with thousands separated: 10000 is "10,000".
std::string GroupedNumber(int64 value);
