#include "maint/AreaCleaner.h"

#include <sys/stat.h>

#include <mutex>
#include <string>

#include "maint/MaintPass.h"
#include "storage/Directory.h"
#include "storage/Entry.h"
#include "store/AttrNames.h"
#include "store/FidoMessage.h"
#include "store/SafeName.h"
#include "store/Utf8.h"

namespace {

std::mutex HookLock;
AreaCleaner::EntryHook Hook;

AreaCleaner::EntryHook CurrentHook() {
  std::lock_guard<std::mutex> lock(HookLock);
  return Hook;
}

// True when the store names this file by exactly this name, so that a message record holding
// it finds the same file again (and no other).
bool IsStoreName(const std::string& name, size_t maxChars) {
  std::string fileName;
  return StoreFileName(name.c_str(), maxChars, &fileName) == B_OK && fileName == name;
}

enum class Verdict { Keep, Delete };

// The flag rule: a file whose flags cannot be read for any reason but their absence is kept,
// since nothing then says that it may go.
Verdict JudgeFlags(const BDirectory& dir, const char* name) {
  uint8 bytes[2] = {0, 0};
  const ssize_t length = dir.ReadAttrFor(name, FLAGS, B_INT16_TYPE, bytes, sizeof bytes);
  if (length == static_cast<ssize_t>(sizeof bytes)) {
    const uint16 flags = static_cast<uint16>(bytes[0] | (bytes[1] << 8));
    return (flags & AreaCleaner::kKeepFlags) != 0 ? Verdict::Keep : Verdict::Delete;
  }
  if (length >= 0 || length == B_ENTRY_NOT_FOUND) return Verdict::Delete;
  return Verdict::Keep;
}

// Deletes a message file through the store, which tells every window ('mdel').
bool DeleteMessage(const BDirectory& dir, const std::string& area, const char* name,
                   MaintPass* pass) {
  // Only plain files are messages; a directory or a link inside an area is left alone.
  struct stat st;
  if (dir.GetStatFor(name, &st) != B_OK || !S_ISREG(st.st_mode)) return false;
  const std::string fileName(name);
  if (!IsStoreName(fileName, FidoMessage::kMsgIdChars)) return false;
  FidoMessage message;
  CopyTextField(message.area, sizeof message.area, area.c_str(), FidoMessage::kAreaChars);
  CopyTextField(message.msgId, sizeof message.msgId, name, FidoMessage::kMsgIdChars);
  if (pass != nullptr) pass->WaitAndNoteNotice();
  const status_t status = message.Delete();
  // Only a file that was not there any more goes without a notice.
  if (status == B_FILE_NOT_FOUND && pass != nullptr) pass->NoticeNotSent();
  return status == B_OK;
}

}  // namespace

AreaCleaner::AreaCleaner(time_t maxAge, time_t referenceTime, MaintPass* pass)
    : maxAge_(maxAge), referenceTime_(referenceTime), pass_(pass) {}

void AreaCleaner::SetEntryHookForTesting(EntryHook hook) {
  std::lock_guard<std::mutex> lock(HookLock);
  Hook = std::move(hook);
}

AreaCounts AreaCleaner::Clean(const entry_ref& area) const {
  AreaCounts counts;
  if (!area.IsValid()) return counts;
  // An area is a directory of the mail directory itself; a link is not followed out of it.
  const BEntry areaEntry(&area, false);
  if (areaEntry.InitCheck() != B_OK || !areaEntry.IsDirectory()) return counts;
  BDirectory dir(&areaEntry);
  if (dir.InitCheck() != B_OK) return counts;

  // Files of an area the store cannot name are kept: a message record could not find them.
  const bool storeArea = IsStoreName(area.name, FidoMessage::kAreaChars);
  const EntryHook hook = CurrentHook();
  std::string entry;
  while (dir.GetNextName(&entry) == B_OK) {
    if (pass_ != nullptr && pass_->IsStopped()) {
      counts.stopped = true;
      break;
    }
    const char* name = entry.c_str();
    if (hook) hook(area.name.c_str(), name);
    counts.processed++;
    time_t created = 0;
    if (dir.GetCreationTimeFor(name, &created) != B_OK) continue;
    // Exactly the maximum age is still young enough.
    if (referenceTime_ - created <= maxAge_) continue;
    if (JudgeFlags(dir, name) == Verdict::Keep) continue;
    if (storeArea && DeleteMessage(dir, area.name, name, pass_)) counts.deleted++;
  }
  return counts;
}
