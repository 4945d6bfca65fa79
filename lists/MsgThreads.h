#pragma once
// The thread order of the message list: each reply under the message it answers (its REPLY is
// that message's whole MSGID, WholeMsgId), replies ordered by the time written, threads ordered
// by their newest message. A reply whose parent is not among the rows starts a thread of its
// own, and so does one message of each loop of replies (the earliest written), so every row is
// shown once.

#include <vector>

#include "app/SupportDefs.h"

class MsgItem;

struct ThreadLayout {
  std::vector<MsgItem*> order;
  std::vector<uint16> depths;  // beside `order`: 0 for a thread's first message
};

ThreadLayout LayOutThreads(const std::vector<MsgItem*>& rows);
