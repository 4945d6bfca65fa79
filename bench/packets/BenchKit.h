#pragma once
// What the exchange benchmarks share: fresh stores, generated packets, an alerter that stays
// quiet, a completion signal, and the save's system calls without the store around them (the
// floor an import is measured against).

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "app/Alerter.h"
#include "app/Message.h"
#include "storage/Directory.h"
#include "store/FidoAddr.h"

// Processor time (user and system) of this process's threads, or of its ended children, in
// microseconds: what a run costs the processors, beside its wall time.
double CpuMicros(int who);

class QuietAlerter : public Alerter {
 public:
  int32 Go(const char*, const char* text, const char*, const char*, const char*,
           alert_kind) override {
    last = text;
    return 0;
  }
  std::string last;
};

class Done {
 public:
  void Signal();
  bool Wait();

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  bool done_ = false;
};

FidoAddr BenchAddr(const char* text);

// `count` echomail messages of the area BENCH from the point to its boss, as a tosser would
// receive them, their MSGID serials counting from `firstSerial`.
std::string EchoPacket(int count, int firstSerial = 0x10000, const char* chrs = nullptr);

// Writes back what the set-up left dirty (the last iteration's trees being removed, the new
// one being made), so the importer's sync of its own messages is not charged for it.
void SettleDisk();
void WriteBytes(const std::string& path, const std::string& bytes);

// A fresh mail directory with its export index, installed as MailDir.
struct Store {
  explicit Store(const char* prefix);
  ~Store();
  std::string root;
  BDirectory* dir;
  BMessage settings;
};

// The system calls that saving one message takes (an unnamed file, its text, the type and
// record attributes, its time, its name), for the messages `first` to `first + count - 1` into
// the directory `dirFd`, by `threads` threads; with the background syncs of an import when
// `syncs`. False when a file could not be saved.
bool SaveFloorFiles(int dirFd, int first, int count, int threads, bool startWriteBack, bool syncs);
