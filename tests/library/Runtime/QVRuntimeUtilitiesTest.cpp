#include "LumoraTest.h"

#include "Foundation/NSException.h"
#include "Runtime/NSTimer+QVAdditions.h"
#include "Runtime/QVAutoreleasePool.h"
#include "Runtime/QVLockFile.h"
#include "Runtime/QVPulseEvent.h"
#include "Runtime/QVScriptDictionary.h"
#include "Runtime/QVStack.h"
#include "Runtime/QVStopWatch.h"
#include "Runtime/QVSymbolUtilities.h"

#include <atomic>
#include <thread>

using namespace lumora::test;

class QVRuntimeUtilitiesTest : public LumoraTest {};

TEST_F(QVRuntimeUtilitiesTest, PoolDrainsEveryMaxCountAndAtItsEnd) {
  int calls = 0;
  int context = 7;
  {
    QVAutoreleasePool pool;
    pool.setTarget([&](void *c) { calls += *static_cast<int *>(c) == 7; }, &context);
    for (int i = 0; i < 49; ++i)
      pool.increaseCount();
    EXPECT_EQ(calls, 0);
    pool.increaseCount();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(pool.count(), 0);
    for (int i = 0; i < 10; ++i)
      pool.increaseCount();
  }
  EXPECT_EQ(calls, 2);

  calls = 0;
  QVAutoreleasePool every;
  every.setMaxCount(1);
  every.setTarget([&](void *) { ++calls; }, nullptr);
  every.increaseCount();
  every.increaseCount();
  EXPECT_EQ(calls, 2);
}

TEST_F(QVRuntimeUtilitiesTest, LockFileConflictsAndRelocking) {
  const QString path = dataDir() + "/lock";
  QVLockFile first(path), second(path);
  ASSERT_TRUE(first.lock(true));
  EXPECT_TRUE(first.lock(false)); // already held: YES without a second lock
  EXPECT_FALSE(second.tryLock(true));
  EXPECT_FALSE(second.tryLock(false));
  EXPECT_FALSE(second.isLocked());
  first.unlock();
  EXPECT_TRUE(second.tryLock(false));
  QVLockFile shared(path);
  EXPECT_TRUE(shared.tryLock(false)); // shared locks coexist
  EXPECT_FALSE(QVLockFile(QString()).tryLock(true));
  EXPECT_FALSE(QVLockFile(dataDir() + "/missing/dir/lock").tryLock(true));
}

TEST_F(QVRuntimeUtilitiesTest, PulseBeforeWaitPassesOnce) {
  QVPulseEvent event;
  event.pulse();
  event.wait(); // passes at once
  std::atomic<bool> passed{false};
  std::thread waiter([&] {
    event.wait();
    passed = true;
  });
  EXPECT_FALSE(passed.load());
  event.pulse();
  waiter.join();
  EXPECT_TRUE(passed.load());
}

TEST_F(QVRuntimeUtilitiesTest, StackOrder) {
  QVStack stack;
  EXPECT_FALSE(stack.pop().isValid());
  stack.pushObjects({1, 2, 3});
  EXPECT_EQ(stack.peek(), 3);
  EXPECT_EQ(stack.peekDown(2), 1);
  EXPECT_FALSE(stack.peekDown(3).isValid());
  EXPECT_EQ(stack.pop(), 3);
  EXPECT_EQ(stack.depth(), 2u);
  stack.removeAll();
  EXPECT_TRUE(stack.isEmpty());
}

TEST_F(QVRuntimeUtilitiesTest, ScriptDictionaryIsReadOnly) {
  QVScriptDictionary dict(QVariantMap{{"title", "Physics"}});
  EXPECT_EQ(dict.valueForKey("title"), "Physics");
  EXPECT_FALSE(dict.valueForKey("missing").isValid());
  try {
    dict.setValueForKey("x", "title");
    FAIL() << "no exception";
  } catch (const NSException &e) {
    EXPECT_EQ(e.reason(), "title is readonly");
  }
  EXPECT_EQ(dict.valueForKey("title"), "Physics");
  EXPECT_EQ(dict.attributeKeys(), QStringList{"title"});
}

TEST_F(QVRuntimeUtilitiesTest, MissingSymbolsAnswerNothing) {
  EXPECT_EQ(QVSymbolUtilities::symbolFromFrameworkPath("libc.so.6", "no_such_symbol_here"), nullptr);
  EXPECT_TRUE(QVSymbolUtilities::stringFromFrameworkPath("libc.so.6", "no_such_symbol_here").isNull());
  EXPECT_EQ(QVSymbolUtilities::symbolFromFrameworkPath("/no/such/library.so", "malloc"), nullptr);
  EXPECT_NE(QVSymbolUtilities::symbolFromFrameworkPath("libc.so.6", "malloc"), nullptr);
}

TEST_F(QVRuntimeUtilitiesTest, StopWatchDescribesItsElapsedTime) {
  auto watch = QVStopWatch::stopwatchWithDescription("Parse");
  advance(1.5);
  const QString text = watch->description();
  EXPECT_TRUE(text.startsWith("<0x")) << text.toStdString();
  EXPECT_TRUE(text.endsWith("> Parse: elapsed time: 1.50000")) << text.toStdString();
  EXPECT_DOUBLE_EQ(watch->time(), 1.5);
  watch->reset();
  EXPECT_DOUBLE_EQ(watch->time(), 0);
}

TEST_F(QVRuntimeUtilitiesTest, BlockTimersRunOnTheRunLoop) {
  int fired = 0;
  auto timer = QV::scheduledTimerWithTimeInterval(2, true, [&] { ++fired; });
  advance(1);
  EXPECT_EQ(fired, 0);
  advance(1);
  EXPECT_EQ(fired, 1);
  advance(4);
  EXPECT_EQ(fired, 3);
  timer->invalidate();
  advance(4);
  EXPECT_EQ(fired, 3);
}
