#pragma once
// Kit-internal links between the loopers, the main loop and the clocks.

#include "app/SupportDefs.h"

class MainLoopBackend;

namespace looper_registry {

// The thread of the plain looper with this name, or B_NAME_NOT_FOUND.
thread_id ThreadByName(const char* name);

}  // namespace looper_registry

namespace main_loop {

// The main thread is the process's first thread until an application claims the caller's.
void SetMainThreadToCaller();
thread_id MainThreadId();
// Wakes the back end in effect, if any; safe from any thread.
void Wake();
// Calls the tests' activity hook, if one is set; safe from any thread.
void NoteLooperActivity();
// The back end that the running application uses (null when none).
void SetActiveBackend(MainLoopBackend* backend);
bool HasActiveBackend();
// The back end installed through SetMainLoopBackend, or the factory's product for a
// signature (null when neither exists).
MainLoopBackend* InstalledBackend();
MainLoopBackend* MakeBackendFromFactory(const char* signature);
// A back end of our own that waits on a condition variable.
MainLoopBackend* MakePlainBackend();

}  // namespace main_loop
