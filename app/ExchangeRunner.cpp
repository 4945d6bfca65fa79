/*
 * Runs exports, binkd sessions and imports for the application as a small state machine that moves
 * on when messages arrive. Start sets up a fresh State and launches the first part; each part
 * works on copies of what it needs and sends its result back with the run's serial number.
 * MessageReceived hands that result to ExportDone, SessionReport or ImportDone, which either
 * launch the next part of a poll or call Finish. Tell sends the whole State to the status window
 * after a change. Apart from the messages, the worker threads share with the runner only the stop
 * flags and the Gate.
 */
#include "app/ExchangeRunner.h"

#include <sys/stat.h>

#include <condition_variable>
#include <mutex>
#include <utility>

#include "app/WindowRoster.h"
#include "app/Worker.h"
#include "maint/ExchangeWin.h"
#include "packets/BinkdConfig.h"
#include "packets/BinkdPoll.h"
#include "packets/ExchangeProgress.h"
#include "packets/Exporter.h"
#include "packets/Importer.h"
#include "packets/ImporterLock.h"
#include "shell/ReaderProtocol.h"
#include "store/Settings.h"

namespace {

// What the parts of a run tell the runner.
enum : uint32 {
  // Sent by the completion hooks and the session job below, and told apart in MessageReceived.
  kExportDone = 'xexd',
  kSessionReport = 'xbks',
  kImportDone = 'xind',
};

// Field names shared by the hooks that fill a report and the handlers that read it, so both sides
// must change together.
const char* const kSerial = "serial";
const char* const kText = "text";
const char* const kLine = "line";
const char* const kFinished = "finished";
const char* const kFailed = "failed";

// Empty outside tests, in which case FindBinkd is used. It belongs to the program rather than to
// one runner.
std::function<std::string()> gBinkdLookup;

const char* Ellipsis() {
  return "\xE2\x80\xA6";
}

// Follows symbolic links, so a link to a regular file passes. A directory or a path that stat
// cannot reach gives false.
bool IsFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The order of the checks matters: busy and noDirectory replace the counts altogether. With 12
// imported, 3 duplicates, no bad files and 2 files kept, the text has both sentences; with none
// kept, the second is left out.
std::string ImportLine(const ImportOutcome& outcome) {
  if (outcome.busy) {
    return "Another import of this inbound directory is running: it imports this mail too.";
  }
  if (outcome.noDirectory) return Importer::kNoDirectoryText;
  std::string text = "Imported " + GroupedNumber(outcome.imported) + " messages, " +
                     GroupedNumber(outcome.duplicates) + " duplicates deleted, " +
                     GroupedNumber(outcome.badFiles) + " bad files.";
  if (outcome.keptForNextRun > 0) {
    text += " " + GroupedNumber(outcome.keptForNextRun) +
            " files wait in the inbound for room on the disk.";
  }
  return text;
}

const char* KindName(ExchangeRunner::Kind kind) {
  switch (kind) {
    case ExchangeRunner::Kind::kImport:
      return "import";
    case ExchangeRunner::Kind::kExport:
      return "export";
    case ExchangeRunner::Kind::kPoll:
      break;
  }
  return "poll";
}

}  // namespace

// Counts the threads of runs that may still be at work, so the program can wait for them after
// its windows have gone. Shared with the threads' completion hooks, which outlive the runner.
struct ExchangeRunner::Gate {
  std::mutex lock;
  std::condition_variable changed;
  int32 active = 0;

  // Called before a part is launched, so the count can never miss a thread that already works.
  // Each Enter needs exactly one Leave, also when the launch fails.
  void Enter() {
    std::lock_guard<std::mutex> hold(lock);
    ++active;
  }
  // Comes last in a part, after its final report has been sent, so a count of zero means that no
  // report is still to come.
  void Leave() {
    std::lock_guard<std::mutex> hold(lock);
    --active;
    changed.notify_all();
  }
};

// What the window shows of the run going on (or the last one).
struct ExchangeRunner::State {
  std::string title;
  // One text for each line of the window. Start replaces the whole State, so no text or flag of an
  // earlier run survives into the next.
  std::string exportText, sessionText, binkdLine, importText, note;
  std::string node;
  // Once set it stays set for the run: a poll whose export failed still ends as failed when its
  // session and import go well.
  bool failed = false;
  bool stopped = false;
  // Set when the import starts and not cleared within the run. Stop and Finish use it to choose
  // and keep the note about the import.
  bool importing = false;
};

namespace {

// One for the program: the runs' threads may outlive the runner and its application.
std::shared_ptr<ExchangeRunner::Gate> TheGate() {
  // The function-local static makes one gate on first use; callers hold it by shared pointer, so
  // it stays valid for hooks that run late.
  static const auto gate = std::make_shared<ExchangeRunner::Gate>();
  return gate;
}

}  // namespace

ExchangeRunner::ExchangeRunner(std::string programDir)
    : BHandler("exchange runner"),
      programDir_(std::move(programDir)),
      state_(std::make_unique<State>()),
      gate_(TheGate()) {}

ExchangeRunner::~ExchangeRunner() = default;

void ExchangeRunner::SetBinkdLookupForTesting(std::function<std::string()> lookup) {
  gBinkdLookup = std::move(lookup);
}

bool ExchangeRunner::Start(Kind kind, const BMessage& settings, bool asked) {
  // A refusal must come before any member is changed, because the run going on still uses its
  // kind, settings and serial.
  if (running_) {
    Refuse(kind);
    return false;
  }
  running_ = true;
  kind_ = kind;
  asked_ = asked;
  // A copy for the whole run: settings changed during the export do not reach the session or the
  // import of the same poll.
  settings_ = settings;
  // Raised before any part starts, so that each report carries the new number. While run 5 goes
  // on, a late report of run 4 is dropped by OfThisRun.
  ++serial_;
  *state_ = State();
  if (asked_) OpenWindow();
  switch (kind) {
    case Kind::kImport:
      state_->title = "Import";
      StartImport();
      return true;
    case Kind::kExport:
      state_->title = "Export";
      StartExport();
      return true;
    case Kind::kPoll:
      break;
  }
  state_->node = NodeToPoll(settings_);
  const std::string host = settings_.GetString(NODE_HOST, "");
  state_->title = "Poll of " + (state_->node.empty() ? std::string("the node") : state_->node) +
                  (host.empty() ? std::string() : " (" + host + ")");
  // What would make binkd fail at once is told before anything else runs.
  const std::string config = programDir_ + "/" + kBinkdConfName;
  // Looked up here only to fail early; StartSession looks again, since the export runs in between.
  const std::string binkd = gBinkdLookup ? gBinkdLookup() : FindBinkd();
  if (binkd.empty()) {
    state_->sessionText = BinkdSession::FailureText(BinkdSession::Failure::kNotInstalled);
    state_->binkdLine = "binkd was found neither on the search path nor in /usr/sbin";
    state_->failed = true;
  } else if (state_->node.empty() || !IsFile(config)) {
    state_->sessionText =
        "No connection is set up: fill in \"Node address\", \"Node host\" and \"Session "
        "password\" in Mobek Setup and save.";
    state_->binkdLine = state_->node.empty() ? "no node address in the settings"
                                             : "no binkd.conf in " + programDir_;
    state_->failed = true;
  }
  if (state_->failed) {
    // Still returns true, because the run was accepted and has ended. The application then marks
    // the scheduled poll as made instead of trying again at the next tick.
    Finish();
    return true;
  }
  state_->exportText = std::string("Exporting") + Ellipsis();
  state_->importText = "Waits for the session.";
  Tell();
  StartExport();
  return true;
}

// Changes only the note. Here kind_ is the run going on and kind the one asked for.
void ExchangeRunner::Refuse(Kind kind) {
  if (kind_ == Kind::kPoll && kind == Kind::kPoll) {
    state_->note = "A poll is running already: this one was not started.";
  } else if (kind_ == Kind::kPoll) {
    state_->note = std::string("A poll is running: the ") + KindName(kind) +
                   " asked for was not started (the poll exports and imports too).";
  } else {
    state_->note = std::string("An ") + KindName(kind_) + " is running: the " + KindName(kind) +
                   " asked for was not started; ask again when it is done.";
  }
  // Opens a window only if there is none, so that the refusal is seen even when the run going on
  // is a silent poll of the schedule.
  if (!window_.IsValid()) OpenWindow();
  Tell();
}

void ExchangeRunner::StartExport() {
  exportStop_ = std::make_shared<std::atomic<bool>>(false);
  gate_->Enter();
  // The hook captures a messenger and copies, not this, because it runs on the exporter's thread
  // and may outlive the runner.
  const BMessenger self(this);
  const int32 serial = serial_;
  std::shared_ptr<Gate> gate = gate_;
  std::shared_ptr<std::atomic<bool>> stop = exportStop_;
  ExchangeReports reports;
  reports.to = self;
  reports.summaryInReport = true;
  new Exporter(
      settings_,
      // The stop flag lives as long as the exporter that reads it.
      [self, serial, gate, stop](const ExportOutcome& outcome) {
        BMessage done(kExportDone);
        done.AddInt32(kSerial, serial);
        done.AddBool(kFailed, !outcome.Succeeded());
        self.SendMessage(&done);
        gate->Leave();
      },
      exportStop_.get(), reports);
}

void ExchangeRunner::StartSession() {
  auto lock = std::make_unique<ImporterLock>();
  const std::string inbound = settings_.GetString(INBOUND, "");
  // Held while binkd runs, so the import of its exec line leaves the mail to ours; an import
  // that runs already keeps it, and binkd's then leaves its request with that one.
  if (!inbound.empty() && lock->Acquire(inbound) == B_OK) inboundLock_ = std::move(lock);
  // A fresh stop request for each session, shared with the job, so that Stop can reach binkd while
  // the job waits for it.
  binkdStop_ = std::make_shared<ChildStop>();
  BinkdPollRun run;
  run.binkd = gBinkdLookup ? gBinkdLookup() : FindBinkd();
  run.node = state_->node;
  run.config = programDir_ + "/" + kBinkdConfName;
  run.stop = binkdStop_;
  const int32 serial = serial_;
  const BMessage settings = settings_;
  std::shared_ptr<Gate> gate = gate_;
  state_->sessionText = std::string("Starting binkd") + Ellipsis();
  Tell();
  gate_->Enter();
  // The session object lives on the worker's thread alone. The runner sees it only through the
  // text copied into each report, so it needs no lock.
  auto job = [run, serial, settings, gate](const Worker& worker, BMessage*) {
    BinkdSession session;
    auto report = [&](bool finished) {
      BMessage state(kSessionReport);
      state.AddInt32(kSerial, serial);
      state.AddString(kText, session.Text());
      state.AddString(kLine, session.BinkdLine());
      state.AddBool(kFinished, finished);
      state.AddBool(kFailed, session.CurrentStep() == BinkdSession::Step::kFailed);
      worker.Report(state);
    };
    const status_t status = RunBinkdPoll(
        run, &session, [&] { report(false); }, settings);
    // A cancelled poll may return before the session has reached an end, so it is closed here,
    // ahead of the final report that reads its step and texts.
    if (status == B_CANCELED && !session.Finished()) session.Ended(-1, 15, false);
    // Sent whatever the outcome: SessionReport moves the run on only when a report has kFinished
    // set, and without one the run would never end.
    report(true);
    gate->Leave();
  };
  if (Worker::Start("Mobek poll", job, BMessage('xbko'), BMessenger(this)) != B_OK) {
    // The job will never run, so its Leave is made up for here; otherwise WaitForRunsToEnd would
    // wait out its whole timeout.
    gate_->Leave();
    inboundLock_.reset();
    state_->sessionText = "The poll could not be started.";
    state_->failed = true;
    Finish();
  }
}

void ExchangeRunner::StartImport() {
  state_->importing = true;
  state_->importText = std::string("Importing") + Ellipsis();
  Tell();
  gate_->Enter();
  const BMessenger self(this);
  const int32 serial = serial_;
  std::shared_ptr<Gate> gate = gate_;
  // Shared between the importer, which fills it through the raw pointer, and the hook, which keeps
  // it alive until its text has been made.
  auto outcome = std::make_shared<ImportOutcome>();
  ExchangeReports reports;
  reports.to = self;
  reports.summaryInReport = true;
  new Importer(
      settings_, outcome.get(),
      [self, serial, gate, outcome] {
        BMessage done(kImportDone);
        done.AddInt32(kSerial, serial);
        done.AddString(kText, ImportLine(*outcome));
        // Bad files and files left for lack of room mark the run as failed even when other mail
        // was imported. An outcome that is merely busy does not.
        done.AddBool(kFailed,
                     outcome->noDirectory || outcome->badFiles > 0 || outcome->keptForNextRun > 0);
        self.SendMessage(&done);
        gate->Leave();
      },
      reports);
}

void ExchangeRunner::MessageReceived(BMessage* message) {
  switch (message->what) {
    case MSG_EXCHANGE_PROGRESS:
      Progress(message);
      break;
    case kExportDone:
      ExportDone(message);
      break;
    case kSessionReport:
      SessionReport(message);
      break;
    case kImportDone:
      ImportDone(message);
      break;
    default:
      BHandler::MessageReceived(message);
      break;
  }
}

void ExchangeRunner::Progress(const BMessage* message) {
  // Progress that arrives after Finish would overwrite the final texts.
  if (!running_) return;
  const bool import =
      message->GetInt32(PROGRESS_RUN, 0) == static_cast<int32>(ExchangeRun::kImport);
  const bool final = message->GetBool(PROGRESS_FINAL, false);
  // Must stay ahead of the return below, or a failed import's last progress message would not
  // count.
  if (final && message->GetBool(PROGRESS_FAILED, false)) state_->failed = true;
  // The import's end is told by its outcome, in fewer words than its alert.
  if (import && final) return;
  (import ? state_->importText : state_->exportText) = ProgressText(*message);
  Tell();
}

bool ExchangeRunner::OfThisRun(const BMessage* message) const {
  // A report without a serial reads as -1, which matches no run, as the first run has number 1.
  return running_ && message->GetInt32(kSerial, -1) == serial_;
}

void ExchangeRunner::ExportDone(const BMessage* message) {
  if (!OfThisRun(message)) return;
  exportStop_.reset();
  if (kind_ != Kind::kPoll) {
    Finish();
    return;
  }
  // Also catches a stop requested after the exporter had ended but before its report was handled
  // here.
  if (state_->stopped) {
    // Stopped before binkd ran: nothing was called, nothing came in.
    state_->sessionText = "Not started: the poll was stopped.";
    state_->importText.clear();
    Finish();
    return;
  }
  StartSession();
}

void ExchangeRunner::SessionReport(const BMessage* message) {
  if (!OfThisRun(message)) return;
  state_->sessionText = message->GetString(kText, "");
  state_->binkdLine = message->GetString(kLine, "");
  if (!message->GetBool(kFinished, false)) {
    Tell();
    return;
  }
  binkdStop_.reset();
  // Must be released before StartImport, or our own import would find the inbound held, just as
  // the one from binkd's exec line does.
  inboundLock_.reset();
  // A session broken off by Stop may report failure; that is what the user asked for, so it does
  // not count as one.
  if (message->GetBool(kFailed, false) && !state_->stopped) state_->failed = true;
  if (state_->stopped) {
    state_->sessionText = "Stopped.";
    state_->importText = "What binkd received waits in the inbound for the next import.";
    Finish();
    return;
  }
  // Whatever the session brought, also before it broke off, is imported.
  StartImport();
}

void ExchangeRunner::ImportDone(const BMessage* message) {
  if (!OfThisRun(message)) return;
  state_->importText = message->GetString(kText, "");
  if (message->GetBool(kFailed, false)) state_->failed = true;
  Finish();
}

void ExchangeRunner::Stop() {
  if (!running_ || state_->stopped) return;
  state_->stopped = true;
  // Each pointer is set only for its own part, so the null checks select what there is to stop.
  // The run itself ends later, through that part's report.
  if (exportStop_ != nullptr) exportStop_->store(true);
  if (binkdStop_ != nullptr) binkdStop_->Request();
  state_->note = state_->importing
                     ? "The import goes on to its end, so no packet is left half read."
                     : std::string("Stopping") + Ellipsis();
  Tell();
}

bool ExchangeRunner::WaitForRunsToEnd(bigtime_t timeout) {
  const std::shared_ptr<Gate> gate = TheGate();
  std::unique_lock<std::mutex> hold(gate->lock);
  // The condition is tested first, so with no thread at work this returns true at once. False
  // means that the timeout passed with some still active.
  return gate->changed.wait_for(hold, std::chrono::microseconds(timeout),
                                [&gate] { return gate->active == 0; });
}

void ExchangeRunner::Finish() {
  // Cleared before Tell, so the window learns that the run is over, and OfThisRun rejects whatever
  // still arrives.
  running_ = false;
  const bool failed = state_->failed;
  // Stopped outranks failed: "Export" becomes "Export: stopped" even if something also went wrong.
  state_->title += state_->stopped ? ": stopped" : failed ? ": something went wrong" : ": done";
  if (state_->stopped && !state_->importing) state_->note.clear();
  // A poll of the schedule tells of a failure once, not every time the node is down.
  if (!asked_ && kind_ == Kind::kPoll) {
    // With scheduled polls that fail, fail, succeed and fail, the window opens at the first and
    // the fourth. Runs the user asked for leave lastScheduledFailed_ as it was.
    if (failed && !lastScheduledFailed_ && !window_.IsValid()) OpenWindow();
    lastScheduledFailed_ = failed;
  }
  Tell();
}

void ExchangeRunner::OpenWindow() {
  // Sends no state to the new window; that is left to the next Tell.
  if (!ActivateWindow(window_)) window_ = BMessenger(nullptr, new ExchangeWin());
}

void ExchangeRunner::Tell() {
  // Without a window nothing is sent, but State keeps the texts. Each message carries all of them,
  // so a window opened in the middle of a run is complete after one Tell.
  if (!window_.IsValid()) return;
  BMessage state(MSG_EXCHANGE_STATE);
  state.AddString(EXCHANGE_TITLE, state_->title);
  state.AddString(EXCHANGE_EXPORT, state_->exportText);
  state.AddString(EXCHANGE_SESSION, state_->sessionText);
  state.AddString(EXCHANGE_BINKD, state_->binkdLine);
  state.AddString(EXCHANGE_IMPORT, state_->importText);
  state.AddString(EXCHANGE_NOTE, state_->note);
  state.AddBool(EXCHANGE_RUNNING, running_);
  state.AddBool(EXCHANGE_FAILED, state_->failed);
  window_.SendMessage(&state);
}
