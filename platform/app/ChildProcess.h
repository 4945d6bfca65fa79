#pragma once
// Runs another program as a child process and waits for it: started without a shell, its input
// from /dev/null so it never waits for a terminal, killed once its time limit passes. Its output
// can be handed over as it comes, and another thread can ask it to stop.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/SupportDefs.h"

// A request to stop a running child, made from any thread: the child is sent SIGTERM, and
// SIGKILL once its grace time has passed. A request made before the child starts stops it at
// once. Shared between the thread that runs the child and the one that may stop it.
class ChildStop {
 public:
  ChildStop();
  ~ChildStop();
  ChildStop(const ChildStop&) = delete;
  ChildStop& operator=(const ChildStop&) = delete;

  void Request();
  bool Requested() const;
  // Readable once a stop was requested (for the wait of RunChildProcess).
  int WaitFd() const { return fd_; }

 private:
  int fd_ = -1;
};

struct ChildRun {
  // The program and its arguments; a program name without '/' is looked up on the search path.
  std::vector<std::string> argv;
  std::string workingDir;                // empty: the caller's
  std::vector<std::string> environment;  // "NAME=value" entries; empty: the caller's
  bigtime_t timeLimit = -1;              // microseconds until the child is killed; < 0: none
  // Standard output and error are gathered into the result; otherwise standard output goes to
  // /dev/null and standard error stays the caller's.
  bool captureOutput = false;
  // With captureOutput: called on the waiting thread with each piece of output as it comes, in
  // order (pieces are not split at lines). Everything is still gathered into the result.
  std::function<void(std::string_view piece)> onOutput;
  std::shared_ptr<ChildStop> stop;        // may be null
  bigtime_t stopGrace = 5 * 1000 * 1000;  // from SIGTERM to SIGKILL after a stop request
};

struct ChildResult {
  int exitStatus = -1;  // -1 when the child ended by a signal (or did not run)
  int signal = 0;       // the signal that ended the child, if one did
  bool timedOut = false;
  bool stopped = false;  // a stop request ended it
  // What the child wrote, as it came; at most kMaxChildOutput bytes, the rest is read and dropped
  // so that the child never blocks on a full pipe.
  std::string output;
};

constexpr size_t kMaxChildOutput = 1 << 20;

// B_OK once the child has ended (its status is in `result`), B_TIMED_OUT when it was killed at
// the time limit, B_CANCELED when a stop request ended it, the error of starting it otherwise.
status_t RunChildProcess(const ChildRun& run, ChildResult* result);
