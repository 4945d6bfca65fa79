#include "Reindex.h"

#include <chrono>
#include <cstdio>
#include <string>

#include "StopSignals.h"
#include "TerminalProgress.h"
#include "app/Errors.h"
#include "packets/ExportQuery.h"
#include "storage/Index.h"
#include "store/AttrNames.h"
#include "store/MailStore.h"
#include "store/Settings.h"

int RunReindex(const BMessage& settings, TerminalProgress* progress) {
  const char* areaDir = settings.GetString(AREADIR, "");
  const std::atomic<bool>* stop = StopRequested();
  std::printf("Building the export index of %s from the files.\n", areaDir);
  std::fflush(stdout);
  // The terminal hears at most ten times a second, however fast the walk goes.
  auto lastShown = std::chrono::steady_clock::time_point();
  const status_t status = fs_rebuild_index(areaDir, FLAGEXPORT, B_STRING_TYPE, [&](int64 entries) {
    const auto now = std::chrono::steady_clock::now();
    if (progress != nullptr && now - lastShown >= std::chrono::milliseconds(100)) {
      lastShown = now;
      progress->Show(std::to_string(entries) + " files and folders looked at");
    }
    return !stop->load();
  });
  if (progress != nullptr) progress->EndLine();
  if (status != B_OK) {
    std::printf(status == B_CANCELED ? "Stopped: the index is left as it was.\n"
                                     : "The index cannot be made (%s).\n",
                strerror_status(status));
    return 1;
  }
  std::printf("Index made: %d messages wait for export.\n",
              static_cast<int>(CountFlagged(MailDir)));
  return 0;
}
