#pragma once
// What files, directories and entries share: their status and times.
//
// Times are seconds since 1970. The creation time is the file system's birth time (statx);
// where a file system records none, the earliest of the modification and status-change times
// stands in.

#include <sys/stat.h>

#include "app/SupportDefs.h"

class BVolume;

struct node_ref {
  dev_t device = 0;
  ino_t node = 0;
  bool operator==(const node_ref& o) const { return device == o.device && node == o.node; }
  bool operator!=(const node_ref& o) const { return !(*this == o); }
};

class BStatable {
 public:
  virtual ~BStatable();
  virtual status_t GetStat(struct stat* st) const = 0;

  bool IsFile() const;
  bool IsDirectory() const;
  bool IsSymLink() const;
  status_t GetNodeRef(node_ref* ref) const;
  status_t GetSize(off_t* size) const;
  status_t GetModificationTime(time_t* mtime) const;
  virtual status_t SetModificationTime(time_t mtime);
  status_t GetCreationTime(time_t* ctime) const;
  status_t GetChangeTime(time_t* ctime) const;  // last status change
  status_t GetAccessTime(time_t* atime) const;
  status_t GetVolume(BVolume* volume) const;

 protected:
  // The path (or open descriptor) that the times are set and read through.
  virtual int StatFd() const { return -1; }
  virtual const char* StatPath() const { return nullptr; }
};
