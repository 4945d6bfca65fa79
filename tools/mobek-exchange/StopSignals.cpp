#include "StopSignals.h"

#include <signal.h>

#include <csignal>

namespace {

std::atomic<bool> g_stop{false};
volatile std::sig_atomic_t g_signal = 0;

void AskToStop(int signal) {
  // Only what a handler may do: two stores.
  g_signal = signal;
  g_stop.store(true);
}

}  // namespace

void StopOnSignals() {
  static_assert(std::atomic<bool>::is_always_lock_free);
  struct sigaction action = {};
  action.sa_handler = AskToStop;
  sigemptyset(&action.sa_mask);
  // The first signal is ours; the next one finds the default in place again and ends the run.
  action.sa_flags = SA_RESETHAND | SA_RESTART;
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
}

const std::atomic<bool>* StopRequested() {
  return &g_stop;
}

int StopSignal() {
  return g_signal;
}
