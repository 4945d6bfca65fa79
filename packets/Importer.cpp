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

Importer::Importer(const BMessage& settings, ImportOutcome* outcome, std::function<void()> whenDone,
                   const ExchangeReports& reports)
    : BLooper("Mobek importer", kPriority, kQueueCapacity),
      settings_(settings),
      defaultSet_(ReadAreaDefaults(settings).charSet),
      whenDone_(std::move(whenDone)),
      outcome_(outcome),
      progress_(ExchangeRun::kImport, reports) {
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
  packet.SetProgress([this](int32 index, int32 count) {
    messagesSeen_ = messagesBefore_ + index;
    progress_.Update(messagesSeen_, messagesBefore_ + count, currentPacket_);
  });
  const status_t status = packet.Import(file, &counts_);
  messagesBefore_ = messagesSeen_;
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
    Tell(kNoDirectoryText, true);
    return false;
  }
  // lha runs in a directory of its own, so a relative path would name another place for it
  // than for us.
  if (path[0] != '/') {
    const std::string text =
        std::string(kNoDirectoryText) + "\n(\"" + path + "\" is not a full path)";
    Tell(text.c_str(), true);
    return false;
  }
  BDirectory dir;
  if (dir.SetTo(path.c_str()) != B_OK) {
    Tell(kNoDirectoryText, true);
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
  kept_ = 0;
  diskFailure_ = B_OK;
  diskFull_ = false;
  keptNames_.clear();
  messagesBefore_ = 0;
  messagesSeen_ = 0;
  progress_.Begin();
  ImportOutcome outcome;
  std::string inbound;
  ImporterLock lock;
  if (!InboundDirectory(&inbound)) {
    outcome.noDirectory = true;
    if (outcome_ != nullptr) *outcome_ = outcome;
    // The summary of three zeros follows the alert only where it is an alert of its own.
    if (!progress_.SummaryInReport()) ShowSummary();
    return;
  }
  status_t locked = lock.Acquire(inbound);
  if (locked == B_BUSY) {
    // The running import walks the directory again for this request, unless it ended in the
    // meantime: then the lock is free and this one runs itself.
    ImporterLock::LeaveRequest(inbound);
    locked = lock.Acquire(inbound);
    if (locked == B_BUSY) {
      outcome.busy = true;
      // Said once: as the trace where no alert tells it.
      if (!progress_.ShowsAlert(false)) Trace("%s\n", kBusyText);
      Tell(kBusyText, false);
      if (outcome_ != nullptr) *outcome_ = outcome;
      return;
    }
  }
  if (locked != B_OK) {
    outcome.noDirectory = true;
    const std::string text =
        std::string(kNoDirectoryText) + "\n(it cannot be locked: " + strerror_status(locked) + ")";
    Tell(text.c_str(), true);
    if (outcome_ != nullptr) *outcome_ = outcome;
    return;
  }
  // Nobody else unpacks here while we hold the lock: a private directory is a killed run's.
  RemoveDeadUnpackDirectories(inbound.c_str());
  // A request left before this walk is answered by it.
  ImporterLock::TakeRequest(inbound);
  for (;;) {
    WalkInbound(inbound);
    // With a full disk nothing more can be stored; what is left waits for the next run.
    if (diskFull_) break;
    if (ImporterLock::TakeRequest(inbound)) continue;
    // A request left between that look and the release is seen here, unless another import
    // has taken the lock by then, which walks the directory itself.
    lock.Release();
    if (!ImporterLock::RequestWaiting(inbound) || lock.Acquire(inbound) != B_OK) break;
    ImporterLock::TakeRequest(inbound);
  }
  // Every packet waited for its messages; the savers have nothing left and end here.
  savers_.reset();
  lock.Release();
  outcome.imported = counts_.imported;
  outcome.duplicates = counts_.duplicates;
  outcome.badFiles = badFiles_;
  outcome.keptForNextRun = kept_;
  if (outcome_ != nullptr) *outcome_ = outcome;
  ShowSummary();
}

void Importer::ShowSummary() {
  char summary[400];
  int length = std::snprintf(summary, sizeof summary,
                             "Imported %d messages.\nDeleted %d duplicate messages.\n%d Bad files "
                             "detected and renamed.",
                             static_cast<int>(counts_.imported),
                             static_cast<int>(counts_.duplicates), static_cast<int>(badFiles_));
  // The run ends at the disk's failure, so the files it did not reach wait as well.
  if (kept_ > 0 && length > 0 && static_cast<size_t>(length) < sizeof summary) {
    std::snprintf(summary + length, sizeof summary - static_cast<size_t>(length),
                  "\n%s: what is not imported stays in the inbound for the next run.",
                  DiskFailureText(diskFailure_));
  }
  // Bad files and mail kept for the disk need the user; a plain summary does not.
  Tell(summary, badFiles_ > 0 || kept_ > 0);
}

void Importer::Tell(const char* text, bool failed) {
  progress_.Finish(text, failed);
  if (progress_.ShowsAlert(failed)) CurrentAlerter()->Go(kTitle, text, "OK");
}

void Importer::WalkInbound(const std::string& inbound) {
  // The names are taken first and handled after, so files that arrive during the walk wait for
  // the next one (a request asks for it), and renames and deletions never meet the listing.
  for (bool again = true; again && !diskFull_;) {
    again = false;
    std::vector<std::string> names;
    BDirectory dir(inbound.c_str());
    BEntry entry;
    while (dir.GetNextEntry(&entry) == B_OK) {
      if (entry.Name() != nullptr) names.emplace_back(entry.Name());
    }
    for (const std::string& name : names) {
      if (diskFull_) break;
      // A bundle's packets are found by looking again.
      if (HandleEntry(inbound, name)) {
        again = true;
        break;
      }
    }
  }
}

const char* Importer::DiskFailureText(status_t status) {
  return status == B_DEVICE_FULL ? "The disk is full" : "The disk failed to write";
}

bool Importer::KeptForTheDisk(const std::string& name, status_t status, const char* detail) {
  if (!IsDiskFailure(status)) return false;
  diskFailure_ = status;
  // No room is no room for anything else either; a write the device failed may be one
  // file's, so the other files are still tried.
  if (status == B_DEVICE_FULL) diskFull_ = true;
  keptNames_.insert(name);
  ++kept_;
  std::printf("Error importing '%s': %s (%s); it stays in the inbound for the next run.\n",
              name.c_str(),
              status == B_DEVICE_FULL ? "the disk is full" : "the disk failed to write", detail);
  std::fflush(stdout);
  return true;
}

bool Importer::HandleEntry(const std::string& inbound, const std::string& name) {
  if (name.find('.') == std::string::npos || name == ImporterLock::kRequestName) return false;
  // Kept for the disk's sake once, a file waits for the next run.
  if (keptNames_.count(name) != 0) return false;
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
  currentPacket_ = name;
  BFile file(path.c_str(), B_READ_ONLY);
  if (file.InitCheck() != B_OK) return;
  const status_t status = Import(&file);
  file.Unset();
  if (status == B_OK) {
    unlink(path.c_str());
    return;
  }
  // The disk's failure is not the packet's: it is tried again once there is room.
  if (KeptForTheDisk(name, status,
                     lastFailure_.empty() ? strerror_status(status) : lastFailure_.c_str())) {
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
  currentPacket_ = name;
  progress_.Update(messagesSeen_, -1, name);
  UnpackResult result;
  const status_t unpacked = UnpackBundle(inbound.c_str(), name.c_str(), &result);
  if (result.diskFull) {
    KeptForTheDisk(name, B_DEVICE_FULL, "there is no room to unpack it");
    return false;
  }
  if (unpacked != B_OK) {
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
