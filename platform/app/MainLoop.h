#pragma once
// The seam between main-thread loopers and whatever event loop owns the main thread.
// platform/app has a plain back end (a condition variable) that BApplication uses unless a
// back end is installed; the interface layer installs one over Qt's event loop, where waking
// posts one custom event and the event's handler calls DrainMainThreadLoopers().

#include "app/SupportDefs.h"

class MainLoopBackend {
 public:
  virtual ~MainLoopBackend();
  // Thread-safe; called from any thread when a main-thread looper has something queued.
  // Coalescing several wakes into one drain is fine.
  virtual void Wake() = 0;
  // Runs the loop on the main thread until Quit().
  virtual void Run() = 0;
  // Thread-safe; ends Run().
  virtual void Quit() = 0;
};

// Installs the back end that BApplication::Run() uses (null restores the plain one). The caller
// keeps ownership. Install before the application's Run().
void SetMainLoopBackend(MainLoopBackend* backend);
// The back end in effect: the living application's, else the installed one, else null.
MainLoopBackend* CurrentMainLoopBackend();

// Registered by the interface layer at static initialisation, so a program that links windows
// gets Qt's event loop; BApplication calls it when no back end was installed and owns the result.
using MainLoopBackendFactory = MainLoopBackend* (*)(const char* signature);
void SetMainLoopBackendFactory(MainLoopBackendFactory factory);

// On the main thread: dispatches the queued messages of every main-thread looper that is not
// already inside a handler, each looper's messages in order, until no dispatchable message is
// left or a slice of 20 ms is used up; then it wakes the back end again for the rest, so the
// event loop keeps painting and taking input. Returns whether anything was dispatched. Re-entrant:
// a handler that runs a nested event loop drains the other loopers from there.
bool DrainMainThreadLoopers();
// True on the thread that runs the application (the thread that constructed BApplication).
bool IsMainThread();

// Tests: called from any thread whenever a looper takes a message or is deleted, so that a test
// waiting for what a worker thread does wakes at once. Null removes it.
using LooperActivityHook = void (*)();
void SetLooperActivityHookForTesting(LooperActivityHook hook);
