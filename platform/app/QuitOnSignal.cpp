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
std::thread gReader;

// Runs in signal context: write() is the one thing it does, and errno is kept for the code the
// signal interrupted.
void OnSignal(int) {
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
  if (gReader.joinable()) return B_OK;
  if (gPipe[0] < 0 && ::pipe2(gPipe, O_CLOEXEC) != 0) return status_from_errno(errno);
  gReader = std::thread(ReadSignals, gPipe[0]);
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signal : kSignals) ::sigaction(signal, &action, nullptr);
  return B_OK;
}

void QuitOnSignal::Stop() {
  std::lock_guard<std::mutex> guard(gMutex);
  if (!gReader.joinable()) return;
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  for (int signal : kSignals) ::sigaction(signal, &action, nullptr);
  const char byte = kStop;
  while (::write(gPipe[1], &byte, 1) < 0 && errno == EINTR) {
  }
  gReader.join();
  // The pipe stays open: a handler already running when the defaults came back may still write
  // to it, and a closed (or reused) descriptor would take that byte instead.
}
