#pragma once
// The progress of a run of the command line on the terminal: the importer's and exporter's
// reports (packets/ExchangeProgress.h) and the index build's counts, each over the line before
// it on standard error. Only a terminal gets them: when the output goes to a file, to cron's
// mail or to binkd (whose exec line runs the import), nothing is printed, and the log stays
// free of them.

#include <mutex>
#include <string>

#include "app/Looper.h"
#include "app/Messenger.h"
#include "packets/ExchangeProgress.h"

class TerminalProgress {
 public:
  // Whether the run speaks to a terminal: its standard output and error both are one. Ask
  // before the log takes standard output over.
  static bool OnTerminal();

  // `shown` false: nothing is ever printed.
  explicit TerminalProgress(bool shown);
  ~TerminalProgress();
  TerminalProgress(const TerminalProgress&) = delete;
  TerminalProgress& operator=(const TerminalProgress&) = delete;

  // Where the importer and the exporter send their reports; they name nothing when nothing is
  // shown.
  ExchangeReports Reports() const;
  // Shows `text` over the line before it (thread-safe).
  void Show(const std::string& text);
  // Ends the line shown last, so what is printed next starts on a line of its own.
  void EndLine();
  // The run tells its end (its alert): the line ends, and reports still on their way show
  // nothing more below it.
  void Close();

 private:
  class Receiver;
  bool shown_;
  Receiver* receiver_ = nullptr;  // a looper: it deletes itself when told to quit
  size_t width_ = 0;              // of the line shown last
  bool closed_ = false;
  std::mutex lock_;  // the line is written from the receiver's thread and the run's
};
