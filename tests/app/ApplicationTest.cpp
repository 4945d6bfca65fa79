#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Watchdog.h"
#include "app/Application.h"
#include "app/MainLoop.h"
#include "app/OS.h"

namespace {

using Log = std::vector<std::string>;

// A window stand-in: a main-thread looper that joins the application's window list.
class TestWindow : public BLooper {
 public:
  TestWindow(const char* name, Log* log) : BLooper(name, Threading::MainThread), log_(log) {
    be_app->AddWindow(this);
  }
  ~TestWindow() override {
    log_->push_back(std::string(Name()) + " deleted");
    be_app->RemoveWindow(this);
  }
  bool QuitRequested() override {
    log_->push_back(std::string(Name()) + " asked");
    return agree;
  }
  void MessageReceived(BMessage* message) override {
    EXPECT_TRUE(IsMainThread());
    EXPECT_TRUE(IsLocked());
    log_->push_back(std::string(Name()) + " got " + format_what(message->what));
    if (onMessage) onMessage(message);
  }
  bool agree = true;
  std::function<void(BMessage*)> onMessage;

 private:
  Log* log_;
};

class TestApp : public BApplication {
 public:
  TestApp() : BApplication("application/x-vnd.test-app") {}
  void ReadyToRun() override {
    log.push_back(IsLaunching() ? "ready (launching)" : "ready");
    if (onReady) onReady();
  }
  bool QuitRequested() override {
    log.push_back("app asked");
    return BApplication::QuitRequested();
  }
  void MessageReceived(BMessage* message) override {
    EXPECT_TRUE(IsMainThread());
    log.push_back("app got " + format_what(message->what));
    if (onMessage) onMessage(message);
  }
  void RefsReceived(BMessage* message) override {
    entry_ref ref;
    message->FindRef("refs", &ref);
    log.push_back("refs " + format_what(message->what) + " " + ref.name);
  }
  void AboutRequested() override { log.push_back("about"); }
  void ArgvReceived(int32 argc, char** argv) override {
    std::string line = "argv";
    for (int32 i = 0; i < argc; ++i) line += std::string(" ") + argv[i];
    log.push_back(line);
  }
  Log log;
  std::function<void()> onReady;
  std::function<void(BMessage*)> onMessage;
};

TEST(Application, RunsReadyToRunThenQuitsOnRequest) {
  Watchdog guard;
  {
    TestApp app;
    EXPECT_EQ(be_app, &app);
    EXPECT_TRUE(IsMainThread());
    EXPECT_TRUE(app.IsLaunching());
    EXPECT_TRUE(be_app_messenger.IsValid());
    app.onReady = [&] { be_app_messenger.SendMessage(B_QUIT_REQUESTED); };
    thread_id thread = app.Run();
    EXPECT_EQ(thread, find_thread(nullptr));
    EXPECT_FALSE(app.IsLaunching());
    EXPECT_EQ(app.log, (Log{"ready (launching)", "app asked"}));
  }
  EXPECT_EQ(be_app, nullptr);
  EXPECT_FALSE(be_app_messenger.IsValid());
}

TEST(Application, ClosingTheLastWindowQuits) {
  Watchdog guard;
  TestApp app;
  app.SetQuitOnLastWindow(true);
  std::vector<BMessenger> windows;
  app.onReady = [&] {
    for (const char* name : {"w1", "w2", "w3"}) {
      auto* window = new TestWindow(name, &app.log);
      window->Run();
      windows.emplace_back(window);
    }
    EXPECT_EQ(app.CountWindows(), 3);
    EXPECT_STREQ(app.WindowAt(0)->Name(), "w1");
    EXPECT_STREQ(app.WindowAt(2)->Name(), "w3");
    EXPECT_EQ(app.WindowAt(3), nullptr);
    EXPECT_EQ(app.WindowAt(-1), nullptr);
    // Close them out of order; the last one gone makes the application quit.
    windows[1].SendMessage(B_QUIT_REQUESTED);
    windows[0].SendMessage(B_QUIT_REQUESTED);
    windows[2].SendMessage(B_QUIT_REQUESTED);
  };
  app.Run();
  EXPECT_EQ(app.CountWindows(), 0);
  // Each looper keeps its own order; the main loop serves the loopers in turn.
  auto at = [&](const std::string& entry) {
    auto it = std::find(app.log.begin(), app.log.end(), entry);
    EXPECT_NE(it, app.log.end()) << entry;
    return it - app.log.begin();
  };
  for (const char* name : {"w1", "w2", "w3"})
    EXPECT_LT(at(std::string(name) + " asked"), at(std::string(name) + " deleted")) << name;
  ASSERT_FALSE(app.log.empty());
  EXPECT_EQ(app.log.back(), "app asked");
  EXPECT_EQ(app.log.size(), 8u);
  for (const BMessenger& window : windows) EXPECT_FALSE(window.IsValid());
}

TEST(Application, QuitRequestedAsksEachWindowAndQuitClosesTheRest) {
  Watchdog guard;
  TestApp app;
  TestWindow* stubborn = nullptr;
  app.onReady = [&] {
    (new TestWindow("first", &app.log))->Run();
    stubborn = new TestWindow("stubborn", &app.log);
    stubborn->Run();
    stubborn->agree = false;
    (new TestWindow("last", &app.log))->Run();
    be_app_messenger.SendMessage(B_QUIT_REQUESTED);
    be_app_messenger.SendMessage('NEXT');
  };
  app.onMessage = [&](BMessage* message) {
    if (message->what != 'NEXT') return;
    EXPECT_EQ(app.CountWindows(), 3);  // the refusal kept everything open
    stubborn->agree = true;
    be_app_messenger.SendMessage(B_QUIT_REQUESTED);
  };
  app.Run();
  EXPECT_EQ(app.CountWindows(), 0);
  EXPECT_EQ(app.log, (Log{"ready (launching)", "app asked", "first asked", "stubborn asked",
                          "app got NEXT", "app asked", "first asked", "stubborn asked",
                          "last asked", "first deleted", "stubborn deleted", "last deleted"}));
}

TEST(Application, HandsRefsAboutAndArgvToTheirHooks) {
  Watchdog guard;
  TestApp app;
  app.onReady = [&] {
    BMessage refs(B_REFS_RECEIVED);
    entry_ref ref(1, 2, "0001.msg", "/tmp/area");
    refs.AddRef("refs", &ref);
    be_app_messenger.SendMessage(&refs);
    BMessage drop(B_SIMPLE_DATA);
    entry_ref dropped(1, 2, "dropped.msg", "/tmp/area");
    drop.AddRef("refs", &dropped);
    be_app_messenger.SendMessage(&drop);
    be_app_messenger.SendMessage(B_ABOUT_REQUESTED);
    BMessage argv(B_ARGV_RECEIVED);
    argv.AddString("argv", "Mobek");
    argv.AddString("argv", "file.msg");
    be_app_messenger.SendMessage(&argv);
    be_app_messenger.SendMessage('AIMP');
    be_app_messenger.SendMessage(B_QUIT_REQUESTED);
  };
  app.Run();
  EXPECT_EQ(app.log, (Log{"ready (launching)", "refs _RRC 0001.msg", "refs DATA dropped.msg",
                          "about", "argv Mobek file.msg", "app got AIMP", "app asked"}));
}

TEST(Application, ALooperInsideItsHandlerIsHeldWhileOthersGoOn) {
  Watchdog guard;
  TestApp app;
  TestWindow *modal = nullptr, *other = nullptr;
  app.onReady = [&] {
    modal = new TestWindow("modal", &app.log);
    other = new TestWindow("other", &app.log);
    modal->Run();
    other->Run();
    modal->onMessage = [&](BMessage* message) {
      if (message->what == 'SELF') be_app_messenger.SendMessage('DONE');
      if (message->what != 'MODL') return;
      modal->PostMessage('SELF');
      other->PostMessage('PING');
      be_app_messenger.SendMessage('APP ');
      // What a modal alert's nested event loop does: serve everyone else meanwhile.
      EXPECT_TRUE(DrainMainThreadLoopers());
      app.log.push_back("nested loop ends");
    };
    modal->PostMessage('MODL');
  };
  app.onMessage = [&](BMessage* message) {
    if (message->what == 'DONE') app.Quit();
  };
  app.Run();
  // The inner drain ran the application and 'other' but held 'modal' back; its own message
  // came only after its handler had returned.
  EXPECT_EQ(app.log, (Log{"ready (launching)", "modal got MODL", "app got APP ", "other got PING",
                          "nested loop ends", "modal got SELF", "app got DONE", "modal deleted",
                          "other deleted"}));
}

TEST(Application, AWindowLockedByAnotherThreadWaitsWithoutBlockingTheRest) {
  Watchdog guard;
  TestApp app;
  Signal signal;
  bool workerHolds = false, release = false;
  std::thread worker;
  app.onReady = [&] {
    auto* window = new TestWindow("locked", &app.log);
    window->onMessage = [&](BMessage* message) {
      if (message->what == 'WAIT') app.Quit();
    };
    window->Run();
    worker = std::thread([&signal, &workerHolds, &release, window] {
      window->Lock();
      signal.Update([&] { workerHolds = true; });
      signal.Wait([&] { return release; });
      window->Unlock();  // wakes the main loop, which now serves the window
    });
    ASSERT_TRUE(signal.Wait([&] { return workerHolds; }));
    window->PostMessage('WAIT');
    be_app_messenger.SendMessage('FREE');
  };
  app.onMessage = [&](BMessage* message) {
    if (message->what == 'FREE') signal.Update([&] { release = true; });
  };
  app.Run();
  worker.join();
  EXPECT_EQ(app.log,
            (Log{"ready (launching)", "app got FREE", "locked got WAIT", "locked deleted"}));
}

TEST(Application, QuitFromAnotherThreadEndsTheRunOnTheMainThread) {
  Watchdog guard;
  TestApp app;
  std::thread worker;
  app.onReady = [&] {
    (new TestWindow("open", &app.log))->Run();
    worker = std::thread([] {
      EXPECT_FALSE(IsMainThread());
      be_app->Quit();
    });
  };
  app.Run();
  worker.join();
  EXPECT_EQ(app.log, (Log{"ready (launching)", "open deleted"}));
}

TEST(Application, AfterQuitNothingMoreIsDispatchedOrAccepted) {
  Watchdog guard;
  TestApp app;
  status_t afterQuit = B_OK;
  int32 queuedAfterQuit = -1;
  app.onReady = [&] {
    be_app_messenger.SendMessage('LATE');
    app.Quit();
    queuedAfterQuit = app.QueueLength();
    afterQuit = be_app_messenger.SendMessage('LATR');
  };
  app.Run();
  EXPECT_EQ(afterQuit, B_BAD_PORT_ID);
  EXPECT_EQ(queuedAfterQuit, 0);
  EXPECT_EQ(app.log, (Log{"ready (launching)"}));
}

TEST(Application, AWorkerQuittingAWindowWaitsUntilTheMainLoopHasDeletedIt) {
  Watchdog guard;
  TestApp app;
  std::thread worker;
  bool goneWhenQuitReturned = false;
  app.onReady = [&] {
    auto* window = new TestWindow("remote", &app.log);
    window->Run();
    BMessenger messenger(window);
    worker = std::thread([&app, &goneWhenQuitReturned, window, messenger] {
      ASSERT_TRUE(window->Lock());
      window->Quit();
      // The main thread deleted the window before Quit returned here.
      goneWhenQuitReturned = !messenger.LockTarget() && be_app->CountWindows() == 0;
      be_app_messenger.SendMessage('DONE');
    });
  };
  app.onMessage = [&](BMessage* message) {
    if (message->what == 'DONE') app.Quit();
  };
  app.Run();
  worker.join();
  EXPECT_TRUE(goneWhenQuitReturned);
  EXPECT_EQ(app.log, (Log{"ready (launching)", "remote deleted", "app got DONE"}));
}

// Main-thread loopers without an application: the main thread drains them by hand.
class PlainMainLooper : public BLooper {
 public:
  PlainMainLooper(Log* log, bool* deleted)
      : BLooper("plain main", Threading::MainThread), log_(log), deleted_(deleted) {}
  ~PlainMainLooper() override { *deleted_ = true; }
  void MessageReceived(BMessage* message) override { log_->push_back(format_what(message->what)); }

 private:
  Log* log_;
  bool* deleted_;
};

TEST(MainThreadLooper, DispatchesOnlyOnTheMainThreadAndAfterRun) {
  Watchdog guard;
  Log log;
  bool deleted = false;
  auto* looper = new PlainMainLooper(&log, &deleted);
  EXPECT_TRUE(looper->IsMainThreadLooper());
  looper->PostMessage('ONE ');
  EXPECT_FALSE(DrainMainThreadLoopers());  // not running yet
  EXPECT_EQ(looper->Run(), find_thread(nullptr));
  bool drainedElsewhere = true;
  std::thread other([&] { drainedElsewhere = DrainMainThreadLoopers(); });
  other.join();
  EXPECT_FALSE(drainedElsewhere);
  looper->PostMessage('TWO ');
  EXPECT_TRUE(DrainMainThreadLoopers());
  EXPECT_EQ(log, (Log{"ONE ", "TWO "}));
  EXPECT_FALSE(DrainMainThreadLoopers());

  // Quit from a worker with no main loop running: the next drain deletes it.
  std::thread worker([&] {
    ASSERT_TRUE(looper->Lock());
    looper->Quit();
  });
  worker.join();
  EXPECT_FALSE(deleted);
  DrainMainThreadLoopers();
  EXPECT_TRUE(deleted);
}

// A back end that counts wakes and runs its own loop, as the interface layer's does.
class CountingBackend : public MainLoopBackend {
 public:
  void Wake() override {
    signal.Update([&] {
      ++wakes;
      woken = true;
    });
  }
  void Run() override {
    for (;;) {
      signal.Wait([&] { return woken || quit; }, std::chrono::seconds(30));
      {
        std::lock_guard<std::mutex> hold(signal.Mutex());
        if (quit) return;
        woken = false;
      }
      DrainMainThreadLoopers();
    }
  }
  void Quit() override {
    signal.Update([&] { quit = true; });
  }
  Signal signal;
  int wakes = 0;
  bool woken = false, quit = false;
};

TEST(Application, UsesAnInstalledBackEnd) {
  Watchdog guard;
  CountingBackend backend;
  SetMainLoopBackend(&backend);
  {
    TestApp app;
    EXPECT_EQ(CurrentMainLoopBackend(), &backend);
    app.onReady = [&] { be_app_messenger.SendMessage(B_QUIT_REQUESTED); };
    app.Run();
    EXPECT_EQ(app.log, (Log{"ready (launching)", "app asked"}));
  }
  SetMainLoopBackend(nullptr);
  EXPECT_GE(backend.wakes, 2);
  EXPECT_EQ(CurrentMainLoopBackend(), nullptr);
}

std::string gFactorySignature;
CountingBackend* gMadeBackend = nullptr;
bool gMadeBackendDeleted = false;

struct FactoryBackend : CountingBackend {
  ~FactoryBackend() override { gMadeBackendDeleted = true; }
};

TEST(Application, AsksTheRegisteredFactoryForItsBackEndAndOwnsIt) {
  Watchdog guard;
  gMadeBackendDeleted = false;
  SetMainLoopBackendFactory([](const char* signature) -> MainLoopBackend* {
    gFactorySignature = signature;
    gMadeBackend = new FactoryBackend();
    return gMadeBackend;
  });
  {
    TestApp app;
    SetMainLoopBackendFactory(nullptr);
    EXPECT_EQ(gFactorySignature, "application/x-vnd.test-app");
    EXPECT_EQ(CurrentMainLoopBackend(), gMadeBackend);
    app.onReady = [&] { app.Quit(); };
    app.Run();
    EXPECT_EQ(app.log, (Log{"ready (launching)"}));
    EXPECT_FALSE(gMadeBackendDeleted);
  }
  EXPECT_TRUE(gMadeBackendDeleted);
}

TEST(Application, GetAppInfoNamesTheProgramFileAndItsDirectory) {
  char pattern[] = "/tmp/mobek-appinfo-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  std::string dir = pattern;
  TestApp app;
  app_info info;

  BApplication::SetProgramPathForTesting((dir + "/sub/../Mobek").c_str());
  ASSERT_EQ(app.GetAppInfo(&info), B_OK);
  struct stat st {};
  ASSERT_EQ(stat(dir.c_str(), &st), 0);
  EXPECT_EQ(info.ref.name, "Mobek");
  EXPECT_EQ(info.ref.directoryPath, dir);
  EXPECT_EQ(info.ref.device, st.st_dev);
  EXPECT_EQ(info.ref.directory, st.st_ino);
  EXPECT_EQ(info.ref.Path(), dir + "/Mobek");
  EXPECT_EQ(info.signature, "application/x-vnd.test-app");
  EXPECT_EQ(info.team, getpid());
  EXPECT_EQ(info.thread, find_thread(nullptr));

  BApplication::SetProgramPathForTesting("");
  ASSERT_EQ(app.GetAppInfo(&info), B_OK);
  std::filesystem::path self = std::filesystem::canonical("/proc/self/exe");
  EXPECT_EQ(info.ref.Path(), self.string());
  ASSERT_EQ(stat(self.parent_path().c_str(), &st), 0);
  EXPECT_EQ(info.ref.directory, st.st_ino);
  EXPECT_EQ(app.GetAppInfo(nullptr), B_BAD_VALUE);
  std::filesystem::remove_all(dir);
}

// A window asked from another thread to quit goes when the main thread reaches the request, after
// what was queued before it; the asking thread never waits.
TEST(Application, PostQuitOfAWindowFromAnotherThread) {
  Watchdog guard;
  TestApp app;
  auto* window = new TestWindow("w", &app.log);
  window->Run();
  BMessenger messenger(window);
  ASSERT_EQ(window->PostMessage('ONE'), B_OK);
  status_t posted = B_ERROR;
  std::thread other([&] { posted = window->PostQuit(); });
  other.join();
  EXPECT_EQ(posted, B_OK);
  EXPECT_EQ(messenger.SendMessage('LATE'), B_BAD_PORT_ID);
  EXPECT_EQ(app.CountWindows(), 1);
  DrainMainThreadLoopers();
  EXPECT_EQ(app.log, (Log{"w got ONE", "w deleted"}));
  EXPECT_EQ(app.CountWindows(), 0);
}

// Notices reach every listed window by id, and none that has left the list.
TEST(Application, PostToWindowsReachesEveryListedWindow) {
  TestApp app;
  auto* first = new TestWindow("w1", &app.log);
  auto* second = new TestWindow("w2", &app.log);
  auto* gone = new TestWindow("w3", &app.log);
  for (BLooper* window :
       {static_cast<BLooper*>(first), static_cast<BLooper*>(second), static_cast<BLooper*>(gone)})
    window->Run();
  gone->Lock();
  gone->Quit();
  EXPECT_EQ(app.PostToWindows(BMessage('NOTE')), 2);
  DrainMainThreadLoopers();
  EXPECT_EQ(app.log, (Log{"w3 deleted", "w1 got NOTE", "w2 got NOTE"}));
  for (BLooper* window : {static_cast<BLooper*>(first), static_cast<BLooper*>(second)}) {
    window->Lock();
    window->Quit();
  }
}

// A window takes whatever it is sent, however much waits: only its own thread could make room.
// The store's notices merge per message, so a window that is busy while thousands are sent
// holds one per message, the latest.
TEST(Application, WindowsRefuseNothingAndNoticesMergePerMessage) {
  TestApp app;
  auto* window = new TestWindow("w", &app.log);
  window->Run();
  std::thread worker([&] {
    for (int i = 0; i < 300; ++i) EXPECT_EQ(window->PostMessage('WORK'), B_OK);
  });
  worker.join();
  for (int i = 0; i < 300; ++i) EXPECT_EQ(window->PostMessage('MAIN'), B_OK);
  for (int i = 0; i < 3000; ++i) {
    BMessage notice('NOTE');
    notice.SetMergeKey("message " + std::to_string(i % 3));
    notice.AddInt32("n", i);
    EXPECT_EQ(app.PostToWindows(notice), 1);
  }
  EXPECT_EQ(window->QueueLength(), 603);
  std::vector<int32> notices;
  window->onMessage = [&](BMessage* message) {
    if (message->what == 'NOTE') notices.push_back(message->GetInt32("n", -1));
  };
  while (DrainMainThreadLoopers()) {
  }
  EXPECT_EQ(std::count(app.log.begin(), app.log.end(), "w got WORK"), 300);
  EXPECT_EQ(std::count(app.log.begin(), app.log.end(), "w got MAIN"), 300);
  EXPECT_EQ(notices, (std::vector<int32>{2997, 2998, 2999}));
  window->Lock();
  window->Quit();
}

}  // namespace

// A window that takes another window down with it, as a window owning a panel does.
class OwningWindow : public TestWindow {
 public:
  OwningWindow(const char* name, Log* log) : TestWindow(name, log) {}
  ~OwningWindow() override {
    if (owned != nullptr && owned->Lock()) owned->Quit();
  }
  BLooper* owned = nullptr;
};

TEST(Application, EndingWithAWindowThatDeletesAnotherTouchesNeitherAgain) {
  Watchdog guard;
  Log log;
  {
    TestApp app;
    auto* owner = new OwningWindow("owner", &log);
    owner->owned = new TestWindow("panel", &log);  // after its owner in the window list
    // The application ends without running: its destructor quits what is left. Under
    // AddressSanitizer, touching the panel after the owner deleted it fails here.
  }
  EXPECT_EQ(log, (Log{"panel deleted", "owner deleted"}));  // the owner quits its panel first
}

// A handler that always posts to itself again must not keep the main thread for ever.
class SelfPostingLooper : public BLooper {
 public:
  SelfPostingLooper() : BLooper("self posting", Threading::MainThread) {}
  void MessageReceived(BMessage* message) override {
    ++handled;
    PostMessage('AGN ');
  }
  int handled = 0;
};

TEST(MainThreadLooper, ADrainReturnsWhileAHandlerKeepsPostingAndWakesForTheRest) {
  Watchdog guard;
  CountingBackend backend;
  SetMainLoopBackend(&backend);
  {
    TestApp app;  // makes this the main thread and activates the back end
    auto* looper = new SelfPostingLooper();
    looper->Run();
    looper->PostMessage('AGN ');
    const int wakesBefore = backend.wakes;
    EXPECT_TRUE(DrainMainThreadLoopers());
    const int first = looper->handled;
    EXPECT_GT(first, 0);
    EXPECT_GT(backend.wakes, wakesBefore);  // the rest is left to the next wake
    EXPECT_TRUE(DrainMainThreadLoopers());
    EXPECT_GT(looper->handled, first);
    ASSERT_TRUE(looper->Lock());
    looper->Quit();
  }
  SetMainLoopBackend(nullptr);
}

TEST(Application, AThreadPostingToTheWindowsNeverPostsThroughAnApplicationThatGoes) {
  Watchdog guard;
  const BMessage notice('ntce');
  for (int round = 0; round < 20; ++round) {
    auto app = std::make_unique<TestApp>();
    std::atomic<bool> stop{false};
    std::atomic<int> posts{0};
    // A saver of the store, which announces what it saves whatever the application does.
    std::thread saver([&] {
      while (!stop.load()) {
        BApplication::PostToAllWindows(notice);
        posts++;
      }
    });
    while (posts.load() < 50) std::this_thread::yield();
    app.reset();
    stop.store(true);
    saver.join();
    EXPECT_EQ(BApplication::PostToAllWindows(notice), 0) << "no application, no window";
  }
}
