#include "app/MainLoop.h"

#include <unistd.h>
#include <atomic>
#include <condition_variable>
#include <mutex>

#include "app/LooperRegistry.h"

namespace {

std::mutex gBackendMutex;
MainLoopBackend* gInstalled = nullptr;
MainLoopBackend* gActive = nullptr;
MainLoopBackendFactory gFactory = nullptr;
std::atomic<thread_id> gMainThread{static_cast<thread_id>(getpid())};
std::atomic<LooperActivityHook> gActivityHook{nullptr};

// The back end for programs without a display: waits on a condition variable and drains the
// main-thread loopers each time it is woken.
class PlainMainLoop : public MainLoopBackend {
 public:
  void Wake() override {
    {
      std::lock_guard<std::mutex> guard(mutex_);
      woken_ = true;
    }
    changed_.notify_one();
  }

  void Run() override {
    for (;;) {
      {
        std::unique_lock<std::mutex> guard(mutex_);
        changed_.wait(guard, [this] { return woken_ || quit_; });
        if (quit_) {
          quit_ = false;
          return;
        }
        woken_ = false;
      }
      DrainMainThreadLoopers();
    }
  }

  void Quit() override {
    {
      std::lock_guard<std::mutex> guard(mutex_);
      quit_ = true;
    }
    changed_.notify_one();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool woken_ = false;
  bool quit_ = false;
};

}  // namespace

MainLoopBackend::~MainLoopBackend() = default;

void SetMainLoopBackend(MainLoopBackend* backend) {
  std::lock_guard<std::mutex> guard(gBackendMutex);
  gInstalled = backend;
}

MainLoopBackend* CurrentMainLoopBackend() {
  std::lock_guard<std::mutex> guard(gBackendMutex);
  return gActive != nullptr ? gActive : gInstalled;
}

void SetMainLoopBackendFactory(MainLoopBackendFactory factory) {
  std::lock_guard<std::mutex> guard(gBackendMutex);
  gFactory = factory;
}

bool IsMainThread() {
  return static_cast<thread_id>(gettid()) == gMainThread.load();
}

void SetLooperActivityHookForTesting(LooperActivityHook hook) {
  gActivityHook.store(hook);
}

void main_loop::NoteLooperActivity() {
  if (LooperActivityHook hook = gActivityHook.load(std::memory_order_relaxed)) hook();
}

void main_loop::SetMainThreadToCaller() {
  gMainThread = static_cast<thread_id>(gettid());
}

thread_id main_loop::MainThreadId() {
  return gMainThread;
}

void main_loop::Wake() {
  // Under the lock, so that the back end cannot be destroyed while it is being woken.
  std::lock_guard<std::mutex> guard(gBackendMutex);
  MainLoopBackend* backend = gActive != nullptr ? gActive : gInstalled;
  if (backend != nullptr) backend->Wake();
}

void main_loop::SetActiveBackend(MainLoopBackend* backend) {
  std::lock_guard<std::mutex> guard(gBackendMutex);
  gActive = backend;
}

bool main_loop::HasActiveBackend() {
  std::lock_guard<std::mutex> guard(gBackendMutex);
  return gActive != nullptr;
}

MainLoopBackend* main_loop::InstalledBackend() {
  std::lock_guard<std::mutex> guard(gBackendMutex);
  return gInstalled;
}

MainLoopBackend* main_loop::MakeBackendFromFactory(const char* signature) {
  MainLoopBackendFactory factory;
  {
    std::lock_guard<std::mutex> guard(gBackendMutex);
    factory = gFactory;
  }
  return factory != nullptr ? factory(signature) : nullptr;
}

MainLoopBackend* main_loop::MakePlainBackend() {
  return new PlainMainLoop();
}
