#pragma once
// ExchangeRunner: the application's side of polls, imports and exports. One run at a time: a
// poll exports first (so what was written leaves with it), then binkd calls the node as a child
// process ("binkd -p -P <node> binkd.conf"), then what came in is imported. Each part runs on a
// thread of its own and reports here by message; the runner keeps what they said and tells the
// status window (ExchangeWin), so no window ever waits for a run and closing the window stops
// nothing. A request while a run goes on is refused with a note in the window.
//
// While binkd runs the runner holds the inbound's import lock, so the import binkd's exec line
// starts after a session leaves a request and ends, and the reader's own import that follows
// takes the mail, with its progress in the window.

#include <functional>
#include <memory>
#include <string>

#include "app/ChildProcess.h"
#include "app/Handler.h"
#include "app/Message.h"
#include "app/Messenger.h"
#include "packets/BinkdSession.h"

class ImporterLock;

class ExchangeRunner : public BHandler {
 public:
  enum class Kind { kImport, kExport, kPoll };

  explicit ExchangeRunner(std::string programDir);
  ~ExchangeRunner() override;

  // Starts a run with the settings as they are now. `asked` says the user asked for it: the
  // status window opens and comes to the front; a poll of the schedule shows it only when it
  // fails (the first of several failures in a row). False when the run was refused because
  // another one is going on.
  bool Start(Kind kind, const BMessage& settings, bool asked);
  bool Running() const { return running_; }
  // Asks the run to stop: the export finishes the message it writes and leaves the rest
  // flagged, binkd is ended; an import goes on to its end, so no packet is left half read.
  void Stop();
  // After the application has gone (never on a window's thread): waits up to `timeout` for the
  // threads of every run to end, so an export asked to stop at quit finishes its message. True
  // when none is left.
  static bool WaitForRunsToEnd(bigtime_t timeout);

  void MessageReceived(BMessage* message) override;

  // The status window, or an empty messenger when it is not open.
  BMessenger StatusWindow() const { return window_; }
  // How many runs have started (tests).
  int32 RunsStarted() const { return serial_; }
  // Tests: where the poll finds binkd (FindBinkd when null).
  static void SetBinkdLookupForTesting(std::function<std::string()> lookup);

  // Counts the threads of runs that may still be at work (ExchangeRunner.cpp).
  struct Gate;

 private:
  struct State;

  void StartExport();
  void StartSession();
  void StartImport();
  // Whether a part's report belongs to the run going on (not to one that ended before).
  bool OfThisRun(const BMessage* message) const;
  void ExportDone(const BMessage* message);
  void SessionReport(const BMessage* message);
  void ImportDone(const BMessage* message);
  void Progress(const BMessage* message);
  // The run has ended.
  void Finish();
  void Refuse(Kind kind);
  // Tells the window what the run is doing, opening it when it is wanted and not open.
  void Tell();
  // Brings the status window to the front, opening it when it is not open.
  void OpenWindow();

  std::string programDir_;
  BMessage settings_;
  bool running_ = false;
  Kind kind_ = Kind::kPoll;  // the run going on, or the last one
  std::unique_ptr<State> state_;
  std::shared_ptr<Gate> gate_;  // counts the run's threads, for WaitForEnd
  std::shared_ptr<std::atomic<bool>> exportStop_;
  std::shared_ptr<ChildStop> binkdStop_;
  std::unique_ptr<ImporterLock> inboundLock_;
  BMessenger window_;
  bool asked_ = false;
  bool lastScheduledFailed_ = false;
  int32 serial_ = 0;  // tells the reports of one run from those of an earlier one
};
