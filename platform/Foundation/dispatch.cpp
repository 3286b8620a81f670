#include "dispatch.h"
#include "dispatch_main.h"

#include "NSClock.h"
#include "NSRunLoop.h"
#include "NSThread.h"
#include "_DispatchIdle.h"

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <exception>
#include <map>
#include <semaphore>
#include <string>
#include <thread>
#include <vector>

struct dispatch_queue_s : std::enable_shared_from_this<dispatch_queue_s> {
  enum class Kind { main, global, serial, concurrent };
  struct Item {
    dispatch_block_t block;
    bool barrier = false;
    // Serial: a dispatch_sync caller waiting for its turn; reaching it hands the queue over.
    std::binary_semaphore *turn = nullptr;
  };

  Kind kind;
  std::string label;
  int band; // worker-pool priority band, 0 highest

  std::mutex mutex;
  std::deque<Item> items;
  bool draining = false; // serial: a worker or a dispatch_sync caller holds the queue
  int running = 0;       // concurrent: blocks running
  bool barrierRunning = false;
  int suspendCount = 0;

  dispatch_queue_s(Kind k, std::string l, int b) : kind(k), label(std::move(l)), band(b) {}
};

struct dispatch_group_s {
  std::mutex mutex;
  std::condition_variable cv;
  long count = 0;
  std::vector<std::pair<dispatch_queue_t, dispatch_block_t>> notify;
};

struct dispatch_semaphore_s {
  std::mutex mutex;
  std::condition_variable cv;
  long value = 0;
  long waiters = 0;
};

struct dispatch_source_s : std::enable_shared_from_this<dispatch_source_s> {
  dispatch_queue_t queue;
  std::mutex mutex;
  dispatch_block_t handler, cancelHandler;
  double start = NSClock::kForever;
  double interval = NSClock::kForever;
  double nextDeadline = NSClock::kForever;
  int suspendCount = 1;
  bool cancelled = false;
  bool armed = false;
  bool handlerQueued = false;
  std::uint64_t generation = 0;
  unsigned long pending = 0;
  unsigned long data = 0;

  void arm(std::unique_lock<std::mutex> &lock);
  void fired(std::uint64_t gen);
  void deliver(std::unique_lock<std::mutex> &lock);
  void runHandler();
};

namespace {

// Set when this thread's stack below has ended; trivially destructible, so still readable after
// (blocks run by objects destroyed as the process exits).
thread_local bool t_queueStackEnded = false;
struct QueueStack {
  std::vector<dispatch_queue_s *> queues;
  ~QueueStack() { t_queueStackEnded = true; }
};
thread_local QueueStack t_queueStackOwner;

// The queues whose blocks this thread runs, innermost last; none once the stack has ended.
std::vector<dispatch_queue_s *> *queueStack() { return t_queueStackEnded ? nullptr : &t_queueStackOwner.queues; }

struct QueueScope {
  explicit QueueScope(dispatch_queue_s *q) : stack(queueStack()) {
    if (stack) stack->push_back(q);
  }
  ~QueueScope() {
    if (stack && !t_queueStackEnded) stack->pop_back();
  }
  std::vector<dispatch_queue_s *> *stack;
};

bool isRunningOn(const dispatch_queue_s *q) {
  const auto *stack = queueStack();
  return stack && std::find(stack->begin(), stack->end(), q) != stack->end();
}

void runOn(dispatch_queue_s *q, const dispatch_block_t &block) {
  QueueScope scope(q);
  platform::runCatching(block, "a dispatched block");
}

// Worker threads shared by every queue but the main one; a job waiting while every worker is busy
// gets a new worker, up to a limit, since blocks may block for a long time (network waits). Workers
// waiting in the platform's own waits do not count towards the limit, and when queued work sees no
// worker take anything for a while (a worker blocked where the pool cannot see), the pool grows
// past the limit: blocked work never holds back the work it waits for.
class WorkerPool {
public:
  static WorkerPool &shared() {
    static auto *pool = new WorkerPool; // never destroyed: workers may still wait on it at exit
    return *pool;
  }

  void submit(int band, std::function<void()> job) {
    int start = 0, total = 0;
    {
      std::unique_lock lock(m_mutex);
      m_jobs[band].push_back(std::move(job));
      ++m_queued;
      if (m_queued > m_idle) {
        start = growIfRoom();
        if (start == 0) m_stalled.notify_one();
      }
      total = m_threads;
    }
    startWorkers(start, total);
    m_work.notify_one();
  }

  // A worker thread entering and leaving a wait of the platform.
  void blocked() {
    int start = 0, total = 0;
    {
      std::lock_guard lock(m_mutex);
      ++m_blocked;
      if (m_queued > m_idle) start = growIfRoom();
      total = m_threads;
    }
    startWorkers(start, total);
  }
  void unblocked() {
    std::lock_guard lock(m_mutex);
    --m_blocked;
  }

  // Runs `task` once on every worker, at once on the idle ones and after its current job on a busy
  // one; workers started later do not run it.
  void onEveryWorker(std::function<void()> task) {
    {
      std::lock_guard lock(m_mutex);
      m_everyWorker = std::move(task);
      ++m_everyWorkerGeneration;
    }
    m_work.notify_all();
  }

  // Waits at most `wait` for nothing queued and every worker idle.
  bool waitUntilIdle(std::chrono::milliseconds wait) {
    std::unique_lock lock(m_mutex);
    return m_allIdle.wait_for(lock, wait, [this] { return m_queued == 0 && m_idle == m_threads; });
  }

  static thread_local bool t_worker;

private:
  static constexpr int kMaxThreads = 64;  // workers not in a known wait
  static constexpr int kHardLimit = 1024; // every worker, whatever it waits for
  static constexpr auto kStallTime = std::chrono::milliseconds(100);
  static constexpr auto kSpareTime = std::chrono::seconds(2);

  // With m_mutex held: how many workers to start (one, if the limit leaves room).
  int growIfRoom() {
    if (m_threads - m_blocked >= kMaxThreads || m_threads >= kHardLimit) return 0;
    ++m_threads;
    return 1;
  }

  // Starts `n` workers, `total` counting them; says once that blocked workers took the pool past its
  // limit (a sign of work that waits on other queued work).
  void startWorkers(int n, int total) {
    if (n > 0 && total > kMaxThreads) {
      static std::once_flag logged;
      std::call_once(logged, [total] {
        qWarning("dispatch: work is queued while the workers are blocked; the pool grows to %d, past %d", total,
                 kMaxThreads);
      });
    }
    for (int i = 0; i < n; ++i)
      platform::startThread(QStringLiteral("dispatch-worker"), [this] { work(); });
    static std::once_flag watchdog;
    if (n > 0) std::call_once(watchdog, [this] { std::thread([this] { watch(); }).detach(); });
  }

  void work() {
    t_worker = true;
    std::uint64_t everyWorkerSeen = 0;
    {
      std::lock_guard lock(m_mutex);
      everyWorkerSeen = m_everyWorkerGeneration;
    }
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock lock(m_mutex);
        const auto hasWork = [&] { return m_queued > 0 || everyWorkerSeen != m_everyWorkerGeneration; };
        while (!hasWork()) {
          // A worker added past the limit leaves once it is not needed.
          const bool spare = m_threads - m_blocked > kMaxThreads;
          ++m_idle;
          if (m_idle == m_threads) m_allIdle.notify_all();
          const bool woken = spare ? m_work.wait_for(lock, kSpareTime, hasWork) : (m_work.wait(lock, hasWork), true);
          --m_idle;
          if (!woken && m_threads - m_blocked > kMaxThreads) {
            --m_threads;
            return;
          }
        }
        if (everyWorkerSeen != m_everyWorkerGeneration) {
          everyWorkerSeen = m_everyWorkerGeneration;
          job = m_everyWorker;
        }
        for (auto &band : m_jobs) {
          if (job) break;
          if (band.empty()) continue;
          job = std::move(band.front());
          band.pop_front();
          --m_queued;
          ++m_taken;
          break;
        }
      }
      if (job) job();
    }
  }

  // Wakes when work is queued that no worker can take, and grows the pool when no worker has taken
  // anything for a while: every worker is then blocked in a wait the pool does not know of.
  void watch() {
    std::unique_lock lock(m_mutex);
    for (;;) {
      m_stalled.wait(lock, [this] { return m_queued > m_idle; });
      const auto taken = m_taken;
      if (m_stalled.wait_for(lock, kStallTime, [this, taken] { return m_queued <= m_idle || m_taken != taken; }))
        continue;
      const int n = std::min({m_queued - m_idle, kMaxThreads, kHardLimit - m_threads});
      if (n <= 0) {
        m_stalled.wait_for(lock, kStallTime); // at the hard limit: look again later
        continue;
      }
      m_threads += n;
      const int total = m_threads;
      lock.unlock();
      startWorkers(n, total);
      lock.lock();
    }
  }

  std::mutex m_mutex;
  std::condition_variable m_work, m_stalled, m_allIdle;
  std::deque<std::function<void()>> m_jobs[4];
  int m_queued = 0, m_idle = 0, m_threads = 0, m_blocked = 0;
  std::uint64_t m_taken = 0;
  std::function<void()> m_everyWorker;
  std::uint64_t m_everyWorkerGeneration = 0;
};

thread_local bool WorkerPool::t_worker = false;

int bandForPriority(long priority) {
  if (priority >= DISPATCH_QUEUE_PRIORITY_HIGH) return 0;
  if (priority >= DISPATCH_QUEUE_PRIORITY_DEFAULT) return 1;
  if (priority >= DISPATCH_QUEUE_PRIORITY_LOW) return 2;
  return 3;
}

void pump(const dispatch_queue_t &q, std::unique_lock<std::mutex> &lock);
void drainSerial(const dispatch_queue_t &q);

// Called with the queue held and its mutex locked: hands the queue to a waiting dispatch_sync
// caller at the front, else to a worker for what is queued, else lets it go.
void passOn(const dispatch_queue_t &q, std::unique_lock<std::mutex> &) {
  if (q->suspendCount > 0 || q->items.empty()) {
    q->draining = false;
    return;
  }
  if (auto *turn = q->items.front().turn) {
    q->items.pop_front();
    turn->release();
    return;
  }
  WorkerPool::shared().submit(q->band, [q] { drainSerial(q); });
}

void drainSerial(const dispatch_queue_t &q) {
  // A bounded batch, then the queue goes to the back of the pool so other work gets a turn.
  for (int n = 0; n < 64; ++n) {
    dispatch_queue_s::Item item;
    {
      std::unique_lock lock(q->mutex);
      if (q->suspendCount > 0 || q->items.empty() || q->items.front().turn) {
        passOn(q, lock);
        return;
      }
      item = std::move(q->items.front());
      q->items.pop_front();
    }
    runOn(q.get(), item.block);
  }
  std::unique_lock lock(q->mutex);
  passOn(q, lock);
}

void runConcurrentItem(const dispatch_queue_t &q, const dispatch_queue_s::Item &item) {
  runOn(q.get(), item.block);
  std::unique_lock lock(q->mutex);
  --q->running;
  if (item.barrier) q->barrierRunning = false;
  pump(q, lock);
}

void pump(const dispatch_queue_t &q, std::unique_lock<std::mutex> &lock) {
  if (q->suspendCount > 0) return;
  if (q->kind == dispatch_queue_s::Kind::serial) {
    if (q->draining || q->items.empty()) return;
    q->draining = true;
    passOn(q, lock);
    return;
  }
  while (!q->items.empty() && !q->barrierRunning) {
    if (q->items.front().barrier) {
      if (q->running > 0) break;
      q->barrierRunning = true;
    }
    auto item = std::move(q->items.front());
    q->items.pop_front();
    ++q->running;
    WorkerPool::shared().submit(q->band, [q, item = std::move(item)] { runConcurrentItem(q, item); });
  }
  (void)lock;
}

void enqueue(const dispatch_queue_t &q, dispatch_block_t block, bool barrier) {
  using Kind = dispatch_queue_s::Kind;
  switch (q->kind) {
  case Kind::main:
    NSRunLoop::mainRunLoop()->postSource([q, block = std::move(block)] { runOn(q.get(), block); });
    return;
  case Kind::global:
    WorkerPool::shared().submit(q->band, [q, block = std::move(block)] { runOn(q.get(), block); });
    return;
  case Kind::serial:
  case Kind::concurrent: {
    std::unique_lock lock(q->mutex);
    q->items.push_back({std::move(block), barrier});
    pump(q, lock);
    return;
  }
  }
}

// A sync onto a serial queue runs on the caller's thread once the queue is its own: at once when
// the queue is idle, else when the blocks queued before it are done. Blocks queued meanwhile wait.
void syncSerial(const dispatch_queue_t &q, const dispatch_block_t &block) {
  std::binary_semaphore turn(0);
  bool idle = false;
  {
    std::unique_lock lock(q->mutex);
    idle = !q->draining && q->suspendCount == 0 && q->items.empty();
    if (idle) {
      q->draining = true;
    } else {
      q->items.push_back({{}, false, &turn});
      pump(q, lock);
    }
  }
  if (!idle) {
    platform::PoolWait poolWait;
    turn.acquire();
  }
  struct Release {
    const dispatch_queue_t &q;
    ~Release() {
      std::unique_lock lock(q->mutex);
      passOn(q, lock);
    }
  } release{q};
  QueueScope scope(q.get());
  block();
}

void syncImpl(const dispatch_queue_t &q, const dispatch_block_t &block, bool barrier) {
  using Kind = dispatch_queue_s::Kind;
  if (!q || !block) return;
  const bool inlineRun =
      q->kind == Kind::global || isRunningOn(q.get()) || (q->kind == Kind::main && NSThread::isMainThread());
  if (inlineRun) {
    QueueScope scope(q.get());
    block();
    return;
  }
  if (q->kind == Kind::serial) {
    syncSerial(q, block);
    return;
  }
  std::binary_semaphore done(0);
  std::exception_ptr failure;
  enqueue(
      q,
      [&] {
        try {
          block();
        } catch (...) {
          failure = std::current_exception();
        }
        done.release();
      },
      barrier);
  {
    platform::PoolWait poolWait;
    done.acquire();
  }
  if (failure) std::rethrow_exception(failure);
}

// The real-clock side of scheduleAt: one thread sleeping until the next deadline.
class RealTimerThread {
public:
  static RealTimerThread &shared() {
    static auto *t = new RealTimerThread; // never destroyed, like the pool
    return *t;
  }
  void add(double deadline, std::function<void()> fire) {
    {
      std::lock_guard lock(m_mutex);
      m_due.emplace(deadline, std::move(fire));
    }
    m_cv.notify_one();
  }

private:
  RealTimerThread() {
    std::thread([this] { run(); }).detach();
  }
  void run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
      if (m_due.empty()) {
        m_cv.wait(lock);
        continue;
      }
      const double next = m_due.begin()->first;
      if (NSClock::isVirtual() || next > NSClock::monotonicNow()) {
        // Sleeps in real time; a switch to the virtual clock leaves these to the real clock.
        const double wait = NSClock::isVirtual() ? 0.05 : std::min(next - NSClock::monotonicNow(), 3600.0);
        m_cv.wait_for(lock, std::chrono::duration<double>(wait));
        continue;
      }
      auto fire = std::move(m_due.begin()->second);
      m_due.erase(m_due.begin());
      lock.unlock();
      platform::runCatching(fire, "a timed dispatch");
      lock.lock();
    }
  }
  std::mutex m_mutex;
  std::condition_variable m_cv;
  std::multimap<double, std::function<void()>> m_due;
};

std::uint64_t toNanos(double seconds) { return std::uint64_t(std::llround(seconds * 1e9)); }

// A block due on `q` at a clock moment. When the clock is advanced on the main thread, a block for
// the main queue runs right there, in deadline order with the main run loop's timers.
void deliverDue(const dispatch_queue_t &q, dispatch_block_t block) {
  if (q->kind == dispatch_queue_s::Kind::main && NSThread::isMainThread())
    runOn(q.get(), block);
  else
    enqueue(q, std::move(block), false);
}

} // namespace

namespace platform {
void runOnMain(dispatch_block_t block) {
  if (!block) return;
  if (NSThread::isMainThread())
    block();
  else
    dispatch_async(dispatch_get_main_queue(), std::move(block));
}
} // namespace platform

namespace platform {

namespace {
thread_local int t_waitDepth = 0;
}

PoolWait::PoolWait() : m_counted(WorkerPool::t_worker && t_waitDepth++ == 0) {
  if (m_counted) WorkerPool::shared().blocked();
}

PoolWait::~PoolWait() {
  if (!WorkerPool::t_worker) return;
  if (m_counted) WorkerPool::shared().unblocked();
  --t_waitDepth;
}

void onEveryWorker(std::function<void()> task) { WorkerPool::shared().onEveryWorker(std::move(task)); }

bool isDispatchWorker() { return WorkerPool::t_worker; }

bool waitForIdleWorkers(int milliseconds) {
  // Work queued to the main queue by a worker must run for that worker to finish.
  QElapsedTimer waited;
  waited.start();
  for (;;) {
    if (WorkerPool::shared().waitUntilIdle(std::chrono::milliseconds(5))) return true;
    if (waited.elapsed() >= milliseconds) return false;
    QCoreApplication::processEvents();
  }
}

double dispatchDeadline(dispatch_time_t when) {
  if (when == DISPATCH_TIME_FOREVER) return NSClock::kForever;
  if (when == DISPATCH_TIME_NOW) return NSClock::monotonicNow();
  return double(when) / 1e9;
}

void scheduleAt(double deadline, std::function<void()> fire) {
  if (deadline == NSClock::kForever) return;
  if (NSClock::isVirtual()) {
    NSClock::scheduleVirtualWakeup(NSClock::dateForMonotonic(deadline), std::move(fire));
    return;
  }
  RealTimerThread::shared().add(deadline, std::move(fire));
}

} // namespace platform

dispatch_time_t dispatch_time(dispatch_time_t when, std::int64_t delta) {
  if (when == DISPATCH_TIME_FOREVER) return DISPATCH_TIME_FOREVER;
  const std::int64_t base = std::int64_t(when == DISPATCH_TIME_NOW ? toNanos(NSClock::monotonicNow()) : when);
  if (delta > 0 && base > std::numeric_limits<std::int64_t>::max() - delta) return DISPATCH_TIME_FOREVER;
  return dispatch_time_t(std::max<std::int64_t>(1, base + delta));
}

dispatch_time_t dispatch_walltime(const void *when, std::int64_t delta) {
  if (when) {
    static std::once_flag once;
    std::call_once(once, [] { qInfo("dispatch_walltime counts from now; a given start time is not used"); });
  }
  return dispatch_time(DISPATCH_TIME_NOW, delta);
}

dispatch_queue_t dispatch_get_main_queue() {
  static auto q = std::make_shared<dispatch_queue_s>(dispatch_queue_s::Kind::main, "com.apple.main-thread", 0);
  return q;
}

dispatch_queue_t dispatch_get_global_queue(long priority, unsigned long) {
  static const dispatch_queue_t queues[4] = {
      std::make_shared<dispatch_queue_s>(dispatch_queue_s::Kind::global, "com.apple.root.high-priority", 0),
      std::make_shared<dispatch_queue_s>(dispatch_queue_s::Kind::global, "com.apple.root.default-priority", 1),
      std::make_shared<dispatch_queue_s>(dispatch_queue_s::Kind::global, "com.apple.root.low-priority", 2),
      std::make_shared<dispatch_queue_s>(dispatch_queue_s::Kind::global, "com.apple.root.background-priority", 3),
  };
  return queues[bandForPriority(priority)];
}

dispatch_queue_t dispatch_queue_create(const char *label, dispatch_queue_attr_t attr) {
  return std::make_shared<dispatch_queue_s>(attr == DISPATCH_QUEUE_CONCURRENT ? dispatch_queue_s::Kind::concurrent
                                                                              : dispatch_queue_s::Kind::serial,
                                            label ? label : "", 1);
}

const char *dispatch_queue_get_label(const dispatch_queue_t &queue) {
  if (queue) return queue->label.c_str();
  if (const auto *stack = queueStack(); stack && !stack->empty()) return stack->back()->label.c_str();
  if (NSThread::isMainThread()) return dispatch_get_main_queue()->label.c_str();
  return "";
}

dispatch_queue_t dispatch_get_current_queue() {
  const auto *stack = queueStack();
  if (!stack || stack->empty()) return NSThread::isMainThread() ? dispatch_get_main_queue() : nullptr;
  // The block running holds its queue, so the queue is alive to share.
  return stack->back()->shared_from_this();
}

void dispatch_async(const dispatch_queue_t &queue, dispatch_block_t block) {
  if (!queue || !block) return;
  enqueue(queue, std::move(block), false);
}

void dispatch_sync(const dispatch_queue_t &queue, const dispatch_block_t &block) { syncImpl(queue, block, false); }

void dispatch_barrier_async(const dispatch_queue_t &queue, dispatch_block_t block) {
  if (!queue || !block) return;
  enqueue(queue, std::move(block), true);
}

void dispatch_barrier_sync(const dispatch_queue_t &queue, const dispatch_block_t &block) {
  syncImpl(queue, block, true);
}

void dispatch_after(dispatch_time_t when, const dispatch_queue_t &queue, dispatch_block_t block) {
  if (!queue || !block || when == DISPATCH_TIME_FOREVER) return;
  platform::scheduleAt(platform::dispatchDeadline(when),
                       [queue, block = std::move(block)]() mutable { deliverDue(queue, std::move(block)); });
}

void dispatch_apply(std::size_t iterations, const dispatch_queue_t &queue,
                    const std::function<void(std::size_t)> &block) {
  if (!queue || !block) return;
  if (queue->kind == dispatch_queue_s::Kind::serial || queue->kind == dispatch_queue_s::Kind::main) {
    dispatch_sync(queue, [&] {
      for (std::size_t i = 0; i < iterations; ++i)
        block(i);
    });
    return;
  }
  auto group = dispatch_group_create();
  for (std::size_t i = 0; i < iterations; ++i)
    dispatch_group_async(group, queue, [&block, i] { block(i); });
  dispatch_group_wait(group, DISPATCH_TIME_FOREVER);
}

void dispatch_suspend(const dispatch_queue_t &queue) {
  if (!queue) return;
  if (queue->kind == dispatch_queue_s::Kind::main || queue->kind == dispatch_queue_s::Kind::global) {
    qWarning("dispatch_suspend: the main and global queues cannot be suspended");
    return;
  }
  std::lock_guard lock(queue->mutex);
  ++queue->suspendCount;
}

void dispatch_resume(const dispatch_queue_t &queue) {
  if (!queue) return;
  std::unique_lock lock(queue->mutex);
  if (queue->suspendCount == 0) {
    qWarning("dispatch_resume: queue \"%s\" was not suspended", queue->label.c_str());
    return;
  }
  if (--queue->suspendCount == 0) pump(queue, lock);
}

// Groups.

dispatch_group_t dispatch_group_create() { return std::make_shared<dispatch_group_s>(); }

void dispatch_group_enter(const dispatch_group_t &group) {
  std::lock_guard lock(group->mutex);
  ++group->count;
}

void dispatch_group_leave(const dispatch_group_t &group) {
  std::vector<std::pair<dispatch_queue_t, dispatch_block_t>> notify;
  {
    std::lock_guard lock(group->mutex);
    if (group->count == 0) {
      qCritical("dispatch_group_leave without a matching enter");
      return;
    }
    if (--group->count > 0) return;
    notify.swap(group->notify);
    group->cv.notify_all();
  }
  for (auto &[q, b] : notify)
    dispatch_async(q, std::move(b));
}

void dispatch_group_async(const dispatch_group_t &group, const dispatch_queue_t &queue, dispatch_block_t block) {
  dispatch_group_enter(group);
  dispatch_async(queue, [group, block = std::move(block)] {
    platform::runCatching(block, "a group block");
    dispatch_group_leave(group);
  });
}

void dispatch_group_notify(const dispatch_group_t &group, const dispatch_queue_t &queue, dispatch_block_t block) {
  {
    std::lock_guard lock(group->mutex);
    if (group->count > 0) {
      group->notify.emplace_back(queue, std::move(block));
      return;
    }
  }
  dispatch_async(queue, std::move(block));
}

long dispatch_group_wait(const dispatch_group_t &group, dispatch_time_t timeout) {
  std::unique_lock lock(group->mutex);
  return NSClock::waitUntil(lock, group->cv, platform::dispatchDeadline(timeout), [&] { return group->count == 0; })
             ? 0
             : 49;
}

// Semaphores.

dispatch_semaphore_t dispatch_semaphore_create(long value) {
  if (value < 0) return nullptr;
  auto s = std::make_shared<dispatch_semaphore_s>();
  s->value = value;
  return s;
}

long dispatch_semaphore_signal(const dispatch_semaphore_t &semaphore) {
  std::lock_guard lock(semaphore->mutex);
  ++semaphore->value;
  semaphore->cv.notify_all();
  return semaphore->waiters > 0 ? 1 : 0;
}

long dispatch_semaphore_wait(const dispatch_semaphore_t &semaphore, dispatch_time_t timeout) {
  std::unique_lock lock(semaphore->mutex);
  ++semaphore->waiters;
  const bool ok = NSClock::waitUntil(lock, semaphore->cv, platform::dispatchDeadline(timeout),
                                     [&] { return semaphore->value > 0; });
  --semaphore->waiters;
  if (!ok) return 49;
  --semaphore->value;
  return 0;
}

// Timer sources.

void dispatch_source_s::arm(std::unique_lock<std::mutex> &) {
  if (cancelled || suspendCount > 0 || nextDeadline == NSClock::kForever) return;
  armed = true;
  const auto gen = generation;
  platform::scheduleAt(nextDeadline, [self = shared_from_this(), gen] { self->fired(gen); });
}

void dispatch_source_s::fired(std::uint64_t gen) {
  std::unique_lock lock(mutex);
  if (gen != generation || cancelled) return;
  ++pending;
  if (interval == NSClock::kForever) {
    nextDeadline = NSClock::kForever;
    armed = false;
  } else {
    nextDeadline += interval;
    // Late on the real clock: the next event comes one interval from now, the missed ones count.
    if (nextDeadline <= NSClock::monotonicNow()) nextDeadline = NSClock::monotonicNow() + interval;
    platform::scheduleAt(nextDeadline, [self = shared_from_this(), gen] { self->fired(gen); });
  }
  if (suspendCount == 0) deliver(lock);
}

void dispatch_source_s::deliver(std::unique_lock<std::mutex> &lock) {
  if (handlerQueued || pending == 0) return;
  handlerQueued = true;
  auto q = queue;
  lock.unlock();
  deliverDue(q, [self = shared_from_this()] { self->runHandler(); });
  lock.lock();
}

void dispatch_source_s::runHandler() {
  dispatch_block_t h;
  {
    std::lock_guard lock(mutex);
    handlerQueued = false;
    if (cancelled || suspendCount > 0) return;
    data = pending;
    pending = 0;
    h = handler;
  }
  if (h) h();
}

dispatch_source_t dispatch_source_create(dispatch_source_type_t, std::uintptr_t, unsigned long,
                                         const dispatch_queue_t &queue) {
  auto s = std::make_shared<dispatch_source_s>();
  s->queue = queue ? queue : dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0);
  return s;
}

void dispatch_source_set_timer(const dispatch_source_t &source, dispatch_time_t start, std::uint64_t interval,
                               std::uint64_t) {
  std::unique_lock lock(source->mutex);
  ++source->generation;
  source->armed = false;
  source->pending = 0;
  source->start = platform::dispatchDeadline(start);
  // An interval of zero would fire without end; a millisecond is the least.
  source->interval = interval == DISPATCH_TIME_FOREVER ? NSClock::kForever : std::max(double(interval) / 1e9, 1e-3);
  source->nextDeadline = source->start;
  source->arm(lock);
}

void dispatch_source_set_event_handler(const dispatch_source_t &source, dispatch_block_t handler) {
  std::lock_guard lock(source->mutex);
  source->handler = std::move(handler);
}

void dispatch_source_set_cancel_handler(const dispatch_source_t &source, dispatch_block_t handler) {
  std::lock_guard lock(source->mutex);
  source->cancelHandler = std::move(handler);
}

void dispatch_source_cancel(const dispatch_source_t &source) {
  dispatch_block_t cancelHandler, handler;
  {
    std::lock_guard lock(source->mutex);
    if (source->cancelled) return;
    source->cancelled = true;
    ++source->generation;
    cancelHandler = std::move(source->cancelHandler);
    handler = std::move(source->handler); // let go of what the handler holds (often the owner)
  }
  if (cancelHandler) dispatch_async(source->queue, std::move(cancelHandler));
}

long dispatch_source_testcancel(const dispatch_source_t &source) {
  std::lock_guard lock(source->mutex);
  return source->cancelled ? 1 : 0;
}

unsigned long dispatch_source_get_data(const dispatch_source_t &source) {
  std::lock_guard lock(source->mutex);
  return source->data;
}

void dispatch_suspend(const dispatch_source_t &source) {
  std::lock_guard lock(source->mutex);
  ++source->suspendCount;
}

void dispatch_resume(const dispatch_source_t &source) {
  std::unique_lock lock(source->mutex);
  if (source->suspendCount == 0) {
    qWarning("dispatch_resume: source was not suspended");
    return;
  }
  if (--source->suspendCount > 0) return;
  if (!source->armed) source->arm(lock);
  source->deliver(lock);
}
