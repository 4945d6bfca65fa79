#include "ExportIndexJob.h"

#include <chrono>
#include <cstdio>

#include "packets/ExportQuery.h"
#include "storage/Directory.h"
#include "storage/Index.h"
#include "storage/Volume.h"
#include "store/AttrNames.h"

namespace {

// The window hears of the progress at most this often, however fast the walk goes.
constexpr auto kReportEvery = std::chrono::milliseconds(100);
// The result message the worker sends itself; the job's own end report is what counts.
constexpr uint32 kJobOver = 'ixov';

}  // namespace

bool ExportIndexNeedsBuilding(const std::string& mailDir) {
  BVolume volume;
  if (volume.SetToDirectoryPath(mailDir.c_str()) != B_OK) return true;
  return fs_index_state(volume, FLAGEXPORT) != IndexState::kCurrent;
}

status_t StartExportIndexJob(IndexJob job, const std::string& mailDir, const BMessenger& window,
                             const Worker::StopFlag& stop) {
  auto work = [job, mailDir](const Worker& worker, BMessage*) {
    auto lastReport = std::chrono::steady_clock::now() - kReportEvery;
    const IndexProgress progress = [&](int64 entries) {
      const auto now = std::chrono::steady_clock::now();
      if (now - lastReport >= kReportEvery) {
        lastReport = now;
        BMessage report(MSG_INDEX_PROGRESS);
        report.AddInt64("entries", entries);
        worker.Report(report);
      }
      return !worker.Stopped();
    };
    status_t status;
    if (job == IndexJob::kRebuild) {
      status = fs_rebuild_index(mailDir.c_str(), FLAGEXPORT, B_STRING_TYPE, progress);
    } else {
      BVolume volume;
      status = volume.SetToDirectoryPath(mailDir.c_str());
      if (status == B_OK) status = fs_create_index(volume, FLAGEXPORT, B_STRING_TYPE, 0, progress);
    }
    BMessage done(MSG_INDEX_DONE);
    done.AddInt32("status", status);
    const BDirectory dir(mailDir.c_str());
    done.AddInt32("flagged", status == B_OK ? CountFlagged(&dir) : 0);
    worker.Report(done);
  };
  return Worker::Start("Mobek index", work, BMessage(kJobOver), window, stop);
}

std::string ExportIndexProgressText(int64 entries) {
  char text[128];
  std::snprintf(text, sizeof text, "Building the export index: %lld files looked at\xE2\x80\xA6",
                static_cast<long long>(entries));
  return text;
}
