#pragma once
// Long work off the main thread: a plain looper that runs one job on its own thread, posts the
// job's result to a messenger and deletes itself. A handler starts it and returns at once, so
// the windows that share the main thread never wait for the work.

#include <atomic>
#include <functional>
#include <memory>

#include "app/Looper.h"
#include "app/Messenger.h"

class Worker : public BLooper {
 public:
  // Fills `result`, whose `what` the caller chose; a long job looks at Stopped() between steps
  // and returns early once it is true.
  using Job = std::function<void(const Worker& worker, BMessage* result)>;
  // Set by the caller to stop the job; shared, so the caller never holds a pointer to a worker
  // that may already be gone.
  using StopFlag = std::shared_ptr<std::atomic<bool>>;

  // Starts the job on a thread named `name` and returns at once: B_OK, or B_BAD_VALUE for a
  // missing job. The result goes to `replyTo` unless the job was stopped.
  static status_t Start(const char* name, Job job, const BMessage& result,
                        const BMessenger& replyTo, StopFlag stop = nullptr);

  // Workers whose job has not ended yet (started, not yet deleted), for a program that waits
  // for them before it exits and for tests that wait until all work is done.
  static int32 CountRunning();
  // Waits until no worker runs or `timeout` microseconds passed (negative: no limit); true
  // when none runs.
  static bool WaitForAll(bigtime_t timeout);

  // True once the caller set the stop flag or the receiver of the result is gone.
  bool Stopped() const;
  // Posts a message to the receiver ahead of the result (progress, a first part of it).
  status_t Report(const BMessage& message) const;

  void MessageReceived(BMessage* message) override;
  ~Worker() override;

 private:
  Worker(const char* name, Job job, const BMessage& result, const BMessenger& replyTo,
         StopFlag stop);

  Job job_;
  BMessage result_;
  BMessenger replyTo_;
  StopFlag stop_;
};
