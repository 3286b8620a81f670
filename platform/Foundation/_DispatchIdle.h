#pragma once
// For the end of a process: work still running on the dispatch workers when static objects are
// destroyed would use them after they are gone.

#include <functional>

namespace platform {

// Runs the main thread's events until no work is queued and every worker is idle, at most
// `milliseconds` of real time. True when idle.
bool waitForIdleWorkers(int milliseconds);

// Runs `task` once on each dispatch worker (after its current job, on a busy one), for what a
// worker holds for its thread and must end before the process does.
void onEveryWorker(std::function<void()> task);
// Whether the calling thread is a dispatch worker.
bool isDispatchWorker();

} // namespace platform
