#pragma once
// AreaCleaner: one maintenance walk over one area directory. Every entry counts as processed;
// a regular file older than the maximum age (by its creation time, against the reference time
// the cleaner was given) is deleted through the message store, so every window hears of it as
// 'mdel', unless its "Fido:Flags" holds one of the bits that keep a message (export, new,
// unanswered, keep).

#include <ctime>
#include <functional>

#include "app/EntryRef.h"
#include "app/SupportDefs.h"

struct AreaCounts {
  int32 processed = 0;
  int32 deleted = 0;
  bool stopped = false;  // the walk was told to stop before it reached the end
};

class MaintPass;

class AreaCleaner {
 public:
  // Flag bits that keep an old message.
  static constexpr uint16 kKeepFlags = 0x0F;

  // The pass (may be null) is asked between files whether to stop, so a stop takes effect after
  // the current file rather than at the end of the area, and paces the deletion notices.
  AreaCleaner(time_t maxAge, time_t referenceTime, MaintPass* pass);

  // Cleans the area directory `area`; a reference that names no directory counts nothing.
  AreaCounts Clean(const entry_ref& area) const;

  // Tests: called before each entry of an area is looked at, on the cleaning thread.
  using EntryHook = std::function<void(const char* area, const char* entry)>;
  static void SetEntryHookForTesting(EntryHook hook);

 private:
  time_t maxAge_;
  time_t referenceTime_;
  MaintPass* pass_;
};
