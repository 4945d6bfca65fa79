#pragma once
// A program folder of our own for tests that start mobek-exchange as a process: the program
// copied in (it reads the settings beside it), the character set tables, the mail, inbound and
// outbound directories and a settings file naming them. The mail directory is also installed
// as MailDir in the test process, so messages can be written and looked at directly. HOME and
// the XDG directories of the started program point into the folder.

#include <string>
#include <vector>

#include "app/Message.h"
#include "storage/Directory.h"

// How a program started by a test ended.
struct ProgramResult {
  int exitStatus = -1;  // -1 when it did not end by exiting
  int signal = 0;       // the signal that ended it, if one did
  bool timedOut = false;
  std::string output;  // standard output and error
};

// Runs the program `name` of the program folder `folder` (it reads the settings beside it),
// for at most `seconds`, with HOME and the XDG directories inside the folder; with `prefix`
// (as {"setpriv", ...}) through that.
ProgramResult RunFolderProgram(const std::string& folder, const std::string& name,
                               const std::vector<std::string>& args, int seconds = 60,
                               const std::vector<std::string>& prefix = {});

class ProgramFolder {
 public:
  ProgramFolder();
  ~ProgramFolder();
  ProgramFolder(const ProgramFolder&) = delete;
  ProgramFolder& operator=(const ProgramFolder&) = delete;

  bool Ok() const { return ok_; }
  const std::string& Root() const { return root_; }
  std::string Areas() const { return root_ + "/Areas"; }
  std::string Inbound() const { return root_ + "/Inbound"; }
  std::string Outbound() const { return root_ + "/Outbound"; }
  BMessage& Settings() { return settings_; }
  // Writes Settings() as the folder's settings file.
  bool SaveSettings();

  using Result = ProgramResult;
  // Runs the folder's mobek-exchange with `args`, for at most `seconds`.
  Result Run(const std::vector<std::string>& args, int seconds = 60);
  // Copies the program `source` into the folder as `name` (it reads the settings beside it).
  bool AddProgram(const std::string& source, const std::string& name);
  // Runs the folder's program `name` (see RunFolderProgram).
  Result RunProgram(const std::string& name, const std::vector<std::string>& args, int seconds = 60,
                    const std::vector<std::string>& prefix = {}) {
    return RunFolderProgram(root_, name, args, seconds, prefix);
  }

 private:
  std::string root_;
  bool ok_ = false;
  BDirectory* mailDir_ = nullptr;
  BMessage settings_;
};
