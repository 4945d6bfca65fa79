#include "maint/MaintPass.h"

#include <chrono>

namespace {

// Long enough for a busy main thread; a window that lost notices must not stall the pass.
constexpr std::chrono::seconds kGiveUp(2);

}  // namespace

MaintPass::MaintPass(int32 maxInFlight) : maxInFlight(maxInFlight) {}

void MaintPass::Stop() {
  stopped.store(true);
  std::lock_guard<std::mutex> lock(mutex);
  room.notify_all();
}

void MaintPass::WaitAndNoteNotice() {
  if (maxInFlight <= 0) return;
  std::unique_lock<std::mutex> lock(mutex);
  const bool hasRoom = room.wait_for(lock, kGiveUp, [this] {
    return inFlight < maxInFlight || stopped.load(std::memory_order_relaxed);
  });
  // Notices that never came through (a window turned them away) are given up on.
  if (!hasRoom) inFlight = 0;
  inFlight++;
}

void MaintPass::NoticeNotSent() {
  if (maxInFlight <= 0) return;
  std::lock_guard<std::mutex> lock(mutex);
  if (inFlight > 0) inFlight--;
  room.notify_one();
}

void MaintPass::NoticeHandled() {
  if (maxInFlight <= 0) return;
  std::lock_guard<std::mutex> lock(mutex);
  if (inFlight > 0) inFlight--;
  room.notify_one();
}
