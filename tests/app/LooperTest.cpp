#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>
#include <vector>

#include "Watchdog.h"
#include "app/Looper.h"
#include "app/Messenger.h"
#include "app/OS.h"

namespace {

// A looper that records what it receives, under the test's signal.
class RecordingLooper : public BLooper {
 public:
  RecordingLooper(Signal* signal, int32 capacity = B_LOOPER_PORT_DEFAULT_CAPACITY)
      : BLooper("recorder", 0, capacity), signal_(signal) {}
  ~RecordingLooper() override {
    if (destroyed_ != nullptr) signal_->Update([&] { *destroyed_ = true; });
  }
  void MessageReceived(BMessage* message) override {
    if (onMessage) onMessage(message);
    BMessage copy = *message;
    bool locked = IsLocked();
    BLooper* current = LooperForThread();
    signal_->Update([&] {
      received.push_back(copy);
      lockedWhileHandling = lockedWhileHandling && locked;
      rightLooperForThread = rightLooperForThread && current == this;
    });
  }
  std::function<void(BMessage*)> onMessage;
  std::vector<BMessage> received;
  bool lockedWhileHandling = true;
  bool rightLooperForThread = true;
  bool* destroyed_ = nullptr;

 private:
  Signal* signal_;
};

TEST(Looper, KeepsEachPostersOrderAcrossThreads) {
  Watchdog guard;
  Signal signal;
  auto* looper = new RecordingLooper(&signal, 10000);
  thread_id thread = looper->Run();
  EXPECT_GT(thread, 0);
  EXPECT_NE(thread, find_thread(nullptr));
  EXPECT_EQ(looper->Thread(), thread);
  constexpr int kThreads = 4, kEach = 300;
  std::vector<std::thread> posters;
  for (int t = 0; t < kThreads; ++t) {
    posters.emplace_back([looper, t] {
      for (int i = 0; i < kEach; ++i) {
        BMessage message('SEQ ');
        message.AddInt32("poster", t);
        message.AddInt32("index", i);
        EXPECT_EQ(looper->PostMessage(&message), B_OK);
      }
    });
  }
  for (auto& poster : posters) poster.join();
  ASSERT_TRUE(signal.Wait([&] { return looper->received.size() == kThreads * kEach; }));
  std::map<int32, int32> next;
  {
    std::lock_guard<std::mutex> hold(signal.Mutex());
    for (const BMessage& message : looper->received) {
      int32 poster = message.GetInt32("poster", -1);
      int32 index = message.GetInt32("index", -1);
      EXPECT_EQ(index, next[poster]) << "poster " << poster;
      next[poster] = index + 1;
    }
    EXPECT_TRUE(looper->lockedWhileHandling);
    EXPECT_TRUE(looper->rightLooperForThread);
  }
  EXPECT_EQ(BLooper::LooperForThread(), nullptr);
  ASSERT_TRUE(looper->Lock());
  looper->Quit();
}

TEST(Looper, AFullQueueRefusesMoreUntilItDrains) {
  Watchdog guard;
  Signal signal;
  auto* looper = new RecordingLooper(&signal, 3);
  EXPECT_EQ(looper->Capacity(), 3);
  // Not running yet, so nothing drains the queue.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(looper->PostMessage('FILL'), B_OK);
  EXPECT_EQ(looper->PostMessage('OVER'), B_WOULD_BLOCK);
  EXPECT_EQ(looper->QueueLength(), 3);
  looper->Run();
  ASSERT_TRUE(signal.Wait([&] { return looper->received.size() == 3; }));
  EXPECT_EQ(looper->PostMessage('MORE'), B_OK);
  ASSERT_TRUE(signal.Wait([&] { return looper->received.size() == 4; }));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(looper->received[i].what, uint32('FILL'));
  EXPECT_EQ(looper->received[3].what, uint32('MORE'));
  looper->Lock();
  looper->Quit();
}

// A message that says what state a thing is in now replaces the one still waiting for the same
// thing: the queue holds one per key, whatever the capacity, and the latest of each.
TEST(Looper, KeyedMessagesMergeInTheirFirstPlaceAndTheLatestWins) {
  Watchdog guard;
  Signal signal;
  auto* looper = new RecordingLooper(&signal, 3);
  EXPECT_EQ(looper->PostMessage('FILL'), B_OK);
  for (int32 i = 0; i < 1000; ++i) {
    BMessage notice(i % 2 == 0 ? 'EVEN' : 'ODD ');
    notice.SetMergeKey(i % 2 == 0 ? "even" : "odd");
    notice.AddInt32("n", i);
    ASSERT_EQ(looper->PostMessage(&notice), B_OK) << i;
  }
  EXPECT_EQ(looper->QueueLength(), 3);
  // Full now for messages without a key.
  EXPECT_EQ(looper->PostMessage('OVER'), B_WOULD_BLOCK);
  looper->Run();
  ASSERT_TRUE(signal.Wait([&] { return looper->received.size() == 3; }));
  // Dispatched, a key merges nothing more: the next one is queued anew.
  BMessage again('EVEN');
  again.SetMergeKey("even");
  again.AddInt32("n", 1000);
  EXPECT_EQ(looper->PostMessage(&again), B_OK);
  ASSERT_TRUE(signal.Wait([&] { return looper->received.size() == 4; }));
  {
    std::lock_guard<std::mutex> hold(signal.Mutex());
    EXPECT_EQ(looper->received[0].what, uint32('FILL'));
    EXPECT_EQ(looper->received[1].GetInt32("n", -1), 998);
    EXPECT_EQ(looper->received[2].GetInt32("n", -1), 999);
    EXPECT_EQ(looper->received[3].GetInt32("n", -1), 1000);
    EXPECT_EQ(looper->received[1].MergeKey(), "even");
  }
  looper->Lock();
  looper->Quit();
}

TEST(Looper, LockWithTimeoutAcrossThreads) {
  Watchdog guard;
  Signal signal;
  auto* looper = new RecordingLooper(&signal);
  looper->Run();
  bool inHandler = false, release = false;
  looper->onMessage = [&](BMessage* message) {
    if (message->what != 'HOLD') return;
    signal.Update([&] { inHandler = true; });
    signal.Wait([&] { return release; });
  };
  looper->PostMessage('HOLD');
  ASSERT_TRUE(signal.Wait([&] { return inHandler; }));
  // The handler holds the lock, so another thread cannot have it...
  bigtime_t start = system_time();
  EXPECT_EQ(looper->LockWithTimeout(30000), B_TIMED_OUT);
  EXPECT_GE(system_time() - start, 30000);
  EXPECT_FALSE(looper->IsLocked());
  signal.Update([&] { release = true; });
  // ...until the handler returns.
  EXPECT_EQ(looper->LockWithTimeout(5000000), B_OK);
  EXPECT_TRUE(looper->IsLocked());
  EXPECT_TRUE(looper->Lock());  // recursive
  looper->Unlock();
  // While this thread holds it, the looper dispatches nothing.
  looper->PostMessage('WAIT');
  EXPECT_FALSE(
      signal.Wait([&] { return looper->received.size() == 2; }, std::chrono::milliseconds(50)));
  looper->Unlock();
  ASSERT_TRUE(signal.Wait([&] { return looper->received.size() == 2; }));
  looper->Lock();
  looper->Quit();
}

TEST(Looper, QuitFromInsideDeletesAfterTheHandlerReturns) {
  Watchdog guard;
  Signal signal;
  bool destroyed = false;
  auto* looper = new RecordingLooper(&signal);
  looper->destroyed_ = &destroyed;
  BMessenger messenger(looper);
  bool afterQuitStillAlive = false;
  looper->onMessage = [&](BMessage* message) {
    if (message->what != 'STOP') return;
    looper->Quit();
    afterQuitStillAlive = looper->IsLocked() && looper->CurrentMessage() == message;
  };
  looper->Run();
  looper->PostMessage('STOP');
  ASSERT_TRUE(signal.Wait([&] { return destroyed; }));
  EXPECT_TRUE(afterQuitStillAlive);
  EXPECT_FALSE(messenger.IsValid());
  EXPECT_EQ(messenger.SendMessage('LATE'), B_BAD_PORT_ID);
}

TEST(Looper, QuitRequestedDecidesWhetherAQuitRequestQuits) {
  Watchdog guard;
  Signal signal;
  struct Refusing : RecordingLooper {
    using RecordingLooper::RecordingLooper;
    bool QuitRequested() override {
      bool answer = agree;
      signal->Update([&] { ++asked; });
      return answer;
    }
    Signal* signal = nullptr;
    bool agree = false;
    int asked = 0;
  };
  bool destroyed = false;
  auto* looper = new Refusing(&signal);
  looper->signal = &signal;
  looper->destroyed_ = &destroyed;
  looper->Run();
  looper->PostMessage(B_QUIT_REQUESTED);
  ASSERT_TRUE(signal.Wait([&] { return looper->asked == 1; }));
  looper->PostMessage('ALIV');
  ASSERT_TRUE(signal.Wait([&] { return looper->received.size() == 1; }));
  looper->Lock();
  looper->agree = true;
  looper->Unlock();
  looper->PostMessage(B_QUIT_REQUESTED);
  ASSERT_TRUE(signal.Wait([&] { return destroyed; }));
}

TEST(Looper, QuitFromOutsideEndsTheThreadAndDropsTheQueue) {
  Watchdog guard;
  Signal signal;
  bool destroyed = false;
  std::atomic<int> handled{0};
  auto* looper = new RecordingLooper(&signal);
  looper->destroyed_ = &destroyed;
  looper->onMessage = [&](BMessage*) { ++handled; };
  looper->Run();
  BMessenger messenger(looper);
  ASSERT_TRUE(looper->Lock());
  // Queued while we hold the lock: never dispatched.
  for (int i = 0; i < 5; ++i) looper->PostMessage('DROP');
  looper->Quit();
  EXPECT_TRUE(destroyed);  // deleted before Quit returned
  EXPECT_EQ(handled.load(), 0);
  EXPECT_FALSE(messenger.LockTarget());
}

TEST(Looper, QuitOfALooperThatNeverRan) {
  Signal signal;
  bool destroyed = false;
  auto* looper = new RecordingLooper(&signal);
  looper->destroyed_ = &destroyed;
  looper->PostMessage('NEVR');
  looper->Lock();
  looper->Quit();
  EXPECT_TRUE(destroyed);
}

TEST(Looper, AWaiterForTheLockOfADeletedLooperGetsFalse) {
  Watchdog guard;
  Signal signal;
  auto* looper = new RecordingLooper(&signal);
  looper->Run();
  BMessenger messenger(looper);
  ASSERT_TRUE(looper->Lock());
  bool started = false, locked = true;
  std::thread waiter([&] {
    signal.Update([&] { started = true; });
    locked = messenger.LockTarget();
  });
  ASSERT_TRUE(signal.Wait([&] { return started; }));
  // Whether the waiter is already blocked or still on its way, it must not get the lock.
  looper->Quit();
  waiter.join();
  EXPECT_FALSE(locked);
}

TEST(Looper, DetachCurrentMessageHandsOwnershipToTheHandler) {
  Watchdog guard;
  Signal signal;
  auto* looper = new RecordingLooper(&signal);
  std::unique_ptr<BMessage> kept;
  bool currentNullAfterDetach = false;
  looper->onMessage = [&](BMessage* message) {
    if (message->what != 'KEEP') return;
    EXPECT_EQ(looper->CurrentMessage(), message);
    kept.reset(looper->DetachCurrentMessage());
    currentNullAfterDetach = looper->CurrentMessage() == nullptr;
  };
  looper->Run();
  BMessage keep('KEEP');
  keep.AddString("refs", "payload");
  looper->PostMessage(&keep);
  ASSERT_TRUE(signal.Wait([&] { return looper->received.size() == 1; }));
  looper->Lock();
  EXPECT_EQ(looper->CurrentMessage(), nullptr);
  looper->Quit();
  ASSERT_NE(kept, nullptr);
  EXPECT_TRUE(currentNullAfterDetach);
  EXPECT_STREQ(kept->GetString("refs"), "payload");
}

TEST(Looper, MessagesReachTheirHandler) {
  Watchdog guard;
  Signal signal;
  struct Named : BHandler {
    Named(const char* name, Signal* s, std::vector<std::string>* log)
        : BHandler(name), signal(s), log(log) {}
    void MessageReceived(BMessage* message) override {
      signal->Update([&] { log->push_back(Name()); });
    }
    Signal* signal;
    std::vector<std::string>* log;
  };
  std::vector<std::string> log;
  auto* looper = new RecordingLooper(&signal);
  Named first("first", &signal, &log), preferred("preferred", &signal, &log);
  looper->AddHandler(&first);
  looper->AddHandler(&preferred);
  EXPECT_EQ(looper->CountHandlers(), 3);
  EXPECT_EQ(first.Looper(), looper);
  looper->SetPreferredHandler(&preferred);
  Named stranger("stranger", &signal, &log);
  BMessage message('WHO ');
  EXPECT_EQ(looper->PostMessage(&message, &stranger), B_MISMATCHED_VALUES);
  looper->Run();
  looper->PostMessage(&message, &first);
  looper->PostMessage(&message);  // preferred handler
  BMessenger(&first).SendMessage(&message);
  ASSERT_TRUE(signal.Wait([&] { return log.size() == 3; }));
  EXPECT_EQ(log, (std::vector<std::string>{"first", "preferred", "first"}));

  // A handler that left its looper gets nothing more; the message is dropped.
  BMessenger toFirst(&first);
  looper->Lock();
  EXPECT_TRUE(looper->RemoveHandler(&first));
  EXPECT_EQ(first.Looper(), nullptr);
  EXPECT_FALSE(looper->RemoveHandler(looper));
  looper->Unlock();
  EXPECT_EQ(toFirst.SendMessage('GONE'), B_OK);
  EXPECT_EQ(BMessenger(nullptr, looper).SendMessage('LAST'), B_OK);
  ASSERT_TRUE(signal.Wait([&] { return log.size() == 4; }));
  EXPECT_EQ(log, (std::vector<std::string>{"first", "preferred", "first", "preferred"}));
  // A messenger to the looper itself reaches the looper, not its preferred handler.
  EXPECT_EQ(BMessenger(looper).SendMessage('SELF'), B_OK);
  ASSERT_TRUE(signal.Wait([&] { return looper->received.size() == 1; }));
  EXPECT_EQ(looper->received[0].what, uint32('SELF'));
  looper->Lock();
  looper->RemoveHandler(&preferred);
  looper->Quit();
}

TEST(Looper, UnhandledMessagesPassDownTheHandlerChain) {
  Watchdog guard;
  Signal signal;
  auto* looper = new RecordingLooper(&signal);
  BHandler plain("plain");  // handles nothing itself
  looper->AddHandler(&plain);
  plain.SetNextHandler(looper);
  EXPECT_EQ(plain.NextHandler(), looper);
  looper->Run();
  BMessage message('PASS');
  ASSERT_EQ(looper->PostMessage(&message, &plain), B_OK);
  ASSERT_TRUE(signal.Wait([&] { return looper->received.size() == 1; }));
  EXPECT_EQ(looper->received[0].what, uint32('PASS'));
  ASSERT_TRUE(plain.LockLooper());
  EXPECT_TRUE(looper->IsLocked());
  plain.UnlockLooper();
  EXPECT_FALSE(looper->IsLocked());
  looper->Lock();
  looper->RemoveHandler(&plain);
  EXPECT_FALSE(plain.LockLooper());
  looper->Quit();
}

TEST(Looper, ThreadsCarryTheLoopersName) {
  Watchdog guard;
  Signal signal;
  auto* looper = new RecordingLooper(&signal);
  looper->SetName("NamedWorker");
  thread_id thread = looper->Run();
  EXPECT_EQ(find_thread("NamedWorker"), thread);
  EXPECT_EQ(find_thread("nobody by this name"), B_NAME_NOT_FOUND);
  looper->Lock();
  looper->Quit();
}

// The main thread stops a worker that is busy in a handler without waiting for it: the worker
// handles what was queued before, quits on its own thread and deletes itself.
TEST(Looper, PostQuitNeverWaitsAndTheLooperDeletesItselfOnItsThread) {
  Watchdog guard;
  Signal signal;
  struct Worker : RecordingLooper {
    using RecordingLooper::RecordingLooper;
    ~Worker() override { deletedOn_->store(find_thread(nullptr)); }
    std::atomic<thread_id>* deletedOn_ = nullptr;
  };
  bool destroyed = false, busy = false, release = false;
  std::atomic<thread_id> deletedOn{-1};
  auto* worker = new Worker(&signal, 2);
  worker->destroyed_ = &destroyed;
  worker->deletedOn_ = &deletedOn;
  std::vector<uint32> handled;
  worker->onMessage = [&](BMessage* message) {
    signal.Update([&] { handled.push_back(message->what); });
    if (message->what != 'BUSY') return;
    signal.Update([&] { busy = true; });
    signal.Wait([&] { return release; });
  };
  const thread_id thread = worker->Run();
  BMessenger messenger(worker);
  ASSERT_EQ(worker->PostMessage('BUSY'), B_OK);
  ASSERT_TRUE(signal.Wait([&] { return busy; }));
  ASSERT_EQ(worker->PostMessage('NEXT'), B_OK);
  ASSERT_EQ(worker->PostMessage('NEXT'), B_OK);
  ASSERT_EQ(worker->PostMessage('FULL'), B_WOULD_BLOCK);

  // Taken by a full queue, while the handler still runs and nobody else holds the lock.
  EXPECT_EQ(worker->PostQuit(), B_OK);
  EXPECT_FALSE(worker->IsLocked());
  EXPECT_FALSE(messenger.IsValid());
  EXPECT_EQ(worker->PostMessage('LATE'), B_BAD_PORT_ID);
  EXPECT_EQ(worker->PostQuit(), B_BAD_PORT_ID);
  {
    std::lock_guard<std::mutex> hold(signal.Mutex());
    EXPECT_FALSE(destroyed);
  }

  signal.Update([&] { release = true; });
  ASSERT_TRUE(signal.Wait([&] { return destroyed; }));
  EXPECT_EQ(deletedOn.load(), thread);
  EXPECT_EQ(handled, (std::vector<uint32>{'BUSY', 'NEXT', 'NEXT'}));
  EXPECT_EQ(messenger.SendMessage('GONE'), B_BAD_PORT_ID);
}

}  // namespace
