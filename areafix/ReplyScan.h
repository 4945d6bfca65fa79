#pragma once
// Finding the robot's replies in the point's netmail area: the netmail from the node's address
// written since a request went out (a day's grace for the clocks of two systems), read whole.
// It reads every header of the area, so the window runs it on a worker.

#include <string>
#include <vector>

#include "app/SupportDefs.h"
#include "store/FidoAddr.h"

struct FoundReply {
  std::string msgId;
  std::string subject;
  std::string text;
  int64 written = 0;
};

// Whether a stored netmail is from `node`'s robot and recent enough to answer a request sent
// at `since`.
bool IsReplyFrom(const FidoAddr& from, int64 written, const FidoAddr& node, int64 since);
// The replies in `area`, oldest first.
std::vector<FoundReply> FindRobotReplies(const std::string& area, const FidoAddr& node,
                                         int64 since);
