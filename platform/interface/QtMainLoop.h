#pragma once
// QtMainLoop: the main-loop back end over Qt's event loop. Waking posts one custom event to an
// object on the main thread (coalesced: one event stands for any number of wakes until it is
// handled); handling it calls DrainMainThreadLoopers(). Nested event loops (a modal alert)
// handle the event too, so the other loopers go on while one waits. There are no timers:
// an idle program sleeps in Qt's event dispatcher.
//
// Creating the back end creates the QApplication when there is none (it then lives for the rest
// of the process, so that several applications can run one after the other in a test), gives it
// the program's window class and icon (AppIdentity.h), routes input to windows and installs the
// BAlert-backed Alerter.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "app/MainLoop.h"

class QEventLoop;
class QObject;

class QtMainLoop : public MainLoopBackend {
 public:
  explicit QtMainLoop(const char* signature);
  ~QtMainLoop() override;

  void Wake() override;
  // Runs Qt's event loop until Quit(). With single launch on, a program that finds an
  // instance of itself running hands its file arguments over and returns at once.
  void Run() override;
  void Quit() override;

  bool QuitCalled() const { return quitCalled_.load(); }
  const std::string& Signature() const { return signature_; }

  // The back end of the running application, or null.
  static QtMainLoop* Current();
  // Creates the QApplication when there is none, on the platform Qt picks (QT_QPA_PLATFORM
  // chooses; tests use "offscreen"). Safe to call more than once.
  static void EnsureQtApplication();

  // Makes BApplication use this back end (through the main loop's factory). The window and
  // single-launch code call it at static initialisation, so linking either is enough.
  static bool Register();

  // Tests drive the event loop themselves: Run() then only starts the application's services
  // (single launch, the first instance's file arguments) and returns.
  static void SetDrivenForTesting(bool driven);

 private:
  class Pump;
  void HandleWake();
  void HandleQuit();

  std::string signature_;
  Pump* pump_ = nullptr;
  QEventLoop* loop_ = nullptr;
  std::atomic<bool> wakePending_{false};
  std::atomic<bool> quitCalled_{false};
  // Counts the events posted to the pump. Qt hands a posted event to the main thread through
  // locking of its own, which ThreadSanitizer cannot see; this counter, written before each
  // post and read before each event is looked at, shows it the event's way across threads.
  std::atomic<uint64_t> posted_{0};
  bool ownsAlerter_ = false;
};
