#pragma once
// MaintLooper: one maintenance worker on a thread of its own: for each 'MNTD' it cleans the area
// in "ref" (AreaCleaner) and sends the message back with itself in "RL" and the counts in "prcd"
// and "dltd" (32-bit); told to quit, it ends by itself after the file it is on.

#include <ctime>
#include <memory>

#include "app/Looper.h"
#include "app/Messenger.h"

// The round trip of one area between the maintenance window and a worker.
constexpr uint32 MSG_MAINT_DONE = 'MNTD';
extern const char* const REPLY_LOOPER;  // "RL": pointer of the looper that sent the message
extern const char* const ENTRY_REF;     // "ref": the area directory to clean
extern const char* const PROCESSED;     // "prcd": entries looked at (int32)
extern const char* const DELETED;       // "dltd": entries deleted (int32)
extern const char* const MAINT_PASS;    // "pass": which pass the round trip belongs to (int32)

class MaintPass;

class MaintLooper : public BLooper {
 public:
  // `window` receives the reports; `pass` is shared by the window and the workers of one pass.
  MaintLooper(time_t maxAge, time_t referenceTime, std::shared_ptr<MaintPass> pass,
              BMessenger window);
  ~MaintLooper() override;

  void MessageReceived(BMessage* message) override;

  // Workers that exist now (tests wait for the last one to end).
  static int32 CountLive();

 private:
  time_t maxAge;
  time_t referenceTime;
  std::shared_ptr<MaintPass> pass;
  BMessenger window;
};
