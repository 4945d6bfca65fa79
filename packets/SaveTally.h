#pragma once
// SaveTally: what the savers report for the messages of one packet. The importer counts each
// message in before handing it on, the saver that stores it counts it out with its result, and
// the importer waits until every message is out before it syncs and deletes the packet.

#include <condition_variable>
#include <mutex>
#include <string>

#include "app/SupportDefs.h"

class SaveTally {
 public:
  // One more message is on its way to a saver.
  void Expect();
  // A saver is done with one message; `result` is what saving it returned. `what` (may be
  // null) names the message for the trace of a failure.
  void Done(status_t result, const char* what = nullptr);
  // Blocks until every expected message is done.
  void WaitAll();

  // Read after WaitAll.
  int32 Imported() const;
  int32 Duplicates() const;
  // True when at least one message was stored.
  bool Saved() const;
  // The first failure other than a duplicate, in the order the savers met them; B_OK for none.
  status_t FirstError() const;
  // The message of the first failure, as given to Done ("" when none was given).
  std::string FirstErrorMessage() const;

 private:
  mutable std::mutex lock_;
  std::condition_variable allDone_;
  int64 pending_ = 0;
  int32 imported_ = 0;
  int32 duplicates_ = 0;
  bool saved_ = false;
  status_t firstError_ = B_OK;
  std::string firstErrorMessage_;
};
