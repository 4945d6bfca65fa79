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

  struct Result {
    int exitStatus = -1;  // -1 when it did not end by itself within its time
    std::string output;   // standard output and error
  };
  // Runs the folder's mobek-exchange with `args`, for at most `seconds`.
  Result Run(const std::vector<std::string>& args, int seconds = 60);

 private:
  std::string root_;
  bool ok_ = false;
  BDirectory* mailDir_ = nullptr;
  BMessage settings_;
};
