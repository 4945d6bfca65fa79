#pragma once
// A BLooper is a message queue and the thread that empties it: handlers run one message at a
// time, in the order the messages were posted, with the looper locked.
//
// A looper runs in one of two ways. A plain looper gets a thread of its own from Run(). A
// main-thread looper (the application and every window) has no thread: its messages are
// dispatched on the main thread by DrainMainThreadLoopers(), which the event loop back end calls
// whenever a main-thread looper is woken. A main-thread looper whose handler is still running
// (say, waiting in a modal alert inside a nested event loop) is skipped until it returns, so its
// queue is held while other loopers go on.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "app/AppDefs.h"
#include "app/Handler.h"
#include "app/Locker.h"
#include "app/Message.h"

class BLooper : public BHandler {
 public:
  enum class Threading { OwnThread, MainThread };

  explicit BLooper(const char* name = nullptr, int32 priority = 0,
                   int32 portCapacity = B_LOOPER_PORT_DEFAULT_CAPACITY);
  ~BLooper() override;

  // Starts dispatching: a plain looper spawns its thread (named after the looper) and returns
  // its id; a main-thread looper registers with the main loop and returns the main thread's id.
  // The looper must be locked by the caller of Run() or by nobody.
  virtual thread_id Run();

  // From the looper's own thread: stops after the current message and deletes the looper when
  // the dispatching returns. From another thread: the caller must hold the lock; Quit waits
  // until the looper's thread has ended, then deletes the looper. Quit never returns to a
  // caller on the looper's own thread for plain loopers (the thread ends).
  virtual void Quit();
  // Asked before a B_QUIT_REQUESTED message quits the looper; the default consents.
  virtual bool QuitRequested();

  // Queueing. A full queue gives B_WOULD_BLOCK; a quitting looper gives B_BAD_PORT_ID.
  // The message is copied; the caller keeps it.
  status_t PostMessage(uint32 command);
  status_t PostMessage(const BMessage* message, BHandler* handler = nullptr,
                       BHandler* replyTo = nullptr);

  // Dispatching. The default delivers B_QUIT_REQUESTED to QuitRequested (and quits when it
  // consents) and everything else to the target's MessageReceived.
  virtual void DispatchMessage(BMessage* message, BHandler* target);
  void MessageReceived(BMessage* message) override;
  // The message being dispatched, owned by the looper until the handler returns...
  BMessage* CurrentMessage() const;
  // ...unless the handler takes it: then the caller owns it and CurrentMessage() is null.
  BMessage* DetachCurrentMessage();

  // Handlers that messages may be addressed to; the looper itself is always one.
  void AddHandler(BHandler* handler);
  bool RemoveHandler(BHandler* handler);
  int32 CountHandlers() const;
  BHandler* HandlerAt(int32 index) const;
  BHandler* PreferredHandler() const { return preferred_; }
  void SetPreferredHandler(BHandler* handler) { preferred_ = handler; }

  // The looper's lock is recursive and is held while a handler runs.
  bool Lock();
  void Unlock();
  status_t LockWithTimeout(bigtime_t timeout);
  bool IsLocked() const;  // by the calling thread
  thread_id Thread() const;  // the dispatching thread, or -1 before Run()
  bool IsMainThreadLooper() const { return threading_ == Threading::MainThread; }
  int32 QueueLength() const;
  int32 Capacity() const { return capacity_; }
  // A stable id for messengers; a deleted looper's id never resolves again.
  uint64 LooperId() const { return id_; }
  // The looper whose handler is running on the calling thread, or null.
  static BLooper* LooperForThread();

 protected:
  // For the application and windows: a looper dispatched on the main thread.
  BLooper(const char* name, Threading threading, int32 portCapacity = B_LOOPER_PORT_DEFAULT_CAPACITY);

 private:
  friend bool DrainMainThreadLoopers();
  friend class BMessenger;
  struct Envelope {
    std::unique_ptr<BMessage> message;
    uint64 targetHandlerId;  // 0: preferred handler
  };
  bool DispatchOneFromQueue();  // takes one message, dispatches it; false when the queue is empty
  void ThreadMain();
  void Init(const char* name, int32 capacity);

  Threading threading_ = Threading::OwnThread;
  int32 capacity_ = B_LOOPER_PORT_DEFAULT_CAPACITY;
  uint64 id_ = 0;
  BLocker lock_;
  mutable std::mutex queueMutex_;
  std::condition_variable queueChanged_;
  std::deque<Envelope> queue_;
  std::unique_ptr<BMessage> current_;
  std::vector<BHandler*> handlers_;
  BHandler* preferred_ = nullptr;
  std::thread thread_;
  std::atomic<thread_id> threadId_{-1};
  std::atomic<bool> running_{false};
  std::atomic<bool> quitting_{false};
  std::atomic<bool> dispatching_{false};  // a handler of this looper is on the stack
};
