#include "areafix/ReplyScan.h"

#include <algorithm>

#include "storage/Directory.h"
#include "store/AreaDirectory.h"
#include "store/FidoMessage.h"
#include "store/SafeName.h"
#include "store/StoreListing.h"

namespace {

// Replies are written by the node's clock, which may run behind the point's.
constexpr int64 kClockGrace = 24 * 60 * 60;

}  // namespace

bool IsReplyFrom(const FidoAddr& from, int64 written, const FidoAddr& node, int64 since) {
  return from == node && written + kClockGrace >= since;
}

std::vector<FoundReply> FindRobotReplies(const std::string& area, const FidoAddr& node,
                                         int64 since) {
  std::vector<FoundReply> found;
  std::string fileName;
  BDirectory dir;
  if (StoreFileName(area.c_str(), FidoMessage::kAreaChars, &fileName) != B_OK ||
      OpenAreaDirectory(fileName.c_str(), false, &dir) != B_OK)
    return found;
  entry_ref ref;
  while (GetNextListedRef(&dir, &ref) == B_OK) {
    FidoMessage msg;
    if (msg.LoadHeader(ref) != B_OK || !IsReplyFrom(msg.fromAddr, msg.written, node, since))
      continue;
    if (msg.Load(ref) != B_OK || msg.body == nullptr) continue;
    found.push_back({msg.msgId, msg.subject, msg.body, msg.written});
  }
  std::sort(found.begin(), found.end(),
            [](const FoundReply& a, const FoundReply& b) { return a.written < b.written; });
  return found;
}
