#pragma once
// Dispatch queues, groups, semaphores, timer sources and once, in the platform's C-style names.
// The main queue runs on the main thread's run loop (the Qt event loop); global and private queues
// run on a shared pool of worker threads. Every time in here is on the one clock (NSClock): a
// `dispatch_time_t` is a moment of its monotonic scale in nanoseconds.

#include "NSObjCRuntime.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

using dispatch_block_t = std::function<void()>;
using dispatch_time_t = std::uint64_t;

struct dispatch_queue_s;
struct dispatch_group_s;
struct dispatch_semaphore_s;
struct dispatch_source_s;
using dispatch_queue_t = std::shared_ptr<dispatch_queue_s>;
using dispatch_group_t = std::shared_ptr<dispatch_group_s>;
using dispatch_semaphore_t = std::shared_ptr<dispatch_semaphore_s>;
using dispatch_source_t = std::shared_ptr<dispatch_source_s>;

inline constexpr dispatch_time_t DISPATCH_TIME_NOW = 0;
inline constexpr dispatch_time_t DISPATCH_TIME_FOREVER = ~0ull;
inline constexpr std::uint64_t NSEC_PER_SEC = 1000000000ull;
inline constexpr std::uint64_t NSEC_PER_MSEC = 1000000ull;
inline constexpr std::uint64_t USEC_PER_SEC = 1000000ull;
inline constexpr std::uint64_t NSEC_PER_USEC = 1000ull;

// `when` (or now for DISPATCH_TIME_NOW) moved by `delta` nanoseconds.
dispatch_time_t dispatch_time(dispatch_time_t when, std::int64_t delta);
// Now on the wall clock moved by `delta`; mapped onto the same scale as dispatch_time.
dispatch_time_t dispatch_walltime(const void *when, std::int64_t delta);

// Queues.
enum : long {
  DISPATCH_QUEUE_PRIORITY_HIGH = 2,
  DISPATCH_QUEUE_PRIORITY_DEFAULT = 0,
  DISPATCH_QUEUE_PRIORITY_LOW = -2,
  DISPATCH_QUEUE_PRIORITY_BACKGROUND = -32768,
};
enum class dispatch_queue_attr_t { serial, concurrent };
inline constexpr dispatch_queue_attr_t DISPATCH_QUEUE_SERIAL = dispatch_queue_attr_t::serial;
inline constexpr dispatch_queue_attr_t DISPATCH_QUEUE_CONCURRENT = dispatch_queue_attr_t::concurrent;

dispatch_queue_t dispatch_get_main_queue();
dispatch_queue_t dispatch_get_global_queue(long priority, unsigned long flags);
dispatch_queue_t dispatch_queue_create(const char *label, dispatch_queue_attr_t attr = DISPATCH_QUEUE_SERIAL);
// The label of `queue`, or of the queue running the caller when `queue` is null ("" when none).
const char *dispatch_queue_get_label(const dispatch_queue_t &queue);
// The queue whose block is running on this thread (the main queue on the main thread otherwise),
// or null on a thread outside every queue.
dispatch_queue_t dispatch_get_current_queue();

void dispatch_async(const dispatch_queue_t &queue, dispatch_block_t block);
// Blocks until `block` has run on `queue`. A sync onto the main queue from the main thread, and a
// sync onto the queue that is running the caller, run the block at once. On a global queue the block
// runs on the caller's thread; on a serial queue too, as that queue's block: after the blocks queued
// before it and before those queued after it. Main and private concurrent queues run it on their
// own threads.
void dispatch_sync(const dispatch_queue_t &queue, const dispatch_block_t &block);
void dispatch_after(dispatch_time_t when, const dispatch_queue_t &queue, dispatch_block_t block);
// On a private concurrent queue the block runs alone, after everything queued before it and
// before anything queued after it; elsewhere it is an ordinary block.
void dispatch_barrier_async(const dispatch_queue_t &queue, dispatch_block_t block);
void dispatch_barrier_sync(const dispatch_queue_t &queue, const dispatch_block_t &block);
// Runs `block(i)` for i in [0, iterations) on `queue`, concurrently where it allows, and returns
// when all have run.
void dispatch_apply(std::size_t iterations, const dispatch_queue_t &queue,
                    const std::function<void(std::size_t)> &block);
// Queues and timer sources start again after as many resumes as suspends.
void dispatch_suspend(const dispatch_queue_t &queue);
void dispatch_resume(const dispatch_queue_t &queue);

// Once.
using dispatch_once_t = std::once_flag;
inline void dispatch_once(dispatch_once_t *predicate, const dispatch_block_t &block) {
  std::call_once(*predicate, block);
}

// Groups.
dispatch_group_t dispatch_group_create();
void dispatch_group_enter(const dispatch_group_t &group);
void dispatch_group_leave(const dispatch_group_t &group);
void dispatch_group_async(const dispatch_group_t &group, const dispatch_queue_t &queue, dispatch_block_t block);
void dispatch_group_notify(const dispatch_group_t &group, const dispatch_queue_t &queue, dispatch_block_t block);
// 0 once the group is empty, non-zero when `timeout` passed first.
long dispatch_group_wait(const dispatch_group_t &group, dispatch_time_t timeout);

// Semaphores.
dispatch_semaphore_t dispatch_semaphore_create(long value);
// Non-zero when a waiter was woken.
long dispatch_semaphore_signal(const dispatch_semaphore_t &semaphore);
// 0 on success, non-zero when `timeout` passed first.
long dispatch_semaphore_wait(const dispatch_semaphore_t &semaphore, dispatch_time_t timeout);

// Timer sources (the only source type here). A source starts suspended; its handlers run on its
// queue. Cancelling stops further events and runs the cancel handler once.
enum class dispatch_source_type_t { timer };
inline constexpr dispatch_source_type_t DISPATCH_SOURCE_TYPE_TIMER = dispatch_source_type_t::timer;
dispatch_source_t dispatch_source_create(dispatch_source_type_t type, std::uintptr_t handle, unsigned long mask,
                                         const dispatch_queue_t &queue);
// First event at `start`, then every `interval` nanoseconds (DISPATCH_TIME_FOREVER: only once).
// `leeway` is accepted; events come at their exact times.
void dispatch_source_set_timer(const dispatch_source_t &source, dispatch_time_t start, std::uint64_t interval,
                               std::uint64_t leeway);
void dispatch_source_set_event_handler(const dispatch_source_t &source, dispatch_block_t handler);
void dispatch_source_set_cancel_handler(const dispatch_source_t &source, dispatch_block_t handler);
void dispatch_source_cancel(const dispatch_source_t &source);
long dispatch_source_testcancel(const dispatch_source_t &source);
// Events since the handler last ran (timer events that fell due while it was busy or suspended).
unsigned long dispatch_source_get_data(const dispatch_source_t &source);
void dispatch_suspend(const dispatch_source_t &source);
void dispatch_resume(const dispatch_source_t &source);

namespace platform {
// Seconds on NSClock's monotonic scale for a dispatch time (infinity for DISPATCH_TIME_FOREVER).
double dispatchDeadline(dispatch_time_t when);
// Calls `fire` once the one clock reaches the monotonic `deadline`: on the real clock from the
// platform's timer thread; on the virtual clock from the thread that advances it, at that moment.
void scheduleAt(double deadline, std::function<void()> fire);

// Held around every blocking wait of the platform (semaphores, groups, conditions, syncs, run loop
// waits): a pool worker that waits leaves its place in the pool to other work, which may be what
// it waits for.
class PoolWait {
public:
  PoolWait();
  ~PoolWait();
  PoolWait(const PoolWait &) = delete;
  PoolWait &operator=(const PoolWait &) = delete;

private:
  bool m_counted;
};
} // namespace platform
