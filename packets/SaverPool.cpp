#include "packets/SaverPool.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#include "app/Errors.h"
#include "packets/BackgroundSync.h"
#include "packets/SaveTally.h"
#include "store/FidoMessage.h"
#include "store/SafeName.h"

std::string DescribeFailure(const FidoMessage& message, status_t result) {
  if (result == B_FILE_EXISTS) return std::string();
  return std::string("MSGID '") + message.msgId + "' in area '" + message.area +
         "' could not be stored (" + strerror_status(result) + ")";
}

// One saver thread and its bounded queue, a ring of records reused from message to message.
class SaverPool::Saver {
 public:
  Saver(size_t depth, BackgroundSync* sync, FidoMessage::WriteBack writeBack)
      : ring_(std::max<size_t>(depth, 1)),
        tallies_(ring_.size()),
        sizes_(ring_.size()),
        sync_(sync),
        writeBack_(writeBack) {}

  ~Saver() {
    if (!thread_.joinable()) return;
    {
      std::lock_guard<std::mutex> hold(lock_);
      stopping_ = true;
    }
    notEmpty_.notify_one();
    thread_.join();
  }

  // False when no thread could be had.
  bool Start() {
    try {
      thread_ = std::thread([this] { Main(); });
    } catch (const std::system_error&) {
      return false;
    }
    return true;
  }

  void Put(FidoMessage&& message, SaveTally* tally) {
    const size_t bytes = message.body != nullptr ? std::strlen(message.body) : 0;
    std::unique_lock<std::mutex> hold(lock_);
    if (count_ == ring_.size() || (count_ > 0 && queuedBytes_ + bytes > kQueueBytes)) {
      // A full queue is let to drain to half before the importer goes on, so that it wakes
      // once per half a queue rather than once per message.
      ++puttersWaiting_;
      notFull_.wait(hold, [this] { return HalfDrained(); });
      --puttersWaiting_;
    }
    const size_t slot = (head_ + count_) % ring_.size();
    ring_[slot] = std::move(message);
    tallies_[slot] = tally;
    sizes_[slot] = bytes;
    queuedBytes_ += bytes;
    ++count_;
    const bool wake = saverWaiting_;
    hold.unlock();
    if (wake) notEmpty_.notify_one();
  }

 private:
  void Main() {
    pthread_setname_np(pthread_self(), "Mobek saver");
    FidoMessage message;
    for (;;) {
      SaveTally* tally = nullptr;
      bool wakePutter = false;
      {
        std::unique_lock<std::mutex> hold(lock_);
        // Whatever is queued is stored before the thread ends.
        if (count_ == 0 && !stopping_) {
          saverWaiting_ = true;
          notEmpty_.wait(hold, [this] { return count_ > 0 || stopping_; });
          saverWaiting_ = false;
        }
        if (count_ == 0) return;
        message = std::move(ring_[head_]);
        tally = tallies_[head_];
        queuedBytes_ -= sizes_[head_];
        head_ = (head_ + 1) % ring_.size();
        --count_;
        wakePutter = puttersWaiting_ > 0 && HalfDrained();
      }
      if (wakePutter) notFull_.notify_all();
      const status_t result = message.Save(writeBack_, FidoMessage::TakenName::kCompareContent);
      if (result == B_OK) {
        sync_->NoteSaved();
        tally->Done(result);
      } else {
        tally->Done(result, DescribeFailure(message, result).c_str());
      }
      message.Clear();
    }
  }

  bool HalfDrained() const { return count_ <= ring_.size() / 2 && queuedBytes_ <= kQueueBytes / 2; }

  std::mutex lock_;
  std::condition_variable notEmpty_;
  std::condition_variable notFull_;
  std::vector<FidoMessage> ring_;
  std::vector<SaveTally*> tallies_;
  std::vector<size_t> sizes_;
  BackgroundSync* const sync_;
  const FidoMessage::WriteBack writeBack_;
  size_t head_ = 0;
  size_t count_ = 0;
  size_t queuedBytes_ = 0;
  bool stopping_ = false;
  // Who waits on the queue: only a waiter is woken, and the importer only at half a queue.
  bool saverWaiting_ = false;
  int puttersWaiting_ = 0;
  std::thread thread_;
};

int32 SaverPool::AllowedProcessors() {
  // Not all the machine has: a program pinned to two processors gains nothing from more
  // threads waiting for those two.
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) return std::max(1, CPU_COUNT(&allowed));
  return static_cast<int32>(std::max(1u, std::thread::hardware_concurrency()));
}

int32 SaverPool::DefaultSavers() {
  // A saver spends most of its time waiting for the file system, not on a processor, so two
  // per processor keep a small machine busy too.
  return std::min<int32>(2 * AllowedProcessors(), kMaxSavers);
}

SaverPool::SaverPool(int32 savers, size_t queueDepth, uint32 syncEvery)
    : sync_(syncEvery), startWriteBack_(savers > 0 && AllowedProcessors() > savers) {
  const auto writeBack =
      startWriteBack_ ? FidoMessage::WriteBack::kStartNow : FidoMessage::WriteBack::kLater;
  for (int32 i = 0; i < savers; ++i) {
    auto saver = std::make_unique<Saver>(queueDepth, &sync_, writeBack);
    // A saver that cannot start is left out; with none at all the pool saves on the caller's
    // thread.
    if (!saver->Start()) break;
    savers_.push_back(std::move(saver));
  }
}

SaverPool::~SaverPool() = default;

void SaverPool::Submit(FidoMessage&& message, SaveTally* tally) {
  if (savers_.empty()) {
    const status_t result =
        message.Save(FidoMessage::WriteBack::kLater, FidoMessage::TakenName::kCompareContent);
    tally->Done(result, result == B_OK ? nullptr : DescribeFailure(message, result).c_str());
    return;
  }
  savers_[SaverFor(message, savers_.size())]->Put(std::move(message), tally);
}

size_t SaverPool::SaverFor(const FidoMessage& message, size_t savers) {
  if (savers <= 1) return 0;
  // The names the store will give the directory and the file: two texts that map to one file
  // name meet at one saver. A name the store refuses fails alike on any saver.
  std::string area, file;
  if (StoreFileName(message.area, FidoMessage::kAreaChars, &area) != B_OK) area = message.area;
  if (message.msgId[0] != '\0' &&
      StoreFileName(message.msgId, FidoMessage::kMsgIdChars, &file) != B_OK) {
    file = message.msgId;
  }
  const size_t hash =
      std::hash<std::string_view>()(area) * 31 + std::hash<std::string_view>()(file);
  return hash % savers;
}
