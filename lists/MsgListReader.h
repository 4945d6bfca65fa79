#pragma once
// MsgListReader: the worker of a message list window, which reads, sorts and marks read the
// area's messages on its own thread so the main thread never waits for thousands of files; rows
// go back through an inbox both share, so none leaks when the window closes first.

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "app/Looper.h"
#include "app/Messenger.h"
#include "lists/MsgItem.h"

// What the worker hands to its window.
struct MsgListBatch {
  uint32 generation = 0;
  bool last = false;  // the read of this generation is complete
  std::vector<std::unique_ptr<MsgItem>> rows;
};

// One store notification, prepared: a changed or new message with its header read (`row`
// null when the file could not be read), or a removed one.
struct MsgListChange {
  uint32 generation = 0;
  bool removed = false;
  std::string msgId;
  std::unique_ptr<MsgItem> row;
};

struct MsgListInbox {
  std::mutex mutex;
  std::deque<MsgListBatch> batches;
  std::deque<MsgListChange> changes;  // in the order the notifications came
  // The read the window waits for; a worker on an older one stops early.
  std::atomic<uint32> generation{0};
  // Whether the window has been told of what waits here and has not looked yet.
  bool noticed = false;
};

// Commands of the worker and the window's notice that a batch is waiting.
enum : uint32 {
  MSGLIST_READ = 'MLrd',     // "path", "generation", "yourName"
  MSGLIST_ALLREAD = 'MLar',  // "refs" and a bool "toUser" per row
  MSGLIST_CHANGE = 'MLch',   // "what" ('mchg' or 'mdel'), "refs", "MsgID", "generation",
                             // "yourName"
  MSGLIST_BATCH = 'MLbt',    // to the window: batches or changes are waiting in the inbox
};

class MsgListReader : public BLooper {
 public:
  static constexpr size_t kBatchRows = 1000;
  // A notification per message of a whole import may wait here.
  static constexpr int32 kQueueCapacity = 1 << 20;
  static constexpr size_t kReadThreads = 6;
  static constexpr size_t kReadChunk = 256;

  // `window` hears of each batch put into the inbox.
  MsgListReader(std::shared_ptr<MsgListInbox> inbox, BMessenger window);
  void MessageReceived(BMessage* message) override;

  // Reads the message files of the directory at `path` into rows sorted with CmpItems; stops
  // (returning false) as soon as `stillWanted` fails. Used by the worker and by benchmarks.
  static bool ReadRows(const char* path, const char* yourName,
                       const std::function<bool()>& stillWanted,
                       std::vector<std::unique_ptr<MsgItem>>* rows);

 private:
  void Read(BMessage* message);
  void MarkAllRead(BMessage* message);
  void PrepareChange(BMessage* message);
  // Tells the window, unless it has been told already and has not looked yet.
  void Notify();

  std::shared_ptr<MsgListInbox> inbox_;
  BMessenger window_;
};
