#pragma once
// SaverPool: a few threads that store imported messages while the importer reads and converts
// the next ones. Saving is mostly waiting on the file system, so several savers overlap it.
//
// Every message goes to the saver picked by the file it names (its area directory and MSGID
// file name), so messages that name one file are stored one after the other in the order they
// were handed in: the first one is stored and the later ones are duplicates, as when saving one
// by one. Each saver's queue is bounded in messages and in text bytes; handing in a message
// waits while its saver's queue is full, so a large packet never piles up in memory.

#include <memory>
#include <string>
#include <vector>

#include "app/SupportDefs.h"
#include "packets/BackgroundSync.h"

struct FidoMessage;
class SaveTally;

// The trace text for a message that saving refused with `result` ("" for a duplicate).
std::string DescribeFailure(const FidoMessage& message, status_t result);

class SaverPool {
 public:
  static constexpr int32 kMaxSavers = 8;
  // Deep enough that one saver's turn at a slow file seldom stops the importer while the
  // others still have work; the text bytes bound what a queue holds of a packet of big messages.
  static constexpr size_t kQueueDepth = 256;
  static constexpr size_t kQueueBytes = 1 << 20;

  // Two per processor this process may run on, at most kMaxSavers.
  static int32 DefaultSavers();
  // The processors this process may run on.
  static int32 AllowedProcessors();

  // `savers` threads (fewer when threads cannot be had; with none, Submit saves at once on the
  // caller's thread), each with a queue of `queueDepth` messages and kQueueBytes of text; the disk
  // is synced in the background after every `syncEvery` saved messages (0: never).
  explicit SaverPool(int32 savers = DefaultSavers(), size_t queueDepth = kQueueDepth,
                     uint32 syncEvery = BackgroundSync::kDefaultEvery);
  // Stores what is still queued, then ends the threads.
  ~SaverPool();
  SaverPool(const SaverPool&) = delete;
  SaverPool& operator=(const SaverPool&) = delete;

  // Hands over `message` (its body must be its own buffer) to be saved; the saver reports the
  // result to `tally`, which the caller counted the message into (Expect) and keeps alive until
  // its WaitAll returns.
  void Submit(FidoMessage&& message, SaveTally* tally);

  int32 CountSavers() const { return static_cast<int32>(savers_.size()); }
  // Whether the savers start writing each message to disk as they save it. The write-back then
  // runs on the saver's processor, so it overlaps with saving only where processors are left
  // over beyond the savers; elsewhere the kernel's own writers do it at the sync, and the
  // savers keep their processors for saving.
  bool StartsWriteBack() const { return startWriteBack_; }
  // The saver that stores the messages naming the file of `message`, from 0 to savers - 1.
  static size_t SaverFor(const FidoMessage& message, size_t savers);

 private:
  class Saver;
  // Declared first so that it outlives the savers that report to it.
  BackgroundSync sync_;
  bool startWriteBack_ = false;
  std::vector<std::unique_ptr<Saver>> savers_;
};
