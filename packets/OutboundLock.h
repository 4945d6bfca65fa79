#pragma once
// The two locks of the outbound side.
//
// ExportLock: one export at a time per outbound directory, whoever starts it (the menu, the
// command line, a second click): an advisory lock on the directory itself, held by the open
// descriptor, so it is let go however the process ends.
//
// BusyFlag: the ".bsy" file by which Binkley-style mailers and tossers claim one destination
// while they work on its files. It is made exclusively (holding our process id) and removed
// when we are done; one that exists already belongs to another program and is left alone.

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
  BusyFlag() = default;
  ~BusyFlag();
  BusyFlag(const BusyFlag&) = delete;
  BusyFlag& operator=(const BusyFlag&) = delete;

  // B_OK once made; B_BUSY when the file exists already; the file system's error otherwise.
  status_t Take(const std::string& path);
  void Release();

 private:
  std::string path_;
};
