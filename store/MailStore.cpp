#include "store/MailStore.h"

#include <ctime>

BDirectory* MailDir = nullptr;

// Set during static initialisation, before main runs, so serials of one run never repeat those
// of an earlier run that started at least a second before.
std::atomic<uint32> FreeMsgID{static_cast<uint32>(std::time(nullptr))};

uint32 TakeSerial() {
  return FreeMsgID.fetch_add(1);
}

namespace {
std::atomic<bool> unnamedFiles{true};
}  // namespace

bool UnnamedFilesAllowed() {
  return unnamedFiles.load(std::memory_order_relaxed);
}

void SetUnnamedFilesForTesting(bool allowed) {
  unnamedFiles.store(allowed);
}
