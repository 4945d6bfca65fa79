#pragma once
// One poll of the node by binkd, "binkd -p -P <node> <config>", run as a child process whose
// output is read as it comes: each line goes to a BinkdSession, so whoever waits for the poll
// hears of every step. The caller's thread waits (a worker's, never a window's).

#include <functional>
#include <memory>
#include <string>

#include "app/ChildProcess.h"
#include "app/Message.h"
#include "packets/BinkdSession.h"

// The binkd program: on the search path, else in the system folders Debian installs it into
// (/usr/sbin is on no user's search path). "" when there is none.
std::string FindBinkd();

// True when the node's busy flag (".bsy", or binkd's call flag ".csy") lies in the outbound of
// the settings, so that binkd will not call it now.
bool NodeBusyFlagHeld(const BMessage& settings, const std::string& node);

struct BinkdPollRun {
  std::string binkd;   // the program (FindBinkd)
  std::string node;    // "2:500/17"
  std::string config;  // binkd.conf
  std::shared_ptr<ChildStop> stop;
};

// Runs the poll to its end. `changed` (may be null) is called on this thread whenever the
// session's step or text changed. B_OK once binkd ended (the session tells how it went), the
// error of starting binkd otherwise (the session says so too), B_CANCELED when stopped.
status_t RunBinkdPoll(const BinkdPollRun& run, BinkdSession* session,
                      const std::function<void()>& changed, const BMessage& settings);
