#pragma once
// For the end of a process: work still running on the dispatch workers when static objects are
// destroyed would use them after they are gone.

namespace platform {

// Runs the main thread's events until no work is queued and every worker is idle, at most
// `milliseconds` of real time. True when idle.
bool waitForIdleWorkers(int milliseconds);

} // namespace platform
