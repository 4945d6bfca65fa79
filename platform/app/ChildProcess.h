#pragma once
// Runs another program as a child process and waits for it: started without a shell, its input
// from /dev/null so it never waits for a terminal, killed once its time limit passes.

#include <string>
#include <vector>

#include "app/SupportDefs.h"

struct ChildRun {
  // The program and its arguments; a program name without '/' is looked up on the search path.
  std::vector<std::string> argv;
  std::string workingDir;                // empty: the caller's
  std::vector<std::string> environment;  // "NAME=value" entries; empty: the caller's
  bigtime_t timeLimit = -1;              // microseconds until the child is killed; < 0: none
  // Standard output and error are gathered into the result; otherwise standard output goes to
  // /dev/null and standard error stays the caller's.
  bool captureOutput = false;
};

struct ChildResult {
  int exitStatus = -1;  // -1 when the child ended by a signal (or did not run)
  int signal = 0;       // the signal that ended the child, if one did
  bool timedOut = false;
  // What the child wrote, as it came; at most kMaxChildOutput bytes, the rest is read and dropped
  // so that the child never blocks on a full pipe.
  std::string output;
};

constexpr size_t kMaxChildOutput = 1 << 20;

// B_OK once the child has ended (its status is in `result`), B_TIMED_OUT when it was killed at
// the time limit, the error of starting it otherwise.
status_t RunChildProcess(const ChildRun& run, ChildResult* result);
