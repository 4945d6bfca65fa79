// Change notices of the message store reach every window of the application: windows that run
// on the main thread and loopers with threads of their own alike.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/Application.h"
#include "app/Looper.h"
#include "app/MainLoop.h"
#include "app/Message.h"
#include "store/FidoMessage.h"
#include "tests/store/StoreFixture.h"
#include "tests/store/UndeletableFile.h"

namespace {

struct Notice {
  uint32 what;
  entry_ref ref;
  bool hasRef;
  std::string area;
  std::string msgId;
};

// Records what it receives; the test thread waits for it with a time-out.
class Inbox {
 public:
  void Add(BMessage* message) {
    Notice notice{message->what, {}, false, {}, {}};
    notice.hasRef = message->FindRef("refs", &notice.ref) == B_OK;
    const char* text = nullptr;
    if (message->FindString("Area", &text) == B_OK) notice.area = text;
    if (message->FindString("MsgID", &text) == B_OK) notice.msgId = text;
    std::lock_guard<std::mutex> hold(mutex_);
    notices_.push_back(notice);
    changed_.notify_all();
  }
  bool WaitFor(size_t count) {
    std::unique_lock<std::mutex> hold(mutex_);
    return changed_.wait_for(hold, std::chrono::seconds(5),
                             [&] { return notices_.size() >= count; });
  }
  std::vector<Notice> Notices() {
    std::lock_guard<std::mutex> hold(mutex_);
    return notices_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Notice> notices_;
};

// A window as the store sees one: a looper in the application's window list.
class MainThreadWindow : public BLooper {
 public:
  explicit MainThreadWindow(Inbox* inbox)
      : BLooper("window", Threading::MainThread), inbox_(inbox) {}
  void MessageReceived(BMessage* message) override { inbox_->Add(message); }

 private:
  Inbox* inbox_;
};

class ThreadWindow : public BLooper {
 public:
  explicit ThreadWindow(Inbox* inbox, int32 capacity = B_LOOPER_PORT_DEFAULT_CAPACITY)
      : BLooper("worker window", 0, capacity), inbox_(inbox) {}
  void MessageReceived(BMessage* message) override { inbox_->Add(message); }

 private:
  Inbox* inbox_;
};

// A window that joins the application's list when it is made and leaves it when it goes, as
// every window does.
class ListedWindow : public BLooper {
 public:
  ListedWindow(const char* name, int32 capacity) : BLooper(name, Threading::MainThread, capacity) {
    be_app->AddWindow(this);
  }
  ~ListedWindow() override { be_app->RemoveWindow(this); }
};

class BroadcastTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    app_ = new BApplication("application/x-vnd.mobek-store-test");
    first_ = new MainThreadWindow(&firstInbox_);
    second_ = new MainThreadWindow(&secondInbox_);
    third_ = new ThreadWindow(&thirdInbox_);
    for (BLooper* window : {static_cast<BLooper*>(first_), static_cast<BLooper*>(second_),
                            static_cast<BLooper*>(third_)}) {
      window->Run();
      app_->AddWindow(window);
    }
  }

  void TearDown() override {
    for (BLooper* window : {static_cast<BLooper*>(first_), static_cast<BLooper*>(second_),
                            static_cast<BLooper*>(third_)}) {
      app_->RemoveWindow(window);
      window->Lock();
      window->Quit();
    }
    delete app_;
    StoreTest::TearDown();
  }

  // Main-thread windows are served by the main loop; posting is synchronous, so one drain
  // delivers everything posted so far.
  bool WaitAll(size_t count) {
    DrainMainThreadLoopers();
    return firstInbox_.WaitFor(count) && secondInbox_.WaitFor(count) && thirdInbox_.WaitFor(count);
  }

  static void Fill(FidoMessage* msg) {
    std::strcpy(msg->area, "NOTICES");
    std::strcpy(msg->from, "Anna");
    msg->fromAddr = "2:345/678.9";
    ASSERT_EQ(msg->SetBody("text\n", 5), B_OK);
  }

  BApplication* app_ = nullptr;
  Inbox firstInbox_, secondInbox_, thirdInbox_;
  MainThreadWindow* first_ = nullptr;
  MainThreadWindow* second_ = nullptr;
  ThreadWindow* third_ = nullptr;
};

TEST_F(BroadcastTest, SaveUpdateFlagsAndDeleteReachEveryWindow) {
  FidoMessage msg;
  Fill(&msg);
  FreeMsgID = 0x10;
  // Each window takes each notice before the next write, so none merges with another.
  ASSERT_EQ(msg.Save(), B_OK);
  ASSERT_TRUE(WaitAll(1));
  msg.flags = MSGF_KEEP;
  ASSERT_EQ(msg.UpdateFlags(), B_OK);
  ASSERT_TRUE(WaitAll(2));
  const std::string msgId = msg.msgId;
  const std::string path = MailPath("NOTICES/" + msgId);
  ASSERT_EQ(msg.Delete(), B_OK);
  ASSERT_FALSE(std::filesystem::exists(path));

  ASSERT_TRUE(WaitAll(3));
  for (Inbox* inbox : {&firstInbox_, &secondInbox_, &thirdInbox_}) {
    const std::vector<Notice> notices = inbox->Notices();
    ASSERT_EQ(notices.size(), 3u);
    const uint32 expected[3] = {'mchg', 'mchg', 'mdel'};
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(notices[i].what, expected[i]);
      ASSERT_TRUE(notices[i].hasRef);
      EXPECT_EQ(notices[i].ref.Path(), path);
      EXPECT_EQ(notices[i].area, "NOTICES");
      EXPECT_EQ(notices[i].msgId, "2:345\\678.9 00000010");
    }
  }
}

// A window that is busy while a message is written again and again holds one notice for it, the
// last: memory goes with the messages changed, not with the writes.
TEST_F(BroadcastTest, NoticesOfOneMessageMergeWhileAWindowIsBusy) {
  ASSERT_TRUE(third_->Lock());  // busy: it takes nothing while the test holds it
  FidoMessage other;
  Fill(&other);
  ASSERT_EQ(other.Save(), B_OK);
  FidoMessage msg;
  Fill(&msg);
  ASSERT_EQ(msg.Save(), B_OK);
  for (uint16 flags = 0; flags < 500; ++flags) {
    msg.flags = flags;
    ASSERT_EQ(msg.UpdateFlags(), B_OK);
  }
  const std::string msgId = msg.msgId;
  ASSERT_EQ(msg.Delete(), B_OK);
  third_->Unlock();
  ASSERT_TRUE(WaitAll(2));
  for (Inbox* inbox : {&firstInbox_, &secondInbox_, &thirdInbox_}) {
    const std::vector<Notice> notices = inbox->Notices();
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[0].what, static_cast<uint32>('mchg'));
    EXPECT_EQ(notices[0].msgId, other.msgId);
    EXPECT_EQ(notices[1].what, static_cast<uint32>('mdel'));
    EXPECT_EQ(notices[1].msgId, msgId);
  }
}

// A file that cannot be removed is still the message: the record keeps it and no window is told
// it went (a window would drop a message that comes back on the next read).
TEST_F(BroadcastTest, DeleteThatFailsKeepsTheRecordAndAnnouncesNothing) {
  FidoMessage msg;
  Fill(&msg);
  ASSERT_EQ(msg.Save(), B_OK);
  ASSERT_TRUE(WaitAll(1));
  const std::string msgId = msg.msgId;
  const std::string path = MailPath("NOTICES/" + msgId);
  {
    UndeletableFile pinned(path);
    if (!pinned.Held()) GTEST_SKIP() << "no way to keep a file from being deleted here";
    EXPECT_NE(msg.Delete(), B_OK);
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(msg.msgId, msgId);
    EXPECT_TRUE(msg.IsValid());
    ASSERT_TRUE(WaitAll(1));
  }
  EXPECT_EQ(firstInbox_.Notices().size(), 1u);
  ASSERT_EQ(msg.Delete(), B_OK);
  ASSERT_TRUE(WaitAll(2));
  for (Inbox* inbox : {&firstInbox_, &secondInbox_, &thirdInbox_}) {
    const std::vector<Notice> notices = inbox->Notices();
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[0].what, static_cast<uint32>('mchg'));
    EXPECT_EQ(notices[1].what, static_cast<uint32>('mdel'));
  }
}

TEST_F(BroadcastTest, CallerKeepsItsMessage) {
  FidoMessage msg;
  Fill(&msg);
  std::strcpy(msg.msgId, "given");
  BMessage notice('test');
  msg.Broadcast(&notice, nullptr);
  EXPECT_STREQ(notice.GetString("Area", ""), "NOTICES");
  EXPECT_STREQ(notice.GetString("MsgID", ""), "given");
  ASSERT_TRUE(WaitAll(1));
  EXPECT_EQ(firstInbox_.Notices()[0].what, static_cast<uint32>('test'));
  EXPECT_EQ(thirdInbox_.Notices()[0].msgId, "given");
}

TEST_F(BroadcastTest, FailedSaveSendsNothing) {
  FidoMessage msg;
  Fill(&msg);
  std::strcpy(msg.msgId, "twice");
  ASSERT_EQ(msg.Save(), B_OK);
  testing::internal::CaptureStdout();
  EXPECT_EQ(msg.Save(), B_FILE_EXISTS);
  testing::internal::GetCapturedStdout();
  // The marker posted afterwards (for another message, so it merges with nothing) arrives
  // right after the one notice of the first save.
  std::strcpy(msg.msgId, "marker");
  BMessage marker('mark');
  msg.Broadcast(&marker, nullptr);
  ASSERT_TRUE(WaitAll(2));
  for (Inbox* inbox : {&firstInbox_, &secondInbox_, &thirdInbox_}) {
    const std::vector<Notice> notices = inbox->Notices();
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[0].what, static_cast<uint32>('mchg'));
    EXPECT_EQ(notices[1].what, static_cast<uint32>('mark'));
  }
}

// Savers broadcast from threads of their own while the user opens and closes windows on the main
// thread; no notice may reach a window that is already gone (the sanitizer builds see it).
TEST_F(BroadcastTest, NoticesFromAnotherThreadWhileWindowsComeAndGo) {
  constexpr int kNotices = 500;
  Inbox steadyInbox;
  auto* steady = new ThreadWindow(&steadyInbox, kNotices + 10);
  steady->Run();
  app_->AddWindow(steady);

  std::atomic<bool> done{false};
  std::thread saver([&] {
    FidoMessage msg;
    std::strcpy(msg.area, "NOTICES");
    for (int i = 0; i < kNotices; ++i) {
      // One message each: notices of one message would merge.
      std::snprintf(msg.msgId, sizeof msg.msgId, "%d", i);
      BMessage notice('mchg');
      msg.Broadcast(&notice, nullptr);
    }
    done = true;
  });
  int windowsMade = 0;
  while (!done) {
    auto* passing = new ListedWindow("passing", 4);
    passing->Lock();
    passing->Quit();
    windowsMade++;
  }
  saver.join();

  EXPECT_GT(windowsMade, 0);
  ASSERT_TRUE(steadyInbox.WaitFor(kNotices));
  EXPECT_EQ(steadyInbox.Notices().size(), static_cast<size_t>(kNotices));
  app_->RemoveWindow(steady);
  steady->Lock();
  steady->Quit();
}

}  // namespace

// Savers announce what they save from threads of their own, also while the reader quits: no
// notice may go through an application that is being deleted (ThreadSanitizer, which runs this
// test too, tells a read of the application that is not ordered with its deletion).
TEST_F(StoreTest, SavesOnAnotherThreadWhileTheApplicationGoesTouchNothingOfIt) {
  std::atomic<bool> stop{false};
  std::atomic<int> saved{0};
  std::thread saver([&] {
    FidoMessage msg;
    while (!stop.load()) {
      msg.Clear();
      std::strcpy(msg.area, "NOTICES");
      std::strcpy(msg.from, "Anna");
      msg.fromAddr = "2:345/678.9";
      if (msg.SetBody("text\n", 5) == B_OK && msg.Save() == B_OK) saved++;
    }
  });
  for (int round = 0; round < 20; ++round) {
    const int before = saved.load();
    auto* app = new BApplication("application/x-vnd.mobek-store-lifetime-test");
    while (saved.load() < before + 5) std::this_thread::yield();
    delete app;
  }
  stop.store(true);
  saver.join();
  EXPECT_GT(saved.load(), 100);
}
