#include "LumoraTest.h"
#include "ThreadSafeLog.h"

#include "Foundation/NSLock.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSThread.h"
#include "Foundation/NSTimer.h"
#include "Foundation/dispatch.h"

#include <atomic>
#include <mutex>
#include <semaphore>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace lumora::test;

namespace {

dispatch_time_t in(double seconds) { return dispatch_time(DISPATCH_TIME_NOW, std::int64_t(seconds * NSEC_PER_SEC)); }

} // namespace

class DispatchTest : public LumoraTest {};

TEST_F(DispatchTest, SyncOntoMainRunsInlineOnMainAndBlocksElsewhere) {
  bool ran = false;
  dispatch_sync(dispatch_get_main_queue(), [&] { ran = NSThread::isMainThread(); });
  EXPECT_TRUE(ran); // no event loop ran: the block ran inline

  std::atomic<int> stage{0};
  std::atomic<bool> onMain{false};
  dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [&] {
    dispatch_sync(dispatch_get_main_queue(), [&] {
      onMain = NSThread::isMainThread();
      stage = 1;
    });
    stage = stage == 1 ? 2 : -1; // the sync returned only after the block ran
  });
  ASSERT_TRUE(runUntil([&] { return stage.load() == 2; }));
  EXPECT_TRUE(onMain);
}

TEST_F(DispatchTest, SerialQueuesKeepOrderAndConcurrentBarriersRunAlone) {
  auto serial = dispatch_queue_create("com.zelvar.test.serial");
  EXPECT_STREQ(dispatch_queue_get_label(serial), "com.zelvar.test.serial");
  ThreadSafeLog log;
  for (int i = 0; i < 20; ++i)
    dispatch_async(serial, [&, i] {
      EXPECT_STREQ(dispatch_queue_get_label(nullptr), "com.zelvar.test.serial");
      log.add(QString::number(i));
    });
  dispatch_sync(serial, [] {});
  std::vector<QString> expected;
  for (int i = 0; i < 20; ++i)
    expected.push_back(QString::number(i));
  EXPECT_EQ(log.snapshot(), expected);
  // A sync onto the queue one is running on does not deadlock.
  bool nested = false;
  dispatch_sync(serial, [&] { dispatch_sync(serial, [&] { nested = true; }); });
  EXPECT_TRUE(nested);

  auto concurrent = dispatch_queue_create("com.zelvar.test.concurrent", DISPATCH_QUEUE_CONCURRENT);
  std::atomic<int> running{0}, before{0}, after{0};
  std::atomic<bool> barrierAlone{true};
  for (int i = 0; i < 8; ++i)
    dispatch_async(concurrent, [&] {
      ++running;
      ++before;
      --running;
    });
  dispatch_barrier_async(concurrent, [&] {
    if (running.load() != 0 || before.load() != 8 || after.load() != 0) barrierAlone = false;
  });
  for (int i = 0; i < 8; ++i)
    dispatch_async(concurrent, [&] { ++after; });
  dispatch_barrier_sync(concurrent, [] {});
  EXPECT_TRUE(barrierAlone);
  EXPECT_EQ(after.load(), 8);
}

TEST_F(DispatchTest, SyncOntoSerialOrGlobalQueueRunsOnTheCallersThreadAsTheQueue) {
  auto q = dispatch_queue_create("com.zelvar.test.caller");
  bool onMain = false, nested = false;
  dispatch_queue_s *current = nullptr;
  std::string label;
  dispatch_sync(q, [&] {
    onMain = NSThread::isMainThread();
    current = dispatch_get_current_queue().get();
    label = dispatch_queue_get_label(nullptr);
    dispatch_sync(q, [&] { nested = true; });
  });
  EXPECT_TRUE(onMain);
  EXPECT_EQ(current, q.get());
  EXPECT_EQ(label, "com.zelvar.test.caller");
  EXPECT_TRUE(nested);
  // Outside the block the caller is back on its own queue.
  EXPECT_EQ(dispatch_get_current_queue().get(), dispatch_get_main_queue().get());

  bool globalOnMain = false;
  dispatch_sync(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0),
                [&] { globalOnMain = NSThread::isMainThread(); });
  EXPECT_TRUE(globalOnMain);

  // A block that throws still lets the queue go on.
  EXPECT_THROW(dispatch_sync(q, [] { throw std::runtime_error("thrown"); }), std::runtime_error);
  std::atomic<bool> after{false};
  dispatch_async(q, [&] { after = true; });
  dispatch_sync(q, [] {});
  EXPECT_TRUE(after.load());
}

TEST_F(DispatchTest, SyncOntoBusySerialQueueWaitsItsTurnAndRunsOnTheCaller) {
  auto q = dispatch_queue_create("com.zelvar.test.turn");
  std::binary_semaphore gate(0);
  ThreadSafeLog log;
  dispatch_async(q, [&] { gate.acquire(); });
  for (int i = 0; i < 20; ++i)
    dispatch_async(q, [&, i] { log.add(QString::number(i)); });

  std::thread::id syncThread, ranOn;
  std::atomic<bool> otherThreadInside{false};
  std::atomic<int> inside{0};
  std::thread caller([&] {
    syncThread = std::this_thread::get_id();
    dispatch_sync(q, [&] {
      ++inside;
      ranOn = std::this_thread::get_id();
      EXPECT_STREQ(dispatch_queue_get_label(nullptr), "com.zelvar.test.turn");
      EXPECT_EQ(log.snapshot().size(), 20u); // everything queued before it ran first
      // Queued while the caller holds the queue: runs after the sync block, never beside it.
      dispatch_async(q, [&] {
        if (inside.load() != 0) otherThreadInside = true;
        log.add(QStringLiteral("after"));
      });
      log.add(QStringLiteral("sync"));
      --inside;
    });
  });
  gate.release();
  caller.join();
  dispatch_sync(q, [] {});
  EXPECT_EQ(ranOn, syncThread);
  EXPECT_FALSE(otherThreadInside.load());
  const auto entries = log.snapshot();
  ASSERT_EQ(entries.size(), 22u);
  EXPECT_EQ(entries[20], "sync");
  EXPECT_EQ(entries[21], "after");

  // A suspended queue holds a sync until resumed, then runs it on the caller.
  dispatch_suspend(q);
  std::atomic<bool> resumed{false}, ranAfterResume{false};
  std::thread waiter([&] { dispatch_sync(q, [&] { ranAfterResume = resumed.load() && !NSThread::isMainThread(); }); });
  waitForOtherThreads();
  resumed = true;
  dispatch_resume(q);
  waiter.join();
  EXPECT_TRUE(ranAfterResume.load());
}

TEST_F(DispatchTest, SuspendedQueueHoldsItsBlocksUntilResumed) {
  auto q = dispatch_queue_create("com.zelvar.test.suspend");
  dispatch_suspend(q);
  std::atomic<int> ran{0};
  dispatch_async(q, [&] { ++ran; });
  waitForOtherThreads();
  EXPECT_EQ(ran.load(), 0);
  dispatch_resume(q);
  ASSERT_TRUE(runUntil([&] { return ran.load() == 1; }, 0));
}

TEST_F(DispatchTest, AfterAndMainTimersFireInDeadlineOrderOnTheVirtualClock) {
  std::vector<std::pair<QString, double>> fired;
  dispatch_after(in(2), dispatch_get_main_queue(), [&] { fired.push_back({"after-2", NSClock::now()}); });
  auto timer = NSTimer::scheduledTimerWithTimeInterval(1.5, true, [&](const NSTimerPtr &) {
    fired.push_back({"timer", NSClock::now()});
  });
  dispatch_after(in(0.5), dispatch_get_main_queue(), [&] { fired.push_back({"after-0.5", NSClock::now()}); });
  processEvents();
  EXPECT_TRUE(fired.empty());
  advance(3.2);
  timer->invalidate();
  advance(5);
  const std::vector<std::pair<QString, double>> expected = {{"after-0.5", kVirtualStart + 0.5},
                                                            {"timer", kVirtualStart + 1.5},
                                                            {"after-2", kVirtualStart + 2},
                                                            {"timer", kVirtualStart + 3}};
  EXPECT_EQ(fired, expected);
}

TEST_F(DispatchTest, WaitsWithTimeOutsFollowTheVirtualClock) {
  // A worker blocked in a semaphore wait with a 5 s time-out wakes once the test advances past it.
  auto sem = dispatch_semaphore_create(0);
  std::atomic<long> result{-1};
  const dispatch_time_t deadline = in(5);
  dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0),
                 [&] { result = dispatch_semaphore_wait(sem, deadline); });
  advance(4.9);
  waitForOtherThreads();
  EXPECT_EQ(result.load(), -1);
  advance(0.2);
  ASSERT_TRUE(runUntil([&] { return result.load() != -1; }, 0));
  EXPECT_NE(result.load(), 0);

  // Signalled before its time-out: success, with no time passing.
  std::atomic<long> second{-1};
  dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_HIGH, 0),
                 [&] { second = dispatch_semaphore_wait(sem, in(5)); });
  dispatch_semaphore_signal(sem);
  ASSERT_TRUE(runUntil([&] { return second.load() != -1; }, 0));
  EXPECT_EQ(second.load(), 0);

  // A group: notify once empty; wait times out while a member is still in.
  auto group = dispatch_group_create();
  dispatch_group_enter(group);
  bool notified = false;
  dispatch_group_notify(group, dispatch_get_main_queue(), [&] { notified = true; });
  std::atomic<long> waited{-1};
  const dispatch_time_t groupDeadline = in(1);
  dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0),
                 [&] { waited = dispatch_group_wait(group, groupDeadline); });
  ASSERT_TRUE(runUntil([&] { return waited.load() != -1; }, 0.5));
  EXPECT_NE(waited.load(), 0);
  EXPECT_FALSE(notified);
  dispatch_group_leave(group);
  ASSERT_TRUE(runUntil([&] { return notified; }, 0));
  EXPECT_EQ(dispatch_group_wait(group, DISPATCH_TIME_NOW), 0);

  NSLock lock;
  lock.lock();
  std::atomic<int> locked{-1};
  const NSDate lockLimit = NSDate::dateWithTimeIntervalSinceNow(2);
  NSThread::detachNewThreadWithBlock([&] { locked = lock.lockBeforeDate(lockLimit); });
  ASSERT_TRUE(runUntil([&] { return locked.load() != -1; }, 1));
  EXPECT_EQ(locked.load(), 0);
  lock.unlock();
}

TEST_F(DispatchTest, TimerSourceFiresEachIntervalUntilCancelled) {
  auto source = dispatch_source_create(DISPATCH_SOURCE_TYPE_TIMER, 0, 0, dispatch_get_main_queue());
  std::vector<double> fired;
  bool cancelled = false;
  dispatch_source_set_timer(source, in(1), 2 * NSEC_PER_SEC, NSEC_PER_SEC / 10);
  dispatch_source_set_event_handler(source, [&] { fired.push_back(NSClock::now() - kVirtualStart); });
  dispatch_source_set_cancel_handler(source, [&] { cancelled = true; });
  advance(2);
  EXPECT_TRUE(fired.empty()); // a source starts suspended
  dispatch_resume(source);
  // The start has passed: the first event comes at once, the next ones on the start's grid.
  advance(5.5);
  EXPECT_EQ(fired, (std::vector<double>{2, 3, 5, 7}));
  dispatch_source_cancel(source);
  advance(10);
  EXPECT_EQ(fired.size(), 4u);
  EXPECT_TRUE(cancelled);
  EXPECT_NE(dispatch_source_testcancel(source), 0);
}

TEST_F(DispatchTest, OnceRunsOnceAndMonitorsExclude) {
  static dispatch_once_t once;
  std::atomic<int> calls{0};
  auto group = dispatch_group_create();
  int shared = 0;
  int object = 0;
  for (int i = 0; i < 8; ++i)
    dispatch_group_async(group, dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [&] {
      dispatch_once(&once, [&] { ++calls; });
      for (int k = 0; k < 1000; ++k) {
        NSSynchronized outer(&object);
        NSSynchronized inner(&object); // recursive
        ++shared;
      }
    });
  EXPECT_EQ(dispatch_group_wait(group, DISPATCH_TIME_FOREVER), 0);
  EXPECT_EQ(calls.load(), 1);
  EXPECT_EQ(shared, 8000);
}

// Many blocks that each wait for a block queued behind all of them: the pool must not let the
// waiters take every worker, whether they wait in the platform's waits or in one it cannot see.
TEST_F(DispatchTest, BlockedWorkersNeverStarveTheBlocksTheyWaitFor) {
  constexpr int kBlocks = 200;
  struct Wait {
    const char *name;
    std::function<void(int)> wait;                // block i, on a worker
    std::function<dispatch_block_t(int)> release; // queued once every block is queued
  };
  std::vector<dispatch_semaphore_t> semaphores;
  std::vector<dispatch_group_t> groups;
  std::vector<dispatch_queue_t> suspended;
  std::vector<std::unique_ptr<std::binary_semaphore>> gates;
  for (int i = 0; i < kBlocks; ++i) {
    semaphores.push_back(dispatch_semaphore_create(0));
    groups.push_back(dispatch_group_create());
    dispatch_group_enter(groups.back());
    suspended.push_back(dispatch_queue_create("com.zelvar.test.suspended"));
    dispatch_suspend(suspended.back());
    gates.push_back(std::make_unique<std::binary_semaphore>(0));
  }
  auto behind = dispatch_queue_create("com.zelvar.test.behind");
  // The wait the pool cannot see comes first, before the other cases leave spare workers behind.
  const std::vector<Wait> waits = {
      {"a wait the pool does not know", [&](int i) { gates[i]->acquire(); },
       [&](int i) -> dispatch_block_t { return [&, i] { gates[i]->release(); }; }},
      {"semaphore", [&](int i) { dispatch_semaphore_wait(semaphores[i], DISPATCH_TIME_FOREVER); },
       [&](int i) -> dispatch_block_t { return [&, i] { dispatch_semaphore_signal(semaphores[i]); }; }},
      {"group", [&](int i) { dispatch_group_wait(groups[i], DISPATCH_TIME_FOREVER); },
       [&](int i) -> dispatch_block_t { return [&, i] { dispatch_group_leave(groups[i]); }; }},
      {"sync onto a suspended queue", [&](int i) { dispatch_sync(suspended[i], [] {}); },
       [&](int i) -> dispatch_block_t { return [&, i] { dispatch_resume(suspended[i]); }; }},
  };
  for (const auto &w : waits) {
    SCOPED_TRACE(w.name);
    std::atomic<int> finished{0};
    for (int i = 0; i < kBlocks; ++i)
      dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [&, i] {
        w.wait(i);
        ++finished;
      });
    for (int i = 0; i < kBlocks; ++i)
      if (i % 2)
        dispatch_async(behind, w.release(i));
      else
        dispatch_after(in(0.01), behind, w.release(i));
    // Not a wait for time: each step runs events and steps the clock; the limit only guards a hang.
    ASSERT_TRUE(runUntil([&] { return finished.load() == kBlocks; }, 0.01, 6000));
  }
}

TEST_F(DispatchTest, CurrentQueueHandleOwnsItsQueue) {
  auto q = dispatch_queue_create("com.zelvar.test.owned");
  std::weak_ptr<dispatch_queue_s> weak = q;
  dispatch_queue_t held;
  dispatch_sync(q, [&] { held = dispatch_get_current_queue(); });
  q.reset();
  ASSERT_FALSE(weak.expired());
  EXPECT_STREQ(dispatch_queue_get_label(held), "com.zelvar.test.owned");
  bool ran = false;
  dispatch_sync(held, [&] { ran = dispatch_get_current_queue() == held; });
  EXPECT_TRUE(ran);
  held.reset();
  EXPECT_TRUE(weak.expired());
}

// A block run on a serial queue by an object that outlives its thread's queue stack (a cache
// kept until the process exits) still runs, and the queue still knows it is current.
TEST_F(DispatchTest, ASyncBlockAfterTheThreadsQueueStackEndedStillRuns) {
  const auto queue = dispatch_queue_create("late", DISPATCH_QUEUE_SERIAL);
  std::atomic<int> ran{0};
  std::thread([&] {
    struct Holder {
      dispatch_queue_t queue;
      std::atomic<int> *ran = nullptr;
      ~Holder() {
        if (queue) dispatch_sync(queue, [this] { ++*ran; });
      }
    };
    // Made before the stack's first use on this thread, so it ends after it.
    thread_local Holder holder;
    holder.ran = &ran;
    holder.queue = queue;
    dispatch_sync(queue, [&] { ++ran; });
  }).join();
  EXPECT_EQ(ran.load(), 2);
}
