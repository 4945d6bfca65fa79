#pragma once
// One import, export or reindex run of the command line, over the same Importer and Exporter
// the reader starts: the run is waited for and its outcome becomes the exit status.

#include <string>

#include "app/Message.h"

class TerminalProgress;

enum class ExchangeKind { kImport, kExport };

// Exit statuses.
constexpr int kExitDone = 0;      // all went through
constexpr int kExitLeft = 1;      // a packet went bad, or messages were left (a busy
                                  // destination, a file that cannot be read, a failure)
constexpr int kExitUsage = 2;     // a wrong command line, or settings that cannot be used
constexpr int kExitSignal = 128;  // plus the signal that stopped the run cleanly

// The run of `command` ("import", "export", "reindex") with the settings file of `folder`;
// kExitUsage for another command.
int RunExchangeCommand(const std::string& folder, const char* command);

// kExitDone when the run went through, also for an import that found another one running (that
// one imports the mail); kExitLeft otherwise (its alert says why). The run's progress goes to
// `progress` (may be null).
int RunExchange(ExchangeKind kind, const BMessage& settings, TerminalProgress* progress = nullptr);
