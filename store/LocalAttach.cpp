#include "store/LocalAttach.h"

#include <cstring>

#include "app/TypeConstants.h"
#include "storage/Entry.h"
#include "storage/Node.h"

const char* const LOCALATTACH = "Mobek:LocalAttach";

namespace {

constexpr size_t kMaxAttachPath = 4096;

}  // namespace

bool IsAttachablePath(const std::string& path) {
  if (path.empty() || path[0] != '/' || path.size() >= kMaxAttachPath) return false;
  for (unsigned char c : path) {
    if (c < 0x20 || c == 0x7f) return false;
  }
  return true;
}

status_t WriteLocalAttach(BNode* messageFile, const char* path) {
  if (messageFile == nullptr || path == nullptr || !IsAttachablePath(path)) return B_BAD_VALUE;
  const ssize_t written =
      messageFile->WriteAttr(LOCALATTACH, B_STRING_TYPE, 0, path, std::strlen(path) + 1);
  return written < 0 ? static_cast<status_t>(written) : B_OK;
}

status_t ReadLocalAttach(const entry_ref& ref, std::string* path) {
  BNode node(&ref);
  status_t status = node.InitCheck();
  if (status != B_OK) return status;
  char buffer[kMaxAttachPath];
  const ssize_t length = node.ReadAttr(LOCALATTACH, B_STRING_TYPE, 0, buffer, sizeof buffer - 1);
  if (length < 0) return static_cast<status_t>(length);
  buffer[length] = '\0';
  std::string recorded(buffer, strnlen(buffer, static_cast<size_t>(length)));
  if (!IsAttachablePath(recorded)) return B_BAD_VALUE;
  if (!BEntry(recorded.c_str(), true).IsFile()) return B_ENTRY_NOT_FOUND;
  *path = std::move(recorded);
  return B_OK;
}
