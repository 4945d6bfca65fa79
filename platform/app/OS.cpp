#include "app/OS.h"

#include <unistd.h>
#include <cerrno>
#include <ctime>

#include "app/LooperRegistry.h"

namespace {

bigtime_t ReadClock(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return static_cast<bigtime_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

}  // namespace

bigtime_t system_time() {
  return ReadClock(CLOCK_MONOTONIC);
}

uint32 real_time_clock() {
  return static_cast<uint32>(time(nullptr));
}

bigtime_t real_time_clock_usecs() {
  return ReadClock(CLOCK_REALTIME);
}

status_t snooze(bigtime_t microseconds) {
  if (microseconds <= 0) return B_OK;
  timespec delay{};
  delay.tv_sec = static_cast<time_t>(microseconds / 1000000);
  delay.tv_nsec = static_cast<long>(microseconds % 1000000) * 1000;
  int err = clock_nanosleep(CLOCK_MONOTONIC, 0, &delay, nullptr);
  return err == EINTR ? B_INTERRUPTED : (err == 0 ? B_OK : status_from_errno(err));
}

thread_id find_thread(const char* name) {
  if (name == nullptr) return static_cast<thread_id>(gettid());
  return looper_registry::ThreadByName(name);
}
