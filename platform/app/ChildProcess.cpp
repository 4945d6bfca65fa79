#include "app/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>

#include "app/Errors.h"
#include "app/OS.h"

extern char** environ;

ChildStop::ChildStop() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

ChildStop::~ChildStop() {
  if (fd_ >= 0) close(fd_);
}

void ChildStop::Request() {
  const uint64_t one = 1;
  if (fd_ >= 0) (void)!write(fd_, &one, sizeof one);
}

bool ChildStop::Requested() const {
  if (fd_ < 0) return false;
  pollfd fd = {fd_, POLLIN, 0};
  return poll(&fd, 1, 0) == 1;
}

namespace {

// A descriptor that becomes readable when the child ends, so one poll waits for its output and
// its end at once; -1 where the kernel has none (the wait then blocks without a limit).
int OpenProcessFd(pid_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  return -1;
#endif
}

// Keeps what fits in the result, hands it on, and drops the rest; false once the pipe is
// closed or empty.
bool ReadOutput(int fd, const ChildRun& run, std::string* output) {
  char buffer[16384];
  const ssize_t got = read(fd, buffer, sizeof buffer);
  if (got <= 0) return got < 0 && errno == EINTR;
  const size_t room = kMaxChildOutput - std::min(output->size(), kMaxChildOutput);
  output->append(buffer, std::min(room, static_cast<size_t>(got)));
  if (run.onOutput) run.onOutput(std::string_view(buffer, static_cast<size_t>(got)));
  return true;
}

bigtime_t Earliest(bigtime_t a, bigtime_t b) {
  if (a < 0) return b;
  if (b < 0) return a;
  return std::min(a, b);
}

enum class Ending { kEnded, kTimedOut, kStopped };

// Waits for the child's end and its output until `deadline` (system_time; < 0: none), sending
// it SIGTERM once a stop is requested and SIGKILL when it outlives its grace time.
Ending AwaitChild(pid_t pid, int outputFd, const ChildRun& run, bigtime_t deadline,
                  std::string* output) {
  const int processFd = OpenProcessFd(pid);
  const int stopFd = run.stop != nullptr ? run.stop->WaitFd() : -1;
  bigtime_t killAt = -1;  // after a stop request: when SIGKILL follows SIGTERM
  bool stopped = false;
  bool ended = processFd < 0 && deadline < 0 && outputFd < 0;
  while (!ended) {
    pollfd fds[3];
    nfds_t count = 0;
    if (processFd >= 0) fds[count++] = {processFd, POLLIN, 0};
    if (outputFd >= 0) fds[count++] = {outputFd, POLLIN, 0};
    if (stopFd >= 0 && !stopped) fds[count++] = {stopFd, POLLIN, 0};
    if (processFd < 0 && outputFd < 0) break;  // nothing to watch the child by: waitpid blocks
    int timeout = -1;
    const bigtime_t wake = processFd >= 0 ? Earliest(deadline, killAt) : -1;
    if (wake >= 0) {
      const bigtime_t left = wake - system_time();
      if (left <= 0) {
        if (killAt >= 0 && wake == killAt) {
          kill(pid, SIGKILL);
          killAt = -1;
          continue;
        }
        break;
      }
      timeout = static_cast<int>(std::min<bigtime_t>((left + 999) / 1000, 60 * 1000));
    }
    const int ready = poll(fds, count, timeout);
    if (ready < 0 && errno != EINTR) break;
    for (nfds_t i = 0; i < count && ready > 0; ++i) {
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == processFd) {
        ended = true;
      } else if (fds[i].fd == stopFd) {
        // The child is not reaped before this wait ends, so its pid cannot name another process.
        stopped = true;
        kill(pid, SIGTERM);
        killAt = system_time() + std::max<bigtime_t>(run.stopGrace, 0);
      } else if (!ReadOutput(outputFd, run, output)) {
        // The child closed its output; without a process descriptor its end follows at once.
        close(outputFd);
        outputFd = -1;
        if (processFd < 0) ended = true;
      }
    }
  }
  // What the child wrote before it ended; a grandchild holding the pipe open is not waited for.
  if (outputFd >= 0) {
    fcntl(outputFd, F_SETFL, fcntl(outputFd, F_GETFL) | O_NONBLOCK);
    while (ReadOutput(outputFd, run, output)) {
    }
    close(outputFd);
  }
  if (processFd >= 0) close(processFd);
  if (stopped) return Ending::kStopped;
  return ended || processFd < 0 ? Ending::kEnded : Ending::kTimedOut;
}

}  // namespace

status_t RunChildProcess(const ChildRun& run, ChildResult* result) {
  ChildResult ignored;
  if (result == nullptr) result = &ignored;
  *result = ChildResult();
  if (run.argv.empty() || run.argv[0].empty()) return B_BAD_VALUE;
  if (run.stop != nullptr && run.stop->Requested()) {
    result->stopped = true;
    return B_CANCELED;
  }
  std::vector<char*> args;
  for (const std::string& arg : run.argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  std::vector<char*> env;
  for (const std::string& entry : run.environment) env.push_back(const_cast<char*>(entry.c_str()));
  env.push_back(nullptr);

  int pipeFds[2] = {-1, -1};
  if (run.captureOutput && pipe2(pipeFds, O_CLOEXEC) != 0) return status_from_errno(errno);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!run.workingDir.empty())
    posix_spawn_file_actions_addchdir_np(&actions, run.workingDir.c_str());
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (run.captureOutput) {
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  }
  const bool searchPath = run.argv[0].find('/') == std::string::npos;
  char** envp = run.environment.empty() ? environ : env.data();
  pid_t pid = -1;
  const int spawned = searchPath ? posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp)
                                 : posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp);
  posix_spawn_file_actions_destroy(&actions);
  if (pipeFds[1] >= 0) close(pipeFds[1]);
  if (spawned != 0) {
    if (pipeFds[0] >= 0) close(pipeFds[0]);
    return status_from_errno(spawned);
  }

  const bigtime_t deadline = run.timeLimit >= 0 ? system_time() + run.timeLimit : -1;
  const Ending ending = AwaitChild(pid, pipeFds[0], run, deadline, &result->output);
  if (ending == Ending::kTimedOut) {
    kill(pid, SIGKILL);
    result->timedOut = true;
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return status_from_errno(errno);
  }
  result->exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result->signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  if (result->timedOut) {
    result->exitStatus = -1;
    return B_TIMED_OUT;
  }
  if (ending == Ending::kStopped) {
    result->stopped = true;
    return B_CANCELED;
  }
  return B_OK;
}
