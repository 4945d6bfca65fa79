#include "ProgramFolder.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "crashmail_sandbox.h"
#include "packets/CharSet.h"
#include "storage/Index.h"
#include "storage/Volume.h"
#include "store/MailStore.h"
#include "store/Settings.h"

namespace fs = std::filesystem;

ProgramFolder::ProgramFolder() : root_(MakeTempDir("mobek-folder")) {
  if (root_.empty()) return;
  std::error_code error;
  for (const std::string& dir : {Areas(), Inbound(), Outbound(), root_ + "/home"})
    fs::create_directory(dir, error);
  fs::copy_file(MOBEK_EXCHANGE_PROGRAM, root_ + "/mobek-exchange", error);
  if (error) return;
  fs::copy(MOBEK_CHARSETS_DIR, root_ + "/CharSets", fs::copy_options::recursive, error);
  if (error) return;
  CharSet::SetCharSetDirectoryForTesting((root_ + "/CharSets").c_str());
  mailDir_ = new BDirectory(Areas().c_str());
  MailDir = mailDir_;
  BVolume volume(mailDir_);
  if (fs_create_index(volume, "Fido:Export", B_STRING_TYPE, 0) != B_OK) return;
  settings_.AddString(AREADIR, Areas().c_str());
  settings_.AddString(INBOUND, Inbound().c_str());
  settings_.AddString(OUTBOUND, Outbound().c_str());
  settings_.AddString(ORIGIN, "Point of test");
  ok_ = SaveSettings();
}

ProgramFolder::~ProgramFolder() {
  MailDir = nullptr;
  delete mailDir_;
  CharSet::SetCharSetDirectoryForTesting(nullptr);
  RemoveTree(root_);
}

bool ProgramFolder::SaveSettings() {
  return ::SaveSettings(root_.c_str(), settings_) == B_OK;
}

bool ProgramFolder::AddProgram(const std::string& source, const std::string& name) {
  std::error_code error;
  fs::copy_file(source, root_ + "/" + name, fs::copy_options::overwrite_existing, error);
  return !error;
}

ProgramFolder::Result ProgramFolder::Run(const std::vector<std::string>& args, int seconds) {
  return RunProgram("mobek-exchange", args, seconds);
}

ProgramResult RunFolderProgram(const std::string& folder, const std::string& name,
                               const std::vector<std::string>& args, int seconds,
                               const std::vector<std::string>& prefix) {
  ProgramResult result;
  std::vector<std::string> argv = prefix;
  argv.push_back(folder + "/" + name);
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> arguments;
  for (std::string& arg : argv) arguments.push_back(arg.data());
  arguments.push_back(nullptr);
  const char* path = std::getenv("PATH");
  std::vector<std::string> env = {
      "HOME=" + folder + "/home", "XDG_DATA_HOME=" + folder + "/home/data",
      "XDG_CONFIG_HOME=" + folder + "/home/config", "XDG_RUNTIME_DIR=" + folder + "/home",
      std::string("PATH=") + (path != nullptr ? path : "/usr/bin:/bin")};
  for (const char* keep : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS", "LSAN_OPTIONS"}) {
    if (const char* value = std::getenv(keep)) env.push_back(std::string(keep) + "=" + value);
  }
  std::vector<char*> envp;
  for (std::string& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);

  const std::string outputFile = folder + "/run.out";
  unlink(outputFile.c_str());
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputFile.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0666);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  pid_t pid = -1;
  const int spawned =
      posix_spawnp(&pid, argv[0].c_str(), &actions, nullptr, arguments.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return result;
  // The run is waited for with a bound: a program that hangs fails the test instead of
  // stopping it.
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (pidfd >= 0) {
    struct pollfd ended = {pidfd, POLLIN, 0};
    int ready;
    while ((ready = poll(&ended, 1, seconds * 1000)) < 0 && errno == EINTR) {
    }
    close(pidfd);
    if (ready == 0) {
      kill(pid, SIGKILL);
      result.timedOut = true;
    }
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  std::ifstream in(outputFile, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  result.output = text.str();
  return result;
}
