#include "app/Looper.h"

#include <pthread.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <string>

#include "app/LooperRegistry.h"
#include "app/MainLoop.h"
#include "app/OS.h"

namespace {

// Every live looper by id (never reused, ordered by creation); never destroyed, because a worker
// that deletes itself may still be ending when the process exits.
std::mutex& gRegistryMutex = *new std::mutex;
std::map<uint64, BLooper*>& gLoopers = *new std::map<uint64, BLooper*>;
uint64 gNextLooperId = 1;

thread_local BLooper* tCurrentLooper = nullptr;

// The target of the message PostQuit queues (no handler has this id): the looper quits when it
// reaches it.
constexpr uint64 kQuitTarget = ~uint64{0};

// The merge table's key: the message's own and the handler it goes to.
std::string MergeSlot(const BMessage& message, uint64 targetHandlerId) {
  std::string slot = message.MergeKey();
  slot.push_back('\0');
  slot.append(std::to_string(targetHandlerId));
  return slot;
}

}  // namespace

thread_id looper_registry::ThreadByName(const char* name) {
  std::lock_guard<std::mutex> guard(gRegistryMutex);
  for (const auto& [id, looper] : gLoopers) {
    if (!looper->IsMainThreadLooper() && looper->Thread() >= 0 && strcmp(looper->Name(), name) == 0)
      return looper->Thread();
  }
  return B_NAME_NOT_FOUND;
}

BLooper::BLooper(const char* name, int32 priority, int32 portCapacity) : BHandler(name) {
  Init(name, portCapacity);
}

BLooper::BLooper(const char* name, Threading threading, int32 portCapacity)
    : BHandler(name), threading_(threading) {
  Init(name, portCapacity);
}

void BLooper::Init(const char* name, int32 capacity) {
  capacity_ = capacity > 0 ? capacity : B_LOOPER_PORT_DEFAULT_CAPACITY;
  lock_ = std::make_shared<LockState>();
  handlers_.push_back(this);
  BHandler::looper_ = this;
  std::lock_guard<std::mutex> guard(gRegistryMutex);
  id_ = gNextLooperId++;
  gLoopers[id_] = this;
}

BLooper::~BLooper() {
  {
    // From here on no messenger reaches this looper.
    std::lock_guard<std::mutex> guard(gRegistryMutex);
    gLoopers.erase(id_);
  }
  {
    std::lock_guard<std::mutex> guard(queueMutex_);
    closed_ = true;
    quitting_ = true;
  }
  queueChanged_.notify_all();
  // Deleting a running plain looper from outside without Quit() still ends its thread first.
  if (thread_.joinable()) {
    if (thread_.get_id() == std::this_thread::get_id()) {
      thread_.detach();
    } else {
      {
        std::lock_guard<std::mutex> guard(lock_->mutex);
        lock_->threadMustEnd = true;
      }
      lock_->changed.notify_all();
      thread_.join();
    }
  }
  for (BHandler* handler : handlers_) handler->looper_ = nullptr;
  handlers_.clear();
  {
    std::lock_guard<std::mutex> guard(queueMutex_);
    ClearQueue();
  }
  current_.reset();
  {
    std::lock_guard<std::mutex> guard(lock_->mutex);
    lock_->dead = true;
  }
  lock_->changed.notify_all();
  main_loop::NoteLooperActivity();
}

// ---- The lock

status_t BLooper::LockState::Acquire(bigtime_t timeout, bool asLooperThread) {
  std::thread::id self = std::this_thread::get_id();
  std::unique_lock<std::mutex> guard(mutex);
  if (dead) return B_BAD_VALUE;
  if (count > 0 && owner == self) {
    ++count;
    return B_OK;
  }
  auto ready = [&] { return count == 0 || dead || (asLooperThread && threadMustEnd); };
  if (timeout < 0) {
    changed.wait(guard, ready);
  } else if (!changed.wait_for(guard, std::chrono::microseconds(timeout), ready)) {
    return B_TIMED_OUT;
  }
  if (dead) return B_BAD_VALUE;
  if (asLooperThread && threadMustEnd) return B_INTERRUPTED;
  owner = self;
  count = 1;
  return B_OK;
}

void BLooper::LockState::Release() {
  {
    std::lock_guard<std::mutex> guard(mutex);
    // Unlocking a lock the caller does not hold is the caller's bug; the holder keeps it.
    if (count == 0 || owner != std::this_thread::get_id()) return;
    if (--count > 0) return;
    owner = std::thread::id();
  }
  changed.notify_all();
}

bool BLooper::LockState::HeldByCaller() {
  std::lock_guard<std::mutex> guard(mutex);
  return count > 0 && owner == std::this_thread::get_id();
}

void BLooper::LockState::ReleaseAllByCaller() {
  {
    std::lock_guard<std::mutex> guard(mutex);
    if (count == 0 || owner != std::this_thread::get_id()) return;
    count = 0;
    owner = std::thread::id();
  }
  changed.notify_all();
}

// ---- Running

thread_id BLooper::Run() {
  if (running_) return threadId_;
  if (threading_ == Threading::MainThread) {
    threadId_ = main_loop::MainThreadId();
    running_ = true;
    if (QueueLength() > 0) main_loop::Wake();
    return threadId_;
  }
  running_ = true;
  thread_ = std::thread(&BLooper::ThreadMain, this);
  std::unique_lock<std::mutex> guard(queueMutex_);
  queueChanged_.wait(guard, [this] { return threadId_.load() >= 0; });
  return threadId_;
}

void BLooper::ThreadMain() {
  std::string name = Name();
  if (name.empty()) name = "looper";
  pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
  {
    std::lock_guard<std::mutex> guard(queueMutex_);
    threadId_ = static_cast<thread_id>(gettid());
  }
  queueChanged_.notify_all();
  for (;;) {
    Envelope envelope;
    {
      std::unique_lock<std::mutex> guard(queueMutex_);
      queueChanged_.wait(guard, [this] { return quitting_ || !queue_.empty(); });
      if (quitting_) break;
      envelope = PopFront();
    }
    if (lock_->Acquire(-1, true) != B_OK) break;  // told to end while another thread held it
    if (quitting_) {
      lock_->Release();
      break;
    }
    DispatchEnvelope(envelope);
    if (selfDelete_) break;  // still locked: the looper is deleted under its lock
    lock_->Release();
  }
  if (!selfDelete_) return;  // Quit() from outside joins and deletes
  std::shared_ptr<LockState> state = lock_;
  thread_.detach();
  delete this;
  state->ReleaseAllByCaller();
}

void BLooper::DispatchEnvelope(Envelope& envelope) {
  BHandler* target = nullptr;
  if (envelope.targetHandlerId == kQuitTarget) {
    target = this;
  } else if (envelope.targetHandlerId == 0) {
    target = preferred_ != nullptr ? preferred_ : this;
  } else {
    for (BHandler* handler : handlers_)
      if (handler->HandlerId() == envelope.targetHandlerId) target = handler;
  }
  if (target == nullptr) return;  // its handler left the looper: nobody to deliver to
  std::unique_ptr<BMessage> previous = std::move(current_);
  current_ = std::move(envelope.message);
  BLooper* outerLooper = tCurrentLooper;
  tCurrentLooper = this;
  bool outerDispatching = dispatching_.exchange(true);
  if (envelope.targetHandlerId == kQuitTarget) {
    Quit();
  } else {
    DispatchMessage(current_.get(), target);
  }
  dispatching_ = outerDispatching;
  tCurrentLooper = outerLooper;
  current_ = std::move(previous);
}

bool BLooper::DispatchOneFromQueue() {
  {
    std::lock_guard<std::mutex> guard(queueMutex_);
    if (queue_.empty()) return false;
  }
  // The main thread must not block on a lock another thread holds; that thread's Unlock()
  // wakes the main loop again.
  if (lock_->Acquire(0) != B_OK) return false;
  Envelope envelope;
  {
    std::lock_guard<std::mutex> guard(queueMutex_);
    if (queue_.empty()) {
      lock_->Release();
      return false;
    }
    envelope = PopFront();
  }
  DispatchEnvelope(envelope);
  lock_->Release();
  return true;
}

// ---- Quitting

void BLooper::Quit() {
  if (threading_ == Threading::MainThread) {
    QuitMainThreadLooper();
    return;
  }
  if (running_ && thread_.get_id() == std::this_thread::get_id()) {
    std::lock_guard<std::mutex> guard(queueMutex_);
    closed_ = true;
    selfDelete_ = true;
    return;
  }
  std::shared_ptr<LockState> state = lock_;
  if (!state->HeldByCaller() && !Lock()) return;
  {
    std::lock_guard<std::mutex> guard(queueMutex_);
    closed_ = true;
    quitting_ = true;
  }
  queueChanged_.notify_all();
  if (thread_.joinable()) {
    // We hold the lock, so the thread is not inside a handler: it is waiting for a message or
    // for the lock, and both waits end now. The lock stays ours throughout.
    {
      std::lock_guard<std::mutex> guard(state->mutex);
      state->threadMustEnd = true;
    }
    state->changed.notify_all();
    thread_.join();
  }
  delete this;
  state->ReleaseAllByCaller();
}

void BLooper::QuitMainThreadLooper() {
  std::shared_ptr<LockState> state = lock_;
  closed_ = true;
  if (IsMainThread()) {
    if (dispatching_) {
      // A handler of this looper is still on the stack (perhaps in a nested loop): the main
      // loop deletes the looper once that handler has returned.
      deleteWhenIdle_ = true;
      main_loop::Wake();
      return;
    }
    if (!state->HeldByCaller() && state->Acquire(-1) != B_OK) return;
    delete this;
    state->ReleaseAllByCaller();
    return;
  }
  deleteWhenIdle_ = true;
  state->ReleaseAllByCaller();
  main_loop::Wake();
  if (!main_loop::HasActiveBackend()) return;  // no loop to wait for: the next drain deletes it
  std::unique_lock<std::mutex> guard(state->mutex);
  state->changed.wait(guard, [&] { return state->dead; });
}

status_t BLooper::PostQuit() {
  return Enqueue(std::make_unique<BMessage>(B_QUIT_REQUESTED), kQuitTarget, true);
}

bool BLooper::QuitRequested() {
  return true;
}

// ---- Queueing

BLooper::Envelope BLooper::PopFront() {
  Envelope envelope = std::move(queue_.front());
  queue_.pop_front();
  if (!envelope.message->MergeKey().empty()) {
    auto found = merged_.find(MergeSlot(*envelope.message, envelope.targetHandlerId));
    if (found != merged_.end() && found->second == envelope.message.get()) merged_.erase(found);
  }
  return envelope;
}

void BLooper::ClearQueue() {
  merged_.clear();
  queue_.clear();
}

status_t BLooper::Enqueue(std::unique_ptr<BMessage> message, uint64 targetHandlerId,
                          bool lastMessage) {
  bool wakeMainLoop = false;
  {
    // Everything of the looper is touched under its queue lock: once the lock is released,
    // the message may already be handled, and a handler may have deleted the looper.
    std::lock_guard<std::mutex> guard(queueMutex_);
    if (closed_ || quitPosted_) return B_BAD_PORT_ID;
    const bool keyed = !message->MergeKey().empty();
    if (keyed) {
      const std::string slot = MergeSlot(*message, targetHandlerId);
      auto found = merged_.find(slot);
      if (found != merged_.end()) {
        // Already waiting: it says the same thing of an older state, so it takes the new one.
        *found->second = *message;
        return B_OK;
      }
      merged_[slot] = message.get();
    }
    // The last message is taken even by a full queue: a quit request must not get lost. Only
    // a plain looper's poster can wait for room (see PostMessage).
    if (!lastMessage && !keyed && threading_ == Threading::OwnThread &&
        static_cast<int32>(queue_.size()) >= capacity_) {
      return B_WOULD_BLOCK;
    }
    if (lastMessage) quitPosted_ = true;
    queue_.push_back(Envelope{std::move(message), targetHandlerId});
    wakeMainLoop = threading_ == Threading::MainThread && running_;
    queueChanged_.notify_one();
  }
  if (wakeMainLoop) main_loop::Wake();
  main_loop::NoteLooperActivity();
  return B_OK;
}

status_t BLooper::PostMessage(uint32 command) {
  BMessage message(command);
  return PostMessage(&message);
}

status_t BLooper::PostMessage(const BMessage* message, BHandler* handler, BHandler* replyTo) {
  if (message == nullptr) return B_BAD_VALUE;
  uint64 target = 0;
  if (handler != nullptr) {
    if (handler->Looper() != this) return B_MISMATCHED_VALUES;
    target = handler->HandlerId();
  }
  return Enqueue(std::make_unique<BMessage>(*message), target);
}

status_t BLooper::PostById(uint64 looperId, uint64 handlerId, const BMessage* message) {
  if (message == nullptr) return B_BAD_VALUE;
  auto copy = std::make_unique<BMessage>(*message);
  // Held while queueing, so the looper cannot be deleted between lookup and push.
  std::lock_guard<std::mutex> guard(gRegistryMutex);
  auto it = gLoopers.find(looperId);
  if (it == gLoopers.end()) return B_BAD_PORT_ID;
  return it->second->Enqueue(std::move(copy), handlerId);
}

bool BLooper::LockById(uint64 looperId) {
  std::shared_ptr<LockState> state;
  {
    std::lock_guard<std::mutex> guard(gRegistryMutex);
    auto it = gLoopers.find(looperId);
    if (it == gLoopers.end()) return false;
    state = it->second->lock_;
  }
  return state->Acquire(-1) == B_OK;
}

bool BLooper::IsOpenById(uint64 looperId) {
  std::lock_guard<std::mutex> guard(gRegistryMutex);
  auto it = gLoopers.find(looperId);
  return it != gLoopers.end() && !it->second->closed_ && !it->second->quitPosted_;
}

BLooper* BLooper::FindById(uint64 looperId, uint64 handlerId, BHandler** handler) {
  std::lock_guard<std::mutex> guard(gRegistryMutex);
  auto it = gLoopers.find(looperId);
  if (it == gLoopers.end()) return nullptr;
  if (handler != nullptr) {
    *handler = nullptr;
    if (handlerId != 0) {
      for (BHandler* candidate : it->second->handlers_)
        if (candidate->HandlerId() == handlerId) *handler = candidate;
    }
  }
  return it->second;
}

// ---- Dispatching

void BLooper::DispatchMessage(BMessage* message, BHandler* target) {
  if (message->what == B_QUIT_REQUESTED && target == this) {
    if (QuitRequested()) Quit();
    return;
  }
  target->MessageReceived(message);
}

void BLooper::MessageReceived(BMessage* message) {
  BHandler::MessageReceived(message);
}

BMessage* BLooper::CurrentMessage() const {
  return current_.get();
}

BMessage* BLooper::DetachCurrentMessage() {
  return current_.release();
}

// ---- Handlers

void BLooper::AddHandler(BHandler* handler) {
  if (handler == nullptr || handler->looper_ == this) return;
  if (handler->looper_ != nullptr) handler->looper_->RemoveHandler(handler);
  handlers_.push_back(handler);
  handler->looper_ = this;
}

bool BLooper::RemoveHandler(BHandler* handler) {
  if (handler == nullptr || handler == this) return false;
  auto it = std::find(handlers_.begin(), handlers_.end(), handler);
  if (it == handlers_.end()) return false;
  handlers_.erase(it);
  handler->looper_ = nullptr;
  if (preferred_ == handler) preferred_ = nullptr;
  return true;
}

int32 BLooper::CountHandlers() const {
  return static_cast<int32>(handlers_.size());
}

BHandler* BLooper::HandlerAt(int32 index) const {
  if (index < 0 || index >= CountHandlers()) return nullptr;
  return handlers_[static_cast<size_t>(index)];
}

// ---- Locking

bool BLooper::Lock() {
  std::shared_ptr<LockState> state = lock_;  // outlives this looper if it is deleted meanwhile
  return state->Acquire(-1) == B_OK;
}

void BLooper::Unlock() {
  bool wakeMainLoop = threading_ == Threading::MainThread && !IsMainThread();
  // Our own reference keeps the lock alive through the release even if the looper is deleted
  // the moment it is free.
  std::shared_ptr<LockState> state = lock_;
  state->Release();
  // The main loop skips a looper that another thread holds; it may have work for it now.
  // Nothing of the looper is touched after the unlock: the main thread may delete it.
  if (wakeMainLoop) main_loop::Wake();
}

status_t BLooper::LockWithTimeout(bigtime_t timeout) {
  std::shared_ptr<LockState> state = lock_;
  return state->Acquire(timeout);
}

bool BLooper::IsLocked() const {
  return lock_->HeldByCaller();
}

thread_id BLooper::Thread() const {
  return threadId_;
}

int32 BLooper::QueueLength() const {
  std::lock_guard<std::mutex> guard(queueMutex_);
  return static_cast<int32>(queue_.size());
}

BLooper* BLooper::LooperForThread() {
  return tCurrentLooper;
}

// ---- The main thread's loopers

bool DrainMainThreadLoopers() {
  if (!IsMainThread()) return false;
  // One drain gives the loopers a slice of the main thread, not all of it: a handler that
  // keeps posting to itself, or a worker posting faster than a window handles, would otherwise
  // starve the event loop's painting and input. What is left waits for the next wake.
  constexpr bigtime_t kDrainSlice = 20000;
  const bigtime_t deadline = system_time() + kDrainSlice;
  bool dispatchedAny = false;
  for (;;) {
    if (dispatchedAny && system_time() >= deadline) {
      main_loop::Wake();
      break;
    }
    std::vector<uint64> ids;
    {
      std::lock_guard<std::mutex> guard(gRegistryMutex);
      for (const auto& [id, looper] : gLoopers)
        if (looper->IsMainThreadLooper()) ids.push_back(id);
    }
    bool progressed = false;
    for (uint64 id : ids) {
      // Only the main thread deletes main-thread loopers, so a looper found here stays alive
      // until this thread deletes it.
      BLooper* looper = BLooper::FindById(id, 0, nullptr);
      if (looper == nullptr || looper->dispatching_) continue;
      // A closed looper (quitting, or an application that has quit) gets nothing more.
      if (!looper->closed_ && looper->running_ && looper->DispatchOneFromQueue()) {
        progressed = dispatchedAny = true;
      }
      if (looper->deleteWhenIdle_ && !looper->dispatching_) {
        std::shared_ptr<BLooper::LockState> state = looper->lock_;
        if (state->Acquire(0) == B_OK) {
          delete looper;
          state->ReleaseAllByCaller();
          progressed = true;
        }
      }
    }
    if (!progressed) break;
  }
  return dispatchedAny;
}
