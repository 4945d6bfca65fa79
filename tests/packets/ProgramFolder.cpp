#include "ProgramFolder.h"

#include <cstdlib>
#include <filesystem>

#include "app/ChildProcess.h"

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
  ChildRun run;
  run.argv = prefix;
  run.argv.push_back(folder + "/" + name);
  run.argv.insert(run.argv.end(), args.begin(), args.end());
  const char* path = std::getenv("PATH");
  run.environment = {"HOME=" + folder + "/home", "XDG_DATA_HOME=" + folder + "/home/data",
                     "XDG_CONFIG_HOME=" + folder + "/home/config",
                     "XDG_RUNTIME_DIR=" + folder + "/home",
                     std::string("PATH=") + (path != nullptr ? path : "/usr/bin:/bin")};
  for (const char* keep : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS", "LSAN_OPTIONS"}) {
    if (const char* value = std::getenv(keep))
      run.environment.push_back(std::string(keep) + "=" + value);
  }
  // A program that hangs fails the test instead of stopping it.
  run.timeLimit = static_cast<bigtime_t>(seconds) * 1000000;
  run.captureOutput = true;
  ChildResult ran;
  RunChildProcess(run, &ran);
  result.exitStatus = ran.exitStatus;
  result.signal = ran.timedOut ? 0 : ran.signal;
  result.timedOut = ran.timedOut;
  result.output = ran.output;
  return result;
}
