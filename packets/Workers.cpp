#include "packets/Workers.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace {

// Enough to keep a disk's queue full; more only contend for the same locks.
constexpr size_t kMaxWorkers = 8;
// Below this many items a thread costs more than it saves.
constexpr size_t kItemsPerWorker = 64;

}  // namespace

size_t FileWorkerCount() {
  const size_t hardware = std::max<size_t>(1, std::thread::hardware_concurrency());
  return std::min(kMaxWorkers, hardware);
}

void RunWorkers(size_t count, size_t threads,
                const std::function<void(const std::function<bool(size_t*)>& next)>& body) {
  std::atomic<size_t> cursor{0};
  const std::function<bool(size_t*)> next = [&cursor, count](size_t* index) {
    const size_t taken = cursor.fetch_add(1, std::memory_order_relaxed);
    if (taken >= count) return false;
    *index = taken;
    return true;
  };
  const size_t wanted = std::max<size_t>(1, std::min(threads, count / kItemsPerWorker));
  std::vector<std::thread> started;
  for (size_t i = 1; i < wanted; i++) started.emplace_back([&body, &next] { body(next); });
  body(next);  // the calling thread works too
  for (std::thread& thread : started) thread.join();
}
