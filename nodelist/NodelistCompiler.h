#pragma once
// Compiling the nodelist into its index (NodelistIndex.h): the newest weekly list with the
// nodediffs that continue it applied, then the point list, every system line read; a damaged
// line is left out with a trace and the rest still compiles. The index is written under a
// passing name and renamed into place, owner-only, so a reader never meets half a file.

#include <string>
#include <vector>

#include "app/Message.h"
#include "nodelist/NodeEntry.h"
#include "nodelist/NodelistSources.h"

struct CompileReport {
  size_t systems = 0;  // entries in the index
  size_t damaged = 0;  // lines left out
  size_t diffsApplied = 0;
  std::vector<std::string> traces;  // one line each, as printed
};

// Reads the lines of `text` (a list named `name` in traces) into `entries`.
void ReadListText(const std::string& text, const std::string& name, std::vector<NodeEntry>* entries,
                  CompileReport* report);
// The index bytes for `entries` (any order; of two entries with one address the later counts).
std::string BuildIndexBytes(std::vector<NodeEntry> entries, const NodelistSources& sources);
// Compiles `sources` into the index file at `indexPath`; B_OK once it is in place.
status_t CompileNodelist(const NodelistSources& sources, const std::string& indexPath,
                         CompileReport* report);

// What the reader does in the background: compiles the lists the settings name into the index
// beside the store when the index was made from other files (or is missing), and removes an
// index when the settings name no list any more. `compiled` tells whether anything was written.
status_t UpdateNodelistIndex(const BMessage& settings, const std::string& indexPath,
                             CompileReport* report, bool* compiled);
