#pragma once
// Clocks and sleeping.

#include "app/SupportDefs.h"

// Microseconds since boot (monotonic).
bigtime_t system_time();
// Seconds since 1970.
uint32 real_time_clock();
// Microseconds since 1970.
bigtime_t real_time_clock_usecs();
// Sleeps the calling thread; returns B_OK (or B_INTERRUPTED if a signal cut it short).
status_t snooze(bigtime_t microseconds);
// The kernel's id of the calling thread.
thread_id find_thread(const char* name = nullptr);
