#include "Reindex.h"

#include <unistd.h>

#include <cstdio>

#include "StopSignals.h"
#include "app/Errors.h"
#include "packets/ExportQuery.h"
#include "storage/Index.h"
#include "store/AttrNames.h"
#include "store/MailStore.h"
#include "store/Settings.h"

int RunReindex(const BMessage& settings) {
  const char* areaDir = settings.GetString(AREADIR, "");
  const bool terminal = isatty(STDERR_FILENO) == 1;
  const std::atomic<bool>* stop = StopRequested();
  std::printf("Building the export index of %s from the files.\n", areaDir);
  std::fflush(stdout);
  const status_t status = fs_rebuild_index(areaDir, FLAGEXPORT, B_STRING_TYPE, [&](int64 entries) {
    if (terminal) {
      std::fprintf(stderr, "\r%lld files and folders looked at", static_cast<long long>(entries));
      std::fflush(stderr);
    }
    return !stop->load();
  });
  if (terminal) std::fprintf(stderr, "\n");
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
