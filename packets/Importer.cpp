#include "packets/Importer.h"

#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "app/Alerter.h"
#include "app/Errors.h"
#include "packets/BundleUnpacker.h"
#include "packets/SaverPool.h"
#include "storage/Directory.h"
#include "storage/Entry.h"
#include "storage/File.h"
#include "store/AreaDefaults.h"
#include "store/FidoArea.h"
#include "store/MailStore.h"
#include "store/Settings.h"

namespace {

constexpr const char* kTitle = "Mobek";
constexpr int32 kPriority = 10;
constexpr int32 kQueueCapacity = 100;
constexpr int kMaxBadSuffixes = 100;

void Trace(const char* format, const char* text) {
  std::printf(format, text);
  std::fflush(stdout);
}

bool IsRegularFile(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

Importer::Importer(const BMessage& settings, std::function<void()> whenDone)
    : Importer(settings, nullptr, std::move(whenDone)) {}

Importer::Importer(const BMessage& settings, ImportOutcome* outcome, std::function<void()> whenDone)
    : BLooper("Mobek importer", kPriority, kQueueCapacity),
      settings_(settings),
      defaultSet_(ReadAreaDefaults(settings).charSet),
      whenDone_(std::move(whenDone)),
      outcome_(outcome) {
  if (MailDir != nullptr) {
    BDirectory areas(*MailDir);
    BEntry entry;
    while (areas.GetNextEntry(&entry) == B_OK) {
      if (!entry.IsDirectory()) continue;
      FidoArea area;
      if (area.Load(entry) != B_OK || area.mailingList[0] == '\0') continue;
      mailingLists_.insert(mailingLists_.begin(), MailingList{area.mailingList, area.name});
      std::printf("Found mailinglist <%s> <%s>\n", area.name, area.mailingList);
    }
    std::fflush(stdout);
  }
  Run();
  PostMessage(kGo);
}

Importer::~Importer() {
  savers_.reset();
  if (whenDone_) whenDone_();
}

void Importer::MessageReceived(BMessage* message) {
  if (message->what != kGo) return;
  RunImport();
  Quit();
}

status_t Importer::Import(BFile* file) {
  PacketImport packet(&mailingLists_, Savers());
  packet.SetDefaultCharSet(defaultSet_);
  const status_t status = packet.Import(file, &counts_);
  lastFailure_ = packet.FailureText();
  return status;
}

SaverPool* Importer::Savers() {
  if (savers_ == nullptr) savers_ = std::make_unique<SaverPool>();
  return savers_.get();
}

bool Importer::InboundDirectory(std::string* inbound) {
  std::string path;
  if (settings_.FindString(INBOUND, &path) != B_OK || path.empty()) {
    CurrentAlerter()->Go(kTitle, kNoDirectoryText, "OK");
    return false;
  }
  // lha runs in a directory of its own, so a relative path would name another place for it
  // than for us.
  if (path[0] != '/') {
    const std::string text =
        std::string(kNoDirectoryText) + "\n(\"" + path + "\" is not a full path)";
    CurrentAlerter()->Go(kTitle, text.c_str(), "OK");
    return false;
  }
  BDirectory dir;
  if (dir.SetTo(path.c_str()) != B_OK) {
    CurrentAlerter()->Go(kTitle, kNoDirectoryText, "OK");
    return false;
  }
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  *inbound = path;
  return true;
}

void Importer::RunImport() {
  counts_ = ImportCounts();
  badFiles_ = 0;
  unpacks_ = 0;
  ImportOutcome outcome;
  std::string inbound;
  ImporterLock lock;
  if (!InboundDirectory(&inbound)) {
    outcome.noDirectory = true;
  } else if (const status_t locked = lock.Acquire(inbound); locked != B_OK) {
    if (locked == B_BUSY) {
      outcome.busy = true;
      Trace("%s\n", kBusyText);
      CurrentAlerter()->Go(kTitle, kBusyText, "OK");
    } else {
      outcome.noDirectory = true;
      const std::string text = std::string(kNoDirectoryText) +
                               "\n(it cannot be locked: " + strerror_status(locked) + ")";
      CurrentAlerter()->Go(kTitle, text.c_str(), "OK");
    }
    if (outcome_ != nullptr) *outcome_ = outcome;
    return;
  } else {
    BDirectory dir(inbound.c_str());
    BEntry entry;
    while (dir.GetNextEntry(&entry) == B_OK) {
      const char* leaf = entry.Name();
      if (leaf == nullptr) continue;
      const std::string name = leaf;
      if (HandleEntry(inbound, name)) dir.Rewind();
    }
  }
  // Every packet waited for its messages; the savers have nothing left and end here.
  savers_.reset();
  lock.Release();
  outcome.imported = counts_.imported;
  outcome.duplicates = counts_.duplicates;
  outcome.badFiles = badFiles_;
  if (outcome_ != nullptr) *outcome_ = outcome;
  char summary[200];
  std::snprintf(summary, sizeof summary,
                "Imported %d messages.\nDeleted %d duplicate messages.\n%d Bad files detected "
                "and renamed.",
                static_cast<int>(counts_.imported), static_cast<int>(counts_.duplicates),
                static_cast<int>(badFiles_));
  CurrentAlerter()->Go(kTitle, summary, "OK");
}

bool Importer::HandleEntry(const std::string& inbound, const std::string& name) {
  if (name.find('.') == std::string::npos) return false;
  // Only plain files are read or unpacked: a link or a device left in the inbound directory
  // is nobody's mail.
  if (!IsRegularFile(inbound + "/" + name)) return false;
  if (IsPacketFileName(name.c_str())) {
    ImportPacketFile(inbound, name);
    return false;
  }
  if (IsBundleName(name.c_str())) return UnpackBundleFile(inbound, name);
  return false;
}

void Importer::ImportPacketFile(const std::string& inbound, const std::string& name) {
  const std::string path = inbound + "/" + name;
  BFile file(path.c_str(), B_READ_ONLY);
  if (file.InitCheck() != B_OK) return;
  const status_t status = Import(&file);
  file.Unset();
  if (status == B_OK) {
    unlink(path.c_str());
    return;
  }
  Trace("Error importing '%s': ", name.c_str());
  // A failure that names its message says more than the status alone.
  const bool named = !lastFailure_.empty();
  if (named && status == B_FILE_ERROR) {
    std::printf("%s.\n", lastFailure_.c_str());
    std::fflush(stdout);
    RenameBad(path);
    return;
  }
  switch (status) {
    case B_NO_MEMORY:
      std::printf("Out of memory.\n");
      break;
    case B_BAD_VALUE:
      std::printf("Wrong .PKT format.\n");
      break;
    case B_FILE_ERROR:
      std::printf("File error.\n");
      break;
    default:
      std::printf("Unknown error %ld.\n", static_cast<long>(status));
      break;
  }
  if (named) std::printf("Error importing '%s': %s.\n", name.c_str(), lastFailure_.c_str());
  std::fflush(stdout);
  RenameBad(path);
}

bool Importer::UnpackBundleFile(const std::string& inbound, const std::string& name) {
  if (unpacks_ >= kMaxUnpacksPerRun) return false;
  ++unpacks_;
  const std::string path = inbound + "/" + name;
  UnpackResult result;
  if (UnpackBundle(inbound.c_str(), name.c_str(), &result) != B_OK) {
    if (result.leftBehind > 0) {
      // The bundle stays with what could not be taken from it; what was moved is imported.
      std::printf(
          "Error unpacking '%s': %d entries could not be taken from it (directories, "
          "links, refused names or files that could not be moved); kept in '%s'.\n",
          name.c_str(), static_cast<int>(result.leftBehind), result.keptTree.c_str());
      std::fflush(stdout);
    } else {
      Trace("Error while executing '%s'.\n", BundleCommandLine(name.c_str()).c_str());
    }
    RenameBad(path);
    return result.moved > 0;
  }
  return unlink(path.c_str()) == 0;
}

void Importer::RenameBad(const std::string& path) {
  // An older bad file of the same name is never replaced: it may be the only copy of its mail.
  std::string target = path + ".BAD";
  for (int suffix = 2; suffix <= kMaxBadSuffixes + 1; ++suffix) {
    if (renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
      ++badFiles_;
      return;
    }
    if (errno != EEXIST) break;
    target = path + ".BAD." + std::to_string(suffix);
  }
  // The file could not be renamed; it still counts, since it failed.
  ++badFiles_;
}
