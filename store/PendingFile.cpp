#include "store/PendingFile.h"

#include "storage/Directory.h"
#include "storage/Entry.h"
#include "store/MailStore.h"
#include "store/PassingNames.h"

namespace {

// Attempts at a passing name before giving up: each taken one is a crash's leftover.
constexpr int kNameAttempts = 8;

}  // namespace

PendingFile::~PendingFile() {
  if (passingName_.empty()) return;
  BEntry(dir_, passingName_.c_str()).Remove();
  DropPassingName();
}

void PendingFile::DropPassingName() {
  ReleasePassingName(passingName_);
  passingName_.clear();
  NotePassingFileGone(*dir_);
}

status_t PendingFile::Create() {
  RemoveStalePassingFiles(*dir_, dirNode_);
  const status_t status = UnnamedFilesAllowed() ? dir_->CreateUnnamedFile(&file_) : B_UNSUPPORTED;
  if (status != B_UNSUPPORTED) return status;
  NotePassingFileIn(*dir_);
  status_t created = B_FILE_EXISTS;
  for (int attempt = 0; attempt < kNameAttempts && created == B_FILE_EXISTS; ++attempt) {
    const std::string name = TakePassingName();
    created = dir_->CreateFile(name.c_str(), &file_, true);
    if (created == B_OK) {
      passingName_ = name;
      return B_OK;
    }
    ReleasePassingName(name);
  }
  NotePassingFileGone(*dir_);
  return created;
}

status_t PendingFile::Name(const char* name, bool replace) {
  if (passingName_.empty()) {
    if (!replace) return file_.Publish(dir_, name);
    // Only a rename replaces in one step, and only a named file can be renamed.
    NotePassingFileIn(*dir_);
    status_t published = B_FILE_EXISTS;
    for (int attempt = 0; attempt < kNameAttempts && published == B_FILE_EXISTS; ++attempt) {
      const std::string passing = TakePassingName();
      published = file_.Publish(dir_, passing.c_str());
      if (published == B_OK) {
        passingName_ = passing;
      } else {
        ReleasePassingName(passing);
      }
    }
    if (published != B_OK) {
      NotePassingFileGone(*dir_);
      return published;
    }
  }
  BEntry entry(dir_, passingName_.c_str());
  const status_t status = entry.Rename(name, replace);
  if (status == B_OK) DropPassingName();
  return status;
}

status_t PendingFile::NameUnindexed(const char* name) {
  if (passingName_.empty()) return file_.PublishUnindexed(dir_, name);
  return Name(name, false);
}
