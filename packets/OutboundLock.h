#pragma once
// The two locks of the outbound side.
//
// ExportLock: one export at a time per outbound directory, whoever starts it (the menu, the
// command line, a second click): an advisory lock on the directory itself, held by the open
// descriptor, so it is let go however the process ends.
//
// BusyFlag: the ".bsy" file by which Binkley-style mailers and tossers claim one destination
// while they work on its files. It is made exclusively (holding our process id) and removed
// when we are done. One that exists already belongs to another program and is left alone,
// unless it is stale: the process whose id it holds no longer runs, or it has not been touched
// for longer than binkd's own limit for old flags (kStaleBusyAge; binkd touches the flags of
// its sessions while they run). A stale flag would keep mail in both directions: binkd does not
// call a node whose flag is there.

#include <ctime>
#include <string>

#include "app/SupportDefs.h"

class ExportLock {
 public:
  ExportLock() = default;
  ~ExportLock();
  ExportLock(const ExportLock&) = delete;
  ExportLock& operator=(const ExportLock&) = delete;

  // B_OK once held; B_BUSY while another export holds it; the file system's error otherwise.
  status_t Take(const std::string& outboundDir);

 private:
  int fd_ = -1;
};

class BusyFlag {
 public:
  // What binkd's sample configuration sets for "kill-old-bsy": twelve hours.
  static constexpr time_t kStaleBusyAge = 12 * 60 * 60;

  BusyFlag() = default;
  ~BusyFlag();
  BusyFlag(const BusyFlag&) = delete;
  BusyFlag& operator=(const BusyFlag&) = delete;

  // B_OK once made (*takenOver, when given, then says why a stale flag was replaced, or is
  // empty); B_BUSY when another program holds it; the file system's error otherwise.
  status_t Take(const std::string& path, std::string* takenOver = nullptr);
  void Release();

 private:
  std::string path_;
};
