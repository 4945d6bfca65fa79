#include "app/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>

#include "app/Errors.h"
#include "app/OS.h"

extern char** environ;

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

// Keeps what fits in the result and drops the rest; false once the pipe is closed or empty.
bool ReadOutput(int fd, std::string* output) {
  char buffer[16384];
  const ssize_t got = read(fd, buffer, sizeof buffer);
  if (got <= 0) return got < 0 && errno == EINTR;
  const size_t room = kMaxChildOutput - std::min(output->size(), kMaxChildOutput);
  output->append(buffer, std::min(room, static_cast<size_t>(got)));
  return true;
}

// Waits for the child's end and its output until `deadline` (system_time; < 0: none). False
// when the deadline came first.
bool AwaitChild(pid_t pid, int outputFd, bigtime_t deadline, std::string* output) {
  const int processFd = OpenProcessFd(pid);
  bool ended = processFd < 0 && deadline < 0 && outputFd < 0;
  while (!ended) {
    pollfd fds[2];
    nfds_t count = 0;
    if (processFd >= 0) fds[count++] = {processFd, POLLIN, 0};
    if (outputFd >= 0) fds[count++] = {outputFd, POLLIN, 0};
    if (count == 0) break;  // nothing to watch the child by: the wait below blocks
    int timeout = -1;
    if (deadline >= 0 && processFd >= 0) {
      const bigtime_t left = deadline - system_time();
      if (left <= 0) break;
      timeout = static_cast<int>(std::min<bigtime_t>((left + 999) / 1000, 60 * 1000));
    }
    const int ready = poll(fds, count, timeout);
    if (ready < 0 && errno != EINTR) break;
    for (nfds_t i = 0; i < count && ready > 0; ++i) {
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == processFd) {
        ended = true;
      } else if (!ReadOutput(outputFd, output)) {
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
    while (ReadOutput(outputFd, output)) {
    }
    close(outputFd);
  }
  if (processFd >= 0) close(processFd);
  return ended || processFd < 0;
}

}  // namespace

status_t RunChildProcess(const ChildRun& run, ChildResult* result) {
  ChildResult ignored;
  if (result == nullptr) result = &ignored;
  *result = ChildResult();
  if (run.argv.empty() || run.argv[0].empty()) return B_BAD_VALUE;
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
  if (!AwaitChild(pid, pipeFds[0], deadline, &result->output)) {
    kill(pid, SIGKILL);
    result->timedOut = true;
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return status_from_errno(errno);
  }
  if (result->timedOut) return B_TIMED_OUT;
  result->exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result->signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return B_OK;
}
