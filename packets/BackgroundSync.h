#pragma once
// BackgroundSync: writes the mail directory's file system back to disk now and then while a
// large import goes on, on a thread of its own, so the sync that must come before a packet is
// deleted finds little left to write and the disk works while the savers do.
//
// It never replaces that sync: a packet still goes only after a sync that began once all its
// messages were saved (SyncMailDirectory).

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "app/SupportDefs.h"

class BackgroundSync {
 public:
  // A sync is started after every `every` saved messages (0: never).
  static constexpr uint32 kDefaultEvery = 1000;

  explicit BackgroundSync(uint32 every = kDefaultEvery);
  // Waits for a sync under way; starts no new one.
  ~BackgroundSync();
  BackgroundSync(const BackgroundSync&) = delete;
  BackgroundSync& operator=(const BackgroundSync&) = delete;

  // One more message was saved; may be called from any thread and never waits for the disk.
  void NoteSaved();
  // Syncs run so far (for tests and measurements).
  uint32 CountSyncs() const;
  // Waits until at least `count` syncs have run; false when `milliseconds` pass first.
  bool WaitForSyncs(uint32 count, int32 milliseconds) const;

  // Writes the file system of MailDir back to disk and waits for it.
  static status_t SyncMailDirectory();
  // How often SyncMailDirectory has run in this process (for tests and measurements).
  static uint64 CountMailDirectorySyncs();

 private:
  void Main();

  const uint32 every_;
  mutable std::mutex lock_;
  std::condition_variable wake_;
  mutable std::condition_variable synced_;
  uint32 saved_ = 0;
  uint32 syncs_ = 0;
  bool requested_ = false;
  bool stopping_ = false;
  std::thread thread_;
};
