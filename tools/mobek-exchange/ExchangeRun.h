#pragma once
// One import or export run of the command line, over the same Importer and Exporter the
// reader starts: the run is waited for and its outcome becomes the exit status.

#include "app/Message.h"

enum class ExchangeKind { kImport, kExport };

// 0 when the run went through; 1 when a packet went bad, the export failed or the run could
// not start (its alert says why).
int RunExchange(ExchangeKind kind, const BMessage& settings);

// The number of bad files the importer's summary names, or -1 when `text` is not its summary.
int BadFilesInSummary(const std::string& text);
