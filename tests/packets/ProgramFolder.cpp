#include "ProgramFolder.h"

#include <fcntl.h>
#include <spawn.h>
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

ProgramFolder::Result ProgramFolder::Run(const std::vector<std::string>& args, int seconds) {
  Result result;
  // timeout(1) bounds the run: a program that hangs fails the test instead of stopping it.
  std::vector<std::string> argv = {"timeout", "-s", "KILL", std::to_string(seconds),
                                   root_ + "/mobek-exchange"};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> arguments;
  for (std::string& arg : argv) arguments.push_back(arg.data());
  arguments.push_back(nullptr);
  const char* path = std::getenv("PATH");
  std::vector<std::string> env = {
      "HOME=" + root_ + "/home", "XDG_DATA_HOME=" + root_ + "/home/data",
      "XDG_CONFIG_HOME=" + root_ + "/home/config", "XDG_RUNTIME_DIR=" + root_ + "/home",
      std::string("PATH=") + (path != nullptr ? path : "/usr/bin:/bin")};
  std::vector<char*> envp;
  for (std::string& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);

  const std::string outputFile = root_ + "/run.out";
  unlink(outputFile.c_str());
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputFile.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  pid_t pid = -1;
  const int spawned =
      posix_spawnp(&pid, "timeout", &actions, nullptr, arguments.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return result;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // timeout(1) reports a killed run as 128 + 9.
  if (WIFEXITED(status) && WEXITSTATUS(status) != 137) result.exitStatus = WEXITSTATUS(status);
  std::ifstream in(outputFile, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  result.output = text.str();
  return result;
}
