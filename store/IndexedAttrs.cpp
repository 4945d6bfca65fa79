#include "store/IndexedAttrs.h"

#include <chrono>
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
  const char* const names[] = {B_MIME_TYPE_ATTR, FROM,  FROMFIDO, TO,         TOFIDO,
                               SUBJECT,          REPLY, FLAGS,    MSGCHARSET, FLAGEXPORT};
  for (const char* name : names) {
    if (fs_stat_index(volume, name) == B_OK) return true;
  }
  return false;
}

}  // namespace

bool MessageAttrsIndexed(bool exportFlag) {
  // The export flag is what the export query looks for: its index hears of every such file.
  if (exportFlag) return true;
  thread_local Answer answer;
  const auto now = std::chrono::steady_clock::now();
  const char* path = MailDir != nullptr ? MailDir->Path() : nullptr;
  if (path == nullptr) return true;
  if (answer.mailDir != path || now - answer.askedAt >= kRemembered) {
    answer.indexed = AskIndex();
    answer.mailDir = path;
    answer.askedAt = now;
  }
  return answer.indexed;
}
