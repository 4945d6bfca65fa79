#pragma once
// Ctrl-C, the end of a session (SIGHUP) and a shutdown (SIGTERM) ask a run of the command line
// to stop instead of ending the process where it stands: the export finishes the message it
// is writing, closes its packet whole, lets go of the busy flag and leaves the rest flagged; a
// rebuild of the index stops without changing anything. A second signal ends the process at
// once, as it would without us.

#include <atomic>

// Installs the handlers; the flag turns true at the first of the three signals.
void StopOnSignals();
const std::atomic<bool>* StopRequested();
// The signal that asked to stop, or 0.
int StopSignal();
