#include "packets/BackgroundSync.h"

#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "app/Errors.h"
#include "storage/Directory.h"
#include "store/MailStore.h"

namespace {
std::atomic<uint64> MailDirectorySyncs{0};
}  // namespace

BackgroundSync::BackgroundSync(uint32 every) : every_(every) {}

BackgroundSync::~BackgroundSync() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    stopping_ = true;
  }
  wake_.notify_one();
  if (thread_.joinable()) thread_.join();
}

void BackgroundSync::NoteSaved() {
  if (every_ == 0) return;
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (stopping_ || ++saved_ < every_) return;
    saved_ = 0;
    requested_ = true;
    if (!thread_.joinable()) {
      // Started with the first sync it has to run: most packets are small and never need one.
      try {
        thread_ = std::thread([this] { Main(); });
      } catch (const std::system_error&) {
        requested_ = false;
        return;
      }
    }
  }
  wake_.notify_one();
}

uint32 BackgroundSync::CountSyncs() const {
  std::lock_guard<std::mutex> hold(lock_);
  return syncs_;
}

bool BackgroundSync::WaitForSyncs(uint32 count, int32 milliseconds) const {
  std::unique_lock<std::mutex> hold(lock_);
  return synced_.wait_for(hold, std::chrono::milliseconds(milliseconds),
                          [this, count] { return syncs_ >= count; });
}

void BackgroundSync::Main() {
  pthread_setname_np(pthread_self(), "Mobek sync");
  std::unique_lock<std::mutex> hold(lock_);
  for (;;) {
    wake_.wait(hold, [this] { return requested_ || stopping_; });
    if (stopping_) return;
    requested_ = false;
    hold.unlock();
    // What fails here is found again by the packet's own sync, which reports it.
    SyncMailDirectory();
    hold.lock();
    ++syncs_;
    synced_.notify_all();
  }
}

uint64 BackgroundSync::CountMailDirectorySyncs() {
  return MailDirectorySyncs.load();
}

status_t BackgroundSync::SyncMailDirectory() {
  if (MailDir == nullptr) return B_NO_INIT;
  MailDirectorySyncs.fetch_add(1);
  const int fd = MailDir->Dup();
  if (fd < 0) return static_cast<status_t>(fd);
  const int result = syncfs(fd);
  const int error = errno;
  close(fd);
  return result == 0 ? B_OK : status_from_errno(error);
}
