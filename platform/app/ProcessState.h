#pragma once
// Whether the process that left a mark (a busy flag, a passing file, a catalog's writer list)
// still runs. A process killed but not yet reaped by its parent (a zombie) keeps its id for a
// while, yet it writes nothing more: it counts as ended.

#include <sys/types.h>

#include "app/SupportDefs.h"

// True while a process of id `pid` runs; also when it runs under another user (it may not be
// signalled, but it is there).
bool ProcessRuns(pid_t pid);

// When the process `pid` started, in clock ticks after boot (field 22 of /proc/PID/stat): with
// the id it names one process, whatever ids are used again later. 0 when it does not run.
int64 ProcessStartTicks(pid_t pid);
