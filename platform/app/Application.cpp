#include "app/Application.h"

#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <filesystem>
#include <mutex>
#include <string_view>

#include "app/LooperRegistry.h"
#include "app/MainLoop.h"

BApplication* be_app = nullptr;
BMessenger be_app_messenger;

namespace {

// Sent by Quit() from other threads, so that quitting happens on the main thread.
constexpr uint32 kQuitApplication = '_QAP';

std::mutex gProgramPathMutex;
std::string gProgramPathForTesting;

status_t ProgramPath(std::string* path) {
  {
    std::lock_guard<std::mutex> guard(gProgramPathMutex);
    if (!gProgramPathForTesting.empty()) {
      *path = gProgramPathForTesting;
      return B_OK;
    }
  }
  std::error_code error;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return status_from_errno(error.value());
  *path = exe.string();
  // A program file replaced while it runs (a rebuild or a reinstall) reads back with this
  // suffix; the directory, which is what callers need, is the same.
  constexpr std::string_view kDeleted = " (deleted)";
  if (path->size() > kDeleted.size() && path->ends_with(kDeleted) &&
      !std::filesystem::exists(*path, error))
    path->resize(path->size() - kDeleted.size());
  return B_OK;
}

}  // namespace

namespace {

// Held while a thread posts through be_app, and by the application as it begins to go.
std::mutex gAppLifetime;
bool gAppGoing = false;

}  // namespace

BApplication::BApplication(const char* signature)
    : BLooper(signature, Threading::MainThread), signature_(signature ? signature : "") {
  main_loop::SetMainThreadToCaller();
  {
    std::lock_guard<std::mutex> hold(gAppLifetime);
    be_app = this;
    gAppGoing = false;
  }
  backend_ = main_loop::InstalledBackend();
  if (backend_ == nullptr) {
    ownedBackend_.reset(main_loop::MakeBackendFromFactory(Signature()));
    if (ownedBackend_ == nullptr) ownedBackend_.reset(main_loop::MakePlainBackend());
    backend_ = ownedBackend_.get();
  }
  main_loop::SetActiveBackend(backend_);
  be_app_messenger = BMessenger(this);
}

BApplication::~BApplication() {
  {
    // A post through the application now under way ends first; none begins after.
    std::lock_guard<std::mutex> hold(gAppLifetime);
    gAppGoing = true;
  }
  // Windows that were still waiting to be deleted by the main loop go now.
  // A window's destructor may delete another window of the list, so each one is looked up
  // again before it is touched.
  for (BLooper* window : WindowSnapshot()) {
    if (!HasWindow(window)) continue;
    if (window->Lock()) {
      window->Quit();
    }
  }
  be_app_messenger = BMessenger();
  {
    std::lock_guard<std::mutex> hold(gAppLifetime);
    be_app = nullptr;
  }
  main_loop::SetActiveBackend(nullptr);
  ownedBackend_.reset();
}

thread_id BApplication::Run() {
  thread_id thread = BLooper::Run();
  PostMessage(B_READY_TO_RUN);
  backend_->Run();
  return thread;
}

void BApplication::Quit() {
  if (!IsMainThread()) {
    PostMessage(kQuitApplication);
    return;
  }
  if (quitting_) return;
  quitting_ = true;
  // What is still queued for the application is dropped, and nothing new is accepted.
  {
    std::lock_guard<std::mutex> guard(queueMutex_);
    closed_ = true;
    ClearQueue();
  }
  for (BLooper* window : WindowSnapshot()) {
    if (!HasWindow(window) || !window->Lock()) continue;
    window->Quit();
  }
  backend_->Quit();
}

void BApplication::DispatchMessage(BMessage* message, BHandler* target) {
  if (target != this) {
    BLooper::DispatchMessage(message, target);
    return;
  }
  switch (message->what) {
    case B_READY_TO_RUN:
      ReadyToRun();
      launching_ = false;
      break;
    case B_REFS_RECEIVED:
    case B_SIMPLE_DATA:
      RefsReceived(message);
      break;
    case B_ARGV_RECEIVED: {
      std::vector<std::string> texts;
      const char* text = nullptr;
      for (int32 i = 0; message->FindString("argv", i, &text) == B_OK; ++i) texts.push_back(text);
      std::vector<char*> argv;
      for (std::string& entry : texts) argv.push_back(entry.data());
      argv.push_back(nullptr);
      ArgvReceived(static_cast<int32>(texts.size()), argv.data());
      break;
    }
    case B_ABOUT_REQUESTED:
      AboutRequested();
      break;
    case kQuitApplication:
      Quit();
      break;
    default:
      BLooper::DispatchMessage(message, target);
  }
}

bool BApplication::QuitRequested() {
  for (BLooper* window : WindowSnapshot()) {
    if (!HasWindow(window) || !window->Lock()) continue;
    bool agrees = window->QuitRequested();
    window->Unlock();
    if (!agrees) return false;
  }
  return true;
}

void BApplication::ReadyToRun() {}

void BApplication::RefsReceived(BMessage* message) {}

void BApplication::ArgvReceived(int32 argc, char** argv) {}

void BApplication::AboutRequested() {}

int32 BApplication::CountWindows() const {
  BAutolock guard(windowListLock_);
  return static_cast<int32>(windows_.size());
}

BLooper* BApplication::WindowAt(int32 index) const {
  BAutolock guard(windowListLock_);
  if (index < 0 || index >= static_cast<int32>(windows_.size())) return nullptr;
  return windows_[static_cast<size_t>(index)];
}

void BApplication::AddWindow(BLooper* window) {
  if (window == nullptr || window == this) return;
  BAutolock guard(windowListLock_);
  if (std::find(windows_.begin(), windows_.end(), window) == windows_.end())
    windows_.push_back(window);
}

void BApplication::RemoveWindow(BLooper* window) {
  bool lastGone = false;
  {
    BAutolock guard(windowListLock_);
    auto it = std::find(windows_.begin(), windows_.end(), window);
    if (it == windows_.end()) return;
    windows_.erase(it);
    lastGone = windows_.empty();
  }
  if (lastGone && quitOnLastWindow_ && !quitting_) PostMessage(B_QUIT_REQUESTED);
}

int32 BApplication::PostToAllWindows(const BMessage& message) {
  std::lock_guard<std::mutex> hold(gAppLifetime);
  if (be_app == nullptr || gAppGoing) return 0;
  return be_app->PostToWindows(message);
}

int32 BApplication::PostToWindows(const BMessage& message) const {
  BAutolock guard(windowListLock_);
  int32 reached = 0;
  for (BLooper* window : windows_) {
    if (PostById(window->LooperId(), 0, &message) == B_OK) reached++;
  }
  return reached;
}

std::vector<BLooper*> BApplication::WindowSnapshot() const {
  BAutolock guard(windowListLock_);
  return windows_;
}

bool BApplication::HasWindow(BLooper* window) const {
  BAutolock guard(windowListLock_);
  return std::find(windows_.begin(), windows_.end(), window) != windows_.end();
}

status_t BApplication::GetAppInfo(app_info* info) const {
  if (info == nullptr) return B_BAD_VALUE;
  std::string path;
  status_t status = ProgramPath(&path);
  if (status != B_OK) return status;
  std::filesystem::path file(path);
  // A program path without a folder lies in the root; taken as a path rather than assigning a
  // literal to the string, which GCC 12 misreads as an overlapping copy (-Wrestrict).
  const std::filesystem::path parent = file.has_parent_path() ? file.parent_path() : "/";
  const std::string directory = parent.string();
  struct stat st {};
  if (stat(directory.c_str(), &st) != 0) st = {};
  info->thread = main_loop::MainThreadId();
  info->team = static_cast<team_id>(getpid());
  info->ref = entry_ref(st.st_dev, st.st_ino, file.filename().c_str(), directory);
  info->signature = signature_;
  return B_OK;
}

void BApplication::SetProgramPathForTesting(const char* path) {
  std::string normal;
  if (path != nullptr && path[0] != '\0') {
    std::filesystem::path absolute = std::filesystem::absolute(path).lexically_normal();
    normal = absolute.string();
    while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
  }
  std::lock_guard<std::mutex> guard(gProgramPathMutex);
  gProgramPathForTesting = normal;
}
