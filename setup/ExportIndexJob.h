#pragma once
// The export index built on a worker, so that the setup tool's window never waits for a walk
// of the whole store: the window starts the job and hears of its progress now and then
// (MSG_INDEX_PROGRESS, "entries": int64) and of its end (MSG_INDEX_DONE, "status": int32,
// "flagged": int32, the messages found waiting). The end comes also when the job was stopped
// (with B_CANCELED), so the window can wait for it before the program ends.

#include <string>

#include "app/Messenger.h"
#include "app/Worker.h"

enum : uint32 {
  MSG_INDEX_PROGRESS = 'ixpg',
  MSG_INDEX_DONE = 'ixdn',
};

enum class IndexJob {
  kMakeOrRefresh,  // on saving: make a missing index, bring a stale one up to date
  kRebuild,        // on request: make it anew, replacing whatever stands in its place
};

// True when the export index of the mail directory `mailDir` is missing, stale or made for
// another folder, so that saving has to build it.
bool ExportIndexNeedsBuilding(const std::string& mailDir);

status_t StartExportIndexJob(IndexJob job, const std::string& mailDir, const BMessenger& window,
                             const Worker::StopFlag& stop);

// What the window's status line says while the job runs.
std::string ExportIndexProgressText(int64 entries);
