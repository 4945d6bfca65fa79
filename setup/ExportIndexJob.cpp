#include "ExportIndexJob.h"

#include <chrono>
#include <cstdio>

#include "storage/Index.h"
#include "storage/Query.h"
#include "storage/Volume.h"
#include "store/AttrNames.h"

namespace {

// The window hears of the progress at most this often, however fast the walk goes.
constexpr auto kReportEvery = std::chrono::milliseconds(100);
// The result message the worker sends itself; the job's own end report is what counts.
constexpr uint32 kJobOver = 'ixov';

int32 CountFlagged(const std::string& mailDir) {
  BVolume volume;
  if (volume.SetToDirectoryPath(mailDir.c_str()) != B_OK) return 0;
  BQuery query;
  query.SetVolume(&volume);
  query.SetPredicate("Fido:Export = 'A'");
  if (query.Fetch() != B_OK) return 0;
  int32 count = 0;
  entry_ref ref;
  while (query.GetNextRef(&ref) == B_OK) count++;
  return count + static_cast<int32>(query.UnreadableFiles().size());
}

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
    done.AddInt32("flagged", status == B_OK ? CountFlagged(mailDir) : 0);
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
