#include "store/IndexedAttrs.h"

#include <chrono>
#include <mutex>
#include <string>

#include "app/TypeConstants.h"
#include "storage/Directory.h"
#include "storage/Index.h"
#include "storage/Volume.h"
#include "store/AttrNames.h"
#include "store/MailStore.h"

namespace {

constexpr auto kRemembered = std::chrono::seconds(1);

struct Answer {
  std::string mailDir;  // the path of the mail directory the answer is for
  std::chrono::steady_clock::time_point askedAt;
  bool indexed = true;
};

bool AskIndex() {
  if (MailDir == nullptr) return true;
  const BVolume volume(MailDir);
  // "Fido:Export" is left out: a message without the flag does not carry it.
  const char* const names[] = {B_MIME_TYPE_ATTR, FROM,  FROMFIDO, TO,        TOFIDO,
                               SUBJECT,          REPLY, FLAGS,    MSGCHARSET};
  for (const char* name : names) {
    if (fs_stat_index(volume, name) == B_OK) return true;
  }
  return false;
}

}  // namespace

bool MessageAttrsIndexed(bool exportFlag) {
  // The export flag is what the export query looks for: its index hears of every such file.
  if (exportFlag) return true;
  const char* path = MailDir != nullptr ? MailDir->Path() : nullptr;
  if (path == nullptr) return true;
  const auto now = std::chrono::steady_clock::now();
  auto fresh = [&](const Answer& answer) {
    return answer.mailDir == path && now - answer.askedAt < kRemembered;
  };
  // Each thread keeps its own copy, so that savers do not meet on a lock for every message;
  // the shared one makes the index be asked once a second, not once per thread.
  thread_local Answer mine;
  if (fresh(mine)) return mine.indexed;
  static std::mutex sharedLock;
  static Answer shared;
  std::lock_guard<std::mutex> hold(sharedLock);
  if (!fresh(shared)) {
    shared.indexed = AskIndex();
    shared.mailDir = path;
    shared.askedAt = now;
  }
  mine = shared;
  return mine.indexed;
}
