#include "packets/Importer.h"

#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "app/Alerter.h"
#include "packets/BundleUnpacker.h"
#include "packets/PacketDate.h"
#include "packets/SaverPool.h"
#include "storage/Directory.h"
#include "storage/Entry.h"
#include "storage/File.h"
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
    : BLooper("Mobek importer", kPriority, kQueueCapacity),
      settings_(settings),
      whenDone_(std::move(whenDone)) {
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

time_t Importer::ConvertDate(const char* field) {
  return PacketDateToTime(field);
}

status_t Importer::Import(BFile* file) {
  PacketImport packet(&mailingLists_, Savers());
  return packet.Import(file, &counts_);
}

SaverPool* Importer::Savers() {
  if (savers_ == nullptr) savers_ = std::make_unique<SaverPool>();
  return savers_.get();
}

void Importer::RunImport() {
  counts_ = ImportCounts();
  badFiles_ = 0;
  unpacks_ = 0;
  std::string inbound;
  BDirectory dir;
  if (settings_.FindString(INBOUND, &inbound) != B_OK || inbound.empty() ||
      dir.SetTo(inbound.c_str()) != B_OK) {
    CurrentAlerter()->Go(kTitle, "No import directory", "OK");
  } else {
    while (inbound.size() > 1 && inbound.back() == '/') inbound.pop_back();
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
  std::fflush(stdout);
  RenameBad(path);
}

bool Importer::UnpackBundleFile(const std::string& inbound, const std::string& name) {
  if (unpacks_ >= kMaxUnpacksPerRun) return false;
  ++unpacks_;
  const std::string path = inbound + "/" + name;
  if (UnpackBundle(inbound.c_str(), name.c_str()) != B_OK) {
    Trace("Error while executing '%s'.\n", BundleCommandLine(name.c_str()).c_str());
    RenameBad(path);
    return false;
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
