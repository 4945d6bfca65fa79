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
#include <string>
#include <thread>
#include <unordered_map>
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

  // From the looper's own thread (inside a handler): returns at once; the looper stops after
  // the current message and is deleted when the handler returns, still locked, and the thread
  // ends. From another thread: the caller should hold the lock; Quit ends the looper's thread,
  // drops what is still queued and deletes the looper before it returns.
  // A main-thread looper is deleted at once when Quit is called on the main thread outside
  // its handlers, otherwise by the main loop as soon as its handler has returned; a caller on
  // another thread waits for that while a main loop runs.
  virtual void Quit();
  // Quits without waiting, from any thread: the looper handles what was posted before, then
  // calls Quit() on its own thread (and so deletes itself); nothing is taken after this call.
  // B_OK, or B_BAD_PORT_ID when the looper is quitting already. This is how the main thread
  // stops a worker: locking a worker waits for whatever its handler is doing.
  status_t PostQuit();
  // Asked before a B_QUIT_REQUESTED message quits the looper; the default consents.
  virtual bool QuitRequested();

  // Queueing. A quitting looper gives B_BAD_PORT_ID; a handler of another looper gives
  // B_MISMATCHED_VALUES. A plain looper's full queue gives B_WOULD_BLOCK, which its poster (on
  // another thread) can wait out; a main-thread looper (the application, a window) never
  // refuses for that, since what it is sent is input, commands and the results of work, none
  // of which may be lost, and its posters share its thread and cannot wait. A message with a
  // merge key (BMessage::SetMergeKey) replaces a queued one of the same key and handler and is
  // never refused either. The message is copied; the caller keeps it. Replies are not
  // supported, so replyTo is accepted and ignored.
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
  bool IsLocked() const;     // by the calling thread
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
  BLooper(const char* name, Threading threading,
          int32 portCapacity = B_LOOPER_PORT_DEFAULT_CAPACITY);

 private:
  friend bool DrainMainThreadLoopers();
  friend class BApplication;
  friend class BMessenger;
  struct Envelope {
    std::unique_ptr<BMessage> message;
    uint64 targetHandlerId = 0;  // 0: preferred handler
  };
  // The looper's recursive lock, kept apart from the looper so that its waiters learn safely that
  // the looper was deleted.
  struct LockState {
    std::mutex mutex;
    std::condition_variable changed;
    std::thread::id owner;
    int32 count = 0;
    bool dead = false;           // the looper was deleted
    bool threadMustEnd = false;  // the dispatching thread gives up waiting
    // B_OK; B_TIMED_OUT; B_BAD_VALUE once the looper is gone; B_INTERRUPTED for the
    // dispatching thread (asLooperThread) once it must end. A negative timeout waits forever.
    status_t Acquire(bigtime_t timeout, bool asLooperThread = false);
    void Release();
    bool HeldByCaller();
    void ReleaseAllByCaller();
  };
  bool DispatchOneFromQueue();  // takes one message, dispatches it; false when none could be
  // Takes the queue's first envelope, and its key out of the merge table; under queueMutex_.
  Envelope PopFront();
  void ClearQueue();  // under queueMutex_
  void DispatchEnvelope(Envelope& envelope);
  status_t Enqueue(std::unique_ptr<BMessage> message, uint64 targetHandlerId,
                   bool lastMessage = false);
  void ThreadMain();
  void Init(const char* name, int32 capacity);
  void QuitMainThreadLooper();
  // Messengers reach loopers only through these, under the registry's lock.
  static status_t PostById(uint64 looperId, uint64 handlerId, const BMessage* message);
  static bool LockById(uint64 looperId);
  static bool IsOpenById(uint64 looperId);
  static BLooper* FindById(uint64 looperId, uint64 handlerId, BHandler** handler);

  Threading threading_ = Threading::OwnThread;
  int32 capacity_ = B_LOOPER_PORT_DEFAULT_CAPACITY;
  uint64 id_ = 0;
  std::shared_ptr<LockState> lock_;
  mutable std::mutex queueMutex_;
  std::condition_variable queueChanged_;
  std::deque<Envelope> queue_;
  // The queued messages that carry a merge key, by key and handler (under queueMutex_).
  std::unordered_map<std::string, BMessage*> merged_;
  std::unique_ptr<BMessage> current_;
  std::vector<BHandler*> handlers_;
  BHandler* preferred_ = nullptr;
  std::thread thread_;
  std::atomic<thread_id> threadId_{-1};
  std::atomic<bool> running_{false};         // Run() was called
  std::atomic<bool> closed_{false};          // refuses new messages
  std::atomic<bool> quitPosted_{false};      // refuses new messages; the queue still drains
  std::atomic<bool> quitting_{false};        // the thread ends after the current message
  std::atomic<bool> selfDelete_{false};      // quit from its own handler: the thread deletes it
  std::atomic<bool> deleteWhenIdle_{false};  // main-thread looper: the main loop deletes it
  std::atomic<bool> dispatching_{false};     // a handler of this looper is on the stack
};
