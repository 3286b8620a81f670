#include "LumoraTest.h"

#include "Foundation/NSRunLoop.h"
#include "Foundation/NSThread.h"
#include "Foundation/NSTimer.h"
#include "Foundation/dispatch.h"

#include <QAbstractEventDispatcher>
#include <QThread>

#include <atomic>
#include <cstdlib>

using namespace lumora::test;

class RunLoopTest : public LumoraTest {};

TEST_F(RunLoopTest, LoopWithoutSourcesAnswersNoAtOnce) {
  std::atomic<int> answer{-1};
  NSThread::detachNewThreadWithBlock(
      [&] { answer = NSRunLoop::currentRunLoop()->runModeBeforeDate(NSDefaultRunLoopMode, NSDate::distantFuture()); });
  ASSERT_TRUE(runUntil([&] { return answer.load() != -1; }, 0));
  EXPECT_EQ(answer.load(), 0);
  // An invalidated timer leaves no source behind either.
  auto timer = NSTimer::scheduledTimerWithTimeInterval(1, true, [](const NSTimerPtr &) {});
  timer->invalidate();
  EXPECT_FALSE(NSRunLoop::currentRunLoop()->runModeBeforeDate(NSDefaultRunLoopMode, NSDate::distantFuture()));
}

// A worker on glib's dispatcher writes its wake-up descriptor for every post it is handed, and a
// download hands its reader one post per received piece.
TEST_F(RunLoopTest, WorkerThreadsRunQtsOwnEventDispatcher) {
  std::atomic<int> glib{-1};
  NSThread::detachNewThreadWithBlock(
      [&] { glib = QThread::currentThread()->eventDispatcher()->inherits("QEventDispatcherGlib") ? 1 : 0; });
  ASSERT_TRUE(runUntil([&] { return glib.load() != -1; }, 0));
  EXPECT_EQ(glib.load(), 0);
}

// The wait of a background operation: a one-second keep-alive timer on the worker's loop, the
// loop run in one-second slices until another thread's answer clears the wait marker.
TEST_F(RunLoopTest, OneSecondSlicesWaitUntilAnAnswerArrives) {
  std::atomic<bool> waiting{true}, finished{false};
  std::atomic<int> slices{0}, spins{0}, ticks{0};
  NSThreadPtr worker;
  std::atomic<bool> started{false};
  NSThread::detachNewThreadWithBlock([&] {
    worker = NSThread::currentThread();
    auto keepAlive = NSTimer::scheduledTimerWithTimeInterval(1.0, true, [&](const NSTimerPtr &) {
      EXPECT_EQ(NSThread::currentThread(), worker);
      ++ticks;
    });
    started = true;
    while (waiting.load()) {
      if (!NSRunLoop::currentRunLoop()->runModeBeforeDate(NSDefaultRunLoopMode,
                                                          NSDate::dateWithTimeIntervalSinceNow(1)))
        ++spins;
      ++slices;
    }
    keepAlive->invalidate();
    finished = true;
  });
  ASSERT_TRUE(runUntil([&] { return started.load(); }, 0));
  // The worker may read the clock for its first slice only after an advance, so a slice can need
  // one step more than its count: step the clock until three slices and ticks have run.
  ASSERT_TRUE(runUntil([&] { return slices.load() >= 3 && ticks.load() >= 3; }, 1.0, 12000));
  EXPECT_FALSE(finished.load());
  // The answer arrives as a perform on the worker's thread.
  NSThread::performOnThread(
      worker, [&] { waiting = false; }, false);
  ASSERT_TRUE(runUntil([&] { return finished.load(); }, 0));
  EXPECT_EQ(spins.load(), 0);
  EXPECT_GE(ticks.load(), 3);
}

TEST_F(RunLoopTest, DelayedPerformsAndCancellation) {
  std::vector<QString> ran;
  int target = 0, other = 0;
  NSRunLoop::performSelectorAfterDelay(
      &target, "refresh", [&] { ran.push_back("refresh"); }, 1);
  NSRunLoop::performSelectorAfterDelay(
      &target, "save", [&] { ran.push_back("save"); }, 1);
  NSRunLoop::performSelectorAfterDelay(
      &other, "refresh", [&] { ran.push_back("other"); }, 2);
  NSRunLoop::cancelPreviousPerformRequestsWithTarget(&target, "refresh");
  advance(1.5);
  EXPECT_EQ(ran, (std::vector<QString>{"save"}));
  NSRunLoop::cancelPreviousPerformRequestsWithTarget(&other);
  advance(5);
  EXPECT_EQ(ran, (std::vector<QString>{"save"}));

  // A perform onto the main thread with waiting, from a worker.
  std::atomic<bool> done{false};
  std::atomic<bool> onMain{false};
  NSThread::detachNewThreadWithBlock([&] {
    NSThread::performOnMainThread([&] { onMain = NSThread::isMainThread(); }, true);
    done = true;
  });
  ASSERT_TRUE(runUntil([&] { return done.load(); }, 0));
  EXPECT_TRUE(onMain.load());
}

TEST_F(RunLoopTest, RepeatingTimerSkipsMissedFiresAndFireDateCanMove) {
  std::vector<double> fired;
  auto timer = NSTimer::scheduledTimerWithTimeInterval(
      2, true, [&](const NSTimerPtr &) { fired.push_back(NSClock::now() - kVirtualStart); });
  timer->setFireDate(NSDate::dateWithTimeIntervalSinceNow(5));
  advance(4);
  EXPECT_TRUE(fired.empty());
  advance(4);
  EXPECT_EQ(fired, (std::vector<double>{5, 7}));
  EXPECT_EQ(timer->fireDate().timeIntervalSinceReferenceDate(), kVirtualStart + 9);
  timer->invalidate();
  EXPECT_FALSE(timer->isValid());
}

TEST_F(RunLoopTest, TheMainThreadStillAnswersDuringStaticTeardown) {
  // Destroyed at exit after the main thread's own state: a wrong answer or a stale lookup aborts.
  static struct AtExit {
    ~AtExit() {
      if (!NSThread::currentThread()->isMain() || !NSRunLoop::currentRunLoop()) std::abort();
    }
  } atExit;
  EXPECT_TRUE(NSThread::currentThread()->isMain());
}
