#pragma once
// MaintPass: what the maintenance window and the workers of one pass share: the stop flag, and
// the count of deletion notices still on their way, which holds the workers back so that no
// window's queue fills and turns a notice away (the window's count stands for all windows,
// since the main thread serves them in turn).

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "app/SupportDefs.h"

class MaintPass {
 public:
  // Notices that may be on their way at once; 0 paces nothing (no window hears them).
  explicit MaintPass(int32 maxInFlight);

  void Stop();  // also wakes the workers that wait
  bool IsStopped() const { return stopped.load(std::memory_order_relaxed); }

  // Worker: before a deletion, waits while the notices on their way are at the limit (until
  // the window takes some in, the pass stops, or a time-out gives them up as lost); then
  // counts the deletion's notice. NoticeNotSent takes it back when no notice went out.
  void WaitAndNoteNotice();
  void NoticeNotSent();
  // Window: a notice came through.
  void NoticeHandled();

 private:
  std::atomic<bool> stopped{false};
  const int32 maxInFlight;
  std::mutex mutex;
  std::condition_variable room;
  int32 inFlight = 0;
};
