#include "ExchangeLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <system_error>

#include "app/Errors.h"

namespace {

// Writes all of `bytes`; false when the descriptor takes no more.
bool WriteAll(int fd, const char* bytes, size_t length) {
  while (length > 0) {
    const ssize_t done = write(fd, bytes, length);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return false;
    bytes += done;
    length -= static_cast<size_t>(done);
  }
  return true;
}

// Not blocking on open, so that a pipe in the log's place cannot hang the run.
int OpenLog(const std::string& path) {
  return open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK,
              0600);
}

}  // namespace

status_t ExchangeLog::Start(const std::string& folder, const char* command) {
  const std::string path = folder + "/" + kFileName;
  int fd = OpenLog(path);
  if (fd < 0) return status_from_errno(errno);
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return B_BAD_TYPE;
  }
  if (st.st_size > kMaxBytes && rename(path.c_str(), (path + ".1").c_str()) == 0) {
    close(fd);
    fd = OpenLog(path);
    if (fd < 0) return status_from_errno(errno);
  }
  char header[128];
  const time_t now = std::time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  char when[32];
  std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &local);
  const int length =
      std::snprintf(header, sizeof header, "--- mobek-exchange %s, %s\n", command, when);
  if (length > 0) WriteAll(fd, header, static_cast<size_t>(length));

  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) {
    const status_t error = status_from_errno(errno);
    close(fd);
    return error;
  }
  std::fflush(stdout);
  savedStdout_ = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
  if (savedStdout_ < 0 || dup2(pipeFds[1], STDOUT_FILENO) < 0) {
    const status_t error = status_from_errno(errno);
    if (savedStdout_ >= 0) close(savedStdout_);
    savedStdout_ = -1;
    close(pipeFds[0]);
    close(pipeFds[1]);
    close(fd);
    return error;
  }
  close(pipeFds[1]);
  logFd_ = fd;
  readFd_ = pipeFds[0];
  try {
    copier_ = std::thread([this] { Copy(); });
  } catch (const std::system_error&) {
    Stop();
    return B_NO_MEMORY;
  }
  return B_OK;
}

void ExchangeLog::Copy() {
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(readFd_, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return;
    // The terminal or the mailer first; a log that fills up must not stop the run.
    if (beforeOutput_) beforeOutput_();
    WriteAll(savedStdout_, buffer, static_cast<size_t>(got));
    WriteAll(logFd_, buffer, static_cast<size_t>(got));
  }
}

void ExchangeLog::Stop() {
  if (savedStdout_ < 0) return;
  std::fflush(stdout);
  // Standard output back in place closes the pipe's last writer: the copier reads to its end.
  dup2(savedStdout_, STDOUT_FILENO);
  if (copier_.joinable()) copier_.join();
  close(savedStdout_);
  savedStdout_ = -1;
  if (readFd_ >= 0) close(readFd_);
  readFd_ = -1;
  if (logFd_ >= 0) close(logFd_);
  logFd_ = -1;
}
