#pragma once
// MsgListReader: the worker of a message list window, which reads the area's messages, reads
// what each store notice names and puts the rows in order (sorts and threads) on its own
// thread, so the main thread never waits for thousands of files or a sort of them. Window and
// worker share an inbox: the window leaves notices there (merged per message) and the worker
// its results, in the order it made them; rows still in the inbox when either goes are freed
// with it.
//
// While a job that looks at the window's rows runs (a read, which hands its rows over as it
// goes, or a layout), the window changes no row and frees none: it keeps the notices' results
// until the job's layout has come back, and rows it drops meanwhile go to `retired`, which the
// worker frees once that job is done.

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "app/EntryRef.h"
#include "app/Looper.h"
#include "app/Messenger.h"
#include "lists/CmpItems.h"
#include "lists/MsgItem.h"

// Rows of a read, sorted, with the places they take in the list once they are in (each batch
// follows the rows of the batches before it, which it may land between).
struct MsgListBatch {
  std::vector<std::unique_ptr<MsgItem>> rows;
  std::vector<int32> indexes;
};

// A notice's message read again: `row` is null when it was removed or is no message (any more).
struct MsgListChange {
  std::string msgId;
  std::unique_ptr<MsgItem> row;
};

// The end of a job that looked at the rows: the order they take now (with each row's depth in
// threads), or, with `reorder` false, the order they have.
struct MsgListLayout {
  bool reorder = false;
  ListOrder order;
  std::vector<MsgItem*> rows;
  std::vector<uint16> depths;  // empty outside threads
};

struct MsgListEvent {
  uint32 generation = 0;  // the read the event belongs to
  std::variant<MsgListBatch, MsgListChange, MsgListLayout> what;
};

// A job for the worker that orders rows: the window's rows in their order, then new ones.
struct MsgListLayoutJob {
  uint32 generation = 0;
  ListOrder order;
  std::vector<MsgItem*> rows;
};

struct MsgListInbox {
  ~MsgListInbox();

  std::mutex mutex;
  // Worker to window.
  std::deque<MsgListEvent> events;
  bool noticed = false;  // the window has been told of events and has not looked yet
  // Window to worker: the store's notices, one per message (the latest wins), in the order
  // their messages were first named.
  std::deque<std::string> noticeOrder;
  std::unordered_map<std::string, entry_ref> notices;  // an empty ref for a removal
  bool noticesPosted = false;
  std::deque<MsgListLayoutJob> layoutJobs;
  std::vector<MsgItem*> retired;
  // The read the window waits for; a job of another one stops early or is skipped.
  std::atomic<uint32> generation{0};
};

// Commands of the worker, and the window's notice that events are waiting.
enum : uint32 {
  MSGLIST_READ = 'MLrd',      // "path", "generation", "yourName", "order"
  MSGLIST_NOTICES = 'MLnt',   // notices wait in the inbox; "yourName"
  MSGLIST_LAYOUT = 'MLlo',    // a layout job waits in the inbox
  MSGLIST_MARK_NEW = 'MLmn',  // "refs": the message to turn back to new
  MSGLIST_BATCH = 'MLbt',     // to the window: events (batches, changes, layouts) wait in the inbox
};

class MsgListReader : public BLooper {
 public:
  // A notification per message of a whole import may wait here.
  static constexpr int32 kQueueCapacity = 1 << 20;
  static constexpr size_t kReadThreads = 6;
  static constexpr size_t kReadChunk = 256;  // names a helper reads at a time
  // The first batch of a read is a screen or two; each one after is twice the one before, up
  // to a size whose merge at the end of the read is short.
  static constexpr size_t kFirstBatch = 256;
  static constexpr size_t kLargestBatch = 8192;
  // Notices read per turn, so that a read or layout asked for meanwhile waits little.
  static constexpr size_t kNoticesPerTurn = 256;

  // `window` hears of each event put into the inbox.
  MsgListReader(std::shared_ptr<MsgListInbox> inbox, BMessenger window);
  void MessageReceived(BMessage* message) override;

  // Reads the message files of the directory at `path` (not the store's passing files) into
  // rows in `order`, handing them to `batch` as they come; stops (false) as soon as
  // `stillWanted` fails. The rows handed over stay alive and unchanged until the read returns.
  // Used by the worker and by benchmarks.
  using BatchSink = std::function<void(MsgListBatch batch)>;
  static bool ReadArea(const char* path, const char* yourName, const ListOrder& order,
                       const std::function<bool()>& stillWanted, const BatchSink& batch,
                       std::vector<MsgItem*>* sorted);
  // The layout of rows in `order`: sorted by a column, or as threads.
  static MsgListLayout LayOut(std::vector<MsgItem*> rows, const ListOrder& order);

  // "All Read": clears the new flag of the messages named (each name ended by a NUL), as
  // their files hold them now, and sets the unanswered one on those addressed to `yourName`,
  // through the store (each write is announced); stops early once `stopped` says so.
  static void MarkRead(const std::string& folder, dev_t device, ino_t inode,
                       const std::string& names, const std::string& yourName,
                       const std::function<bool()>& stopped);
  // Whether a row's message is addressed to `yourName` (letter case not counted).
  static bool IsToUser(const MsgItem& row, const char* yourName);

 private:
  void Read(BMessage* message);
  void ReadNotices(BMessage* message);
  void Layout();
  void MarkNew(BMessage* message);
  void Put(MsgListEvent event);
  // Tells the window, unless it has been told already and has not looked yet.
  void Notify();
  // Frees the rows the window let go while a job might look at them.
  void FreeRetired();

  std::shared_ptr<MsgListInbox> inbox_;
  BMessenger window_;
  uint32 generation_ = 0;  // of the last read started: notices read before it are older
};
