#pragma once
// BApplication: the program's main-thread looper, its window list and its launch information.

#include <memory>
#include <string>
#include <vector>

#include "app/EntryRef.h"
#include "app/Looper.h"
#include "app/Messenger.h"

class MainLoopBackend;

struct app_info {
  thread_id thread = -1;
  team_id team = -1;  // the process id
  entry_ref ref;      // the running program's file (from /proc/self/exe)
  std::string signature;
};

class BApplication : public BLooper {
 public:
  // Constructing the application makes the calling thread the main thread and sets be_app.
  explicit BApplication(const char* signature);
  ~BApplication() override;

  // Posts B_READY_TO_RUN, then dispatches until Quit(); returns on the main thread.
  // With no back end installed, the plain one runs.
  thread_id Run() override;
  // Ends Run(): asks no one, quits the windows that remain, then returns from Run(). From a
  // thread other than the main thread it posts the request to the application instead.
  // The application object itself is not deleted; main() owns it.
  void Quit() override;

  // Hooks, called on the main thread with the application locked.
  void DispatchMessage(BMessage* message, BHandler* target) override;
  bool QuitRequested() override;  // default: asks each window in turn, quits if all agree
  virtual void ReadyToRun();
  virtual void RefsReceived(BMessage* message);  // B_REFS_RECEIVED and B_SIMPLE_DATA
  virtual void ArgvReceived(int32 argc, char** argv);
  virtual void AboutRequested();

  // Window list, in order of creation. Windows register themselves (interface layer).
  int32 CountWindows() const;
  BLooper* WindowAt(int32 index) const;  // null past the end
  void AddWindow(BLooper* window);
  void RemoveWindow(BLooper* window);  // posts B_QUIT_REQUESTED to itself when the list empties
                                       // and QuitOnLastWindow() is set
  // Posts a copy of `message` to every window, from any thread: each is reached by its id while
  // the list is held, so a window that goes meanwhile is never touched. Gives the count reached.
  int32 PostToWindows(const BMessage& message) const;
  // The same through the running application, from a thread that holds no pointer to it: does
  // nothing once the application has begun to go, so no thread posts through one being
  // deleted (be_app read on another thread may be gone by the time it is used).
  static int32 PostToAllWindows(const BMessage& message);
  void SetQuitOnLastWindow(bool quit) { quitOnLastWindow_ = quit; }
  bool QuitOnLastWindow() const { return quitOnLastWindow_; }

  // B_OK, or the status of reading the program file's path.
  status_t GetAppInfo(app_info* info) const;
  const char* Signature() const { return signature_.c_str(); }
  bool IsLaunching() const { return launching_; }

  // Tests run the program's code from a test binary; this names the program file that
  // GetAppInfo reports instead of /proc/self/exe (an empty text restores it).
  static void SetProgramPathForTesting(const char* path);

 private:
  std::vector<BLooper*> WindowSnapshot() const;
  bool HasWindow(BLooper* window) const;

  std::string signature_;
  MainLoopBackend* backend_ = nullptr;
  std::unique_ptr<MainLoopBackend> ownedBackend_;
  bool quitting_ = false;
  mutable BLocker windowListLock_;
  std::vector<BLooper*> windows_;
  bool quitOnLastWindow_ = false;
  bool launching_ = true;
};

extern BApplication* be_app;
extern BMessenger be_app_messenger;
