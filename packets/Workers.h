#pragma once
// A few threads that share one list of work: each takes the next index until none is left.
// For the exporter's file-system work on many small message files, which waits on the disk
// far more than it computes.

#include <cstddef>
#include <functional>

// Runs `body` on up to `threads` threads (fewer for little work) and returns when all have
// ended. `body` calls `next(&index)` for each item it takes; it gives every index below
// `count` once, then false.
void RunWorkers(size_t count, size_t threads,
                const std::function<void(const std::function<bool(size_t*)>& next)>& body);

// The number of threads worth starting for file-system work on this machine.
size_t FileWorkerCount();
