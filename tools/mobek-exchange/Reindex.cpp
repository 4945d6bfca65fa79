#include "Reindex.h"

#include <unistd.h>

#include <cstdio>

#include "StopSignals.h"
#include "app/Errors.h"
#include "storage/Index.h"
#include "storage/Query.h"
#include "storage/Volume.h"
#include "store/AttrNames.h"
#include "store/MailStore.h"
#include "store/Settings.h"

namespace {

int32 CountFlagged() {
  BVolume volume(MailDir);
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
  std::printf("Index made: %d messages wait for export.\n", static_cast<int>(CountFlagged()));
  return 0;
}
