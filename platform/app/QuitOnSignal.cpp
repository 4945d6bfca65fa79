#include "app/QuitOnSignal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <mutex>
#include <thread>

#include "app/AppDefs.h"
#include "app/Application.h"
#include "app/Errors.h"

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
constexpr char kQuit = 'q';
constexpr char kStop = 's';

std::mutex gMutex;
int gPipe[2] = {-1, -1};
// Never destroyed while it runs: a program that ends through exit() (Qt does when the display
// goes away) must not meet a joinable thread among the static objects.
std::thread* gReader = nullptr;
volatile std::sig_atomic_t gAsked = 0;

// Runs in signal context: it only writes to the pipe, and keeps errno for the code the signal
// interrupted. A second signal ends the program the ordinary way, for a quit that waits (in an
// alert, say) while the session wants it gone.
void OnSignal(int signal) {
  if (gAsked != 0) {
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    return;
  }
  gAsked = 1;
  const int saved = errno;
  const char byte = kQuit;
  [[maybe_unused]] ssize_t ignored = ::write(gPipe[1], &byte, 1);
  errno = saved;
}

void ReadSignals(int fd) {
  for (;;) {
    char byte = 0;
    const ssize_t got = ::read(fd, &byte, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0 || byte == kStop) return;
    if (be_app != nullptr) be_app->PostMessage(B_QUIT_REQUESTED);
  }
}

}  // namespace

status_t QuitOnSignal::Start() {
  std::lock_guard<std::mutex> guard(gMutex);
  if (gReader != nullptr) return B_OK;
  if (gPipe[0] < 0 && ::pipe2(gPipe, O_CLOEXEC) != 0) return status_from_errno(errno);
  gAsked = 0;
  gReader = new std::thread(ReadSignals, gPipe[0]);
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signal : kSignals) ::sigaction(signal, &action, nullptr);
  return B_OK;
}

void QuitOnSignal::Stop() {
  std::lock_guard<std::mutex> guard(gMutex);
  if (gReader == nullptr) return;
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  for (int signal : kSignals) ::sigaction(signal, &action, nullptr);
  const char byte = kStop;
  while (::write(gPipe[1], &byte, 1) < 0 && errno == EINTR) {
  }
  gReader->join();
  delete gReader;
  gReader = nullptr;
  // The pipe stays open: a handler already running when the defaults came back may still write
  // to it, and a closed (or reused) descriptor would take that byte instead.
}
