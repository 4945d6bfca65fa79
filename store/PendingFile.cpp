#include "store/PendingFile.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>

#include "storage/Directory.h"
#include "storage/Entry.h"
#include "store/MailStore.h"

PendingFile::~PendingFile() {
  if (!passingName_.empty()) BEntry(dir_, passingName_.c_str()).Remove();
}

status_t PendingFile::Create() {
  const status_t status = UnnamedFilesAllowed() ? dir_->CreateUnnamedFile(&file_) : B_UNSUPPORTED;
  if (status != B_UNSUPPORTED) return status;
  static std::atomic<uint32> counter{0};
  for (int attempt = 0; attempt < 8; ++attempt) {
    char name[48];
    std::snprintf(name, sizeof name, ".mobek-%ld-%u", static_cast<long>(getpid()),
                  static_cast<unsigned>(counter.fetch_add(1)));
    const status_t created = dir_->CreateFile(name, &file_, true);
    if (created == B_OK) {
      passingName_ = name;
      return B_OK;
    }
    // A name taken by what a crash left behind: the next one will do.
    if (created != B_FILE_EXISTS) return created;
  }
  return B_FILE_EXISTS;
}

status_t PendingFile::Name(const char* name, bool replace, const char* passingName) {
  if (passingName_.empty()) {
    if (!replace) return file_.Publish(dir_, name);
    if (passingName == nullptr) return B_BAD_VALUE;
    const status_t published = file_.Publish(dir_, passingName);
    if (published != B_OK) return published;
    passingName_ = passingName;
  }
  BEntry entry(dir_, passingName_.c_str());
  const status_t status = entry.Rename(name, replace);
  if (status == B_OK) passingName_.clear();
  return status;
}

status_t PendingFile::NameUnindexed(const char* name) {
  if (passingName_.empty()) return file_.PublishUnindexed(dir_, name);
  return Name(name, false, nullptr);
}
