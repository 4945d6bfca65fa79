#include "app/Worker.h"

#include <utility>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

constexpr uint32 kRunJob = '_RJB';

// Never destroyed: a worker may still be ending while the process exits.
std::mutex& gRunningMutex = *new std::mutex;
std::condition_variable& gRunningChanged = *new std::condition_variable;
int32 gRunning = 0;

}  // namespace

int32 Worker::CountRunning() {
  std::lock_guard<std::mutex> guard(gRunningMutex);
  return gRunning;
}

bool Worker::WaitForAll(bigtime_t timeout) {
  std::unique_lock<std::mutex> guard(gRunningMutex);
  auto none = [] { return gRunning == 0; };
  if (timeout < 0) {
    gRunningChanged.wait(guard, none);
    return true;
  }
  return gRunningChanged.wait_for(guard, std::chrono::microseconds(timeout), none);
}

Worker::Worker(const char* name, Job job, const BMessage& result, const BMessenger& replyTo,
               StopFlag stop)
    : BLooper(name),
      job_(std::move(job)),
      result_(result),
      replyTo_(replyTo),
      stop_(stop != nullptr ? std::move(stop) : std::make_shared<std::atomic<bool>>(false)) {
  std::lock_guard<std::mutex> guard(gRunningMutex);
  ++gRunning;
}

Worker::~Worker() {
  {
    std::lock_guard<std::mutex> guard(gRunningMutex);
    --gRunning;
  }
  gRunningChanged.notify_all();
}

status_t Worker::Start(const char* name, Job job, const BMessage& result, const BMessenger& replyTo,
                       StopFlag stop) {
  if (!job) return B_BAD_VALUE;
  auto* worker = new Worker(name, std::move(job), result, replyTo, std::move(stop));
  worker->Run();
  // The job runs in a handler, so the worker quits on its own thread right after it.
  worker->PostMessage(kRunJob);
  worker->PostQuit();
  return B_OK;
}

bool Worker::Stopped() const {
  return stop_->load() || !replyTo_.IsValid();
}

status_t Worker::Report(const BMessage& message) const {
  return replyTo_.SendMessage(&message);
}

void Worker::MessageReceived(BMessage* message) {
  if (message->what != kRunJob) {
    BLooper::MessageReceived(message);
    return;
  }
  job_(*this, &result_);
  if (!stop_->load()) replyTo_.SendMessage(&result_);
}
