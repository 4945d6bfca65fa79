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

ProgramFolder::Result ProgramFolder::Run(const std::vector<std::string>& args, int seconds) {
  Result result;
  ChildRun run;
  run.argv = {root_ + "/mobek-exchange"};
  run.argv.insert(run.argv.end(), args.begin(), args.end());
  const char* path = std::getenv("PATH");
  run.environment = {"HOME=" + root_ + "/home", "XDG_DATA_HOME=" + root_ + "/home/data",
                     "XDG_CONFIG_HOME=" + root_ + "/home/config",
                     "XDG_RUNTIME_DIR=" + root_ + "/home",
                     std::string("PATH=") + (path != nullptr ? path : "/usr/bin:/bin")};
  // A program that hangs fails the test instead of stopping it.
  run.timeLimit = static_cast<bigtime_t>(seconds) * 1000000;
  run.captureOutput = true;
  ChildResult ran;
  if (RunChildProcess(run, &ran) == B_OK) result.exitStatus = ran.exitStatus;
  result.output = ran.output;
  return result;
}
