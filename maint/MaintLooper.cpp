#include "maint/MaintLooper.h"

#include <atomic>

#include "app/EntryRef.h"
#include "app/Message.h"
#include "maint/AreaCleaner.h"
#include "maint/MaintPass.h"

const char* const REPLY_LOOPER = "RL";
const char* const ENTRY_REF = "ref";
const char* const PROCESSED = "prcd";
const char* const DELETED = "dltd";
const char* const MAINT_PASS = "pass";

namespace {

constexpr int32 kPriority = 10;
constexpr int32 kQueueCapacity = 100;

std::atomic<int32> LiveWorkers{0};

void SetInt32(BMessage* message, const char* name, int32 value) {
  message->RemoveName(name);
  message->AddInt32(name, value);
}

}  // namespace

MaintLooper::MaintLooper(time_t maxAge, time_t referenceTime, std::shared_ptr<MaintPass> pass,
                         BMessenger window)
    : BLooper("Mobek maintenance", kPriority, kQueueCapacity),
      maxAge(maxAge),
      referenceTime(referenceTime),
      pass(std::move(pass)),
      window(window) {
  LiveWorkers.fetch_add(1);
}

MaintLooper::~MaintLooper() {
  LiveWorkers.fetch_sub(1);
}

int32 MaintLooper::CountLive() {
  return LiveWorkers.load();
}

void MaintLooper::MessageReceived(BMessage* message) {
  if (message->what != MSG_MAINT_DONE) {
    BLooper::MessageReceived(message);
    return;
  }
  entry_ref area;
  AreaCounts counts;
  if (message->FindRef(ENTRY_REF, &area) == B_OK) {
    counts = AreaCleaner(maxAge, referenceTime, pass.get()).Clean(area);
  }
  void* sender = nullptr;
  if (message->FindPointer(REPLY_LOOPER, &sender) != B_OK) return;
  // The same message goes back, so whatever the window put into it returns with it.
  message->RemoveName(REPLY_LOOPER);
  message->AddPointer(REPLY_LOOPER, this);
  SetInt32(message, DELETED, counts.deleted);
  SetInt32(message, PROCESSED, counts.processed);
  // A window that has closed meanwhile is simply not there to hear it.
  window.SendMessage(message);
}
