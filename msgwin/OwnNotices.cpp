#include "msgwin/OwnNotices.h"

std::string OwnNotices::Key(const char* area, const char* msgId) {
  std::string key(area);
  key.push_back('\0');
  key.append(msgId);
  return key;
}

void OwnNotices::Expect(const char* area, const char* msgId) {
  ++expected_[Key(area, msgId)];
}

bool OwnNotices::Take(const char* area, const char* msgId) {
  auto found = expected_.find(Key(area, msgId));
  if (found == expected_.end()) return false;
  if (--found->second == 0) expected_.erase(found);
  return true;
}
