#include "LumoraTest.h"
#include "ThreadSafeLog.h"

#include "Foundation/NSOperation.h"
#include "Foundation/NSThread.h"

#include <atomic>
#include <mutex>

using namespace lumora::test;

namespace {

std::shared_ptr<NSBlockOperation> recording(ThreadSafeLog &r, const QString &name, NSInteger priority = 0) {
  auto op = NSBlockOperation::blockOperationWithBlock([&r, name] { r.add(name); });
  op->setName(name);
  op->setQueuePriority(priority);
  return op;
}

// A concurrent operation that finishes when told to.
class ManualOperation : public NSOperation {
public:
  bool isConcurrent() const override { return true; }
  void start() override {
    if (isCancelled()) {
      setFinished(true);
      return;
    }
    setExecuting(true);
  }
  void finish() { setFinished(true); }
};

} // namespace

class OperationQueueTest : public LumoraTest {};

TEST_F(OperationQueueTest, ReadyOperationsRunByPriorityThenOrderWithoutPreemption) {
  auto queue = std::make_shared<NSOperationQueue>();
  queue->setMaxConcurrentOperationCount(1);
  queue->setSuspended(true);
  ThreadSafeLog r;
  auto blocked = recording(r, "waits-for-low", 8);
  auto low = recording(r, "low", -4);
  blocked->addDependency(low);
  // A priority between the constants goes to the nearest one.
  for (auto op : {recording(r, "normal-1", 0), low, recording(r, "very-high", 8), recording(r, "high", 3),
                  recording(r, "normal-2", 1), recording(r, "very-low", -9)})
    queue->addOperation(op);
  queue->addOperation(blocked);
  EXPECT_EQ(queue->operationCount(), 7u);
  queue->setSuspended(false);
  queue->waitUntilAllOperationsAreFinished();
  const std::vector<QString> expected = {"very-high", "high",          "normal-1", "normal-2",
                                         "low",       "waits-for-low", "very-low"};
  EXPECT_EQ(r.snapshot(), expected);
  EXPECT_EQ(queue->operationCount(), 0u);
}

TEST_F(OperationQueueTest, CancelledBeforeStartStillCompletesOnceItLeavesTheQueue) {
  auto queue = std::make_shared<NSOperationQueue>();
  queue->setSuspended(true);
  ThreadSafeLog r;
  auto op = recording(r, "body");
  std::atomic<int> countSeenByCompletion{-1};
  op->setCompletionBlock([&] {
    countSeenByCompletion = int(queue->operationCount());
    r.add("completion");
  });
  std::vector<QString> keys;
  std::mutex keysMutex;
  op->addObserver([&](NSOperation &, const QString &key) {
    std::lock_guard lock(keysMutex);
    keys.push_back(key);
  });
  std::vector<NSUInteger> counts;
  queue->addOperationCountObserver([&](NSUInteger n) {
    std::lock_guard lock(keysMutex);
    counts.push_back(n);
  });
  queue->addOperation(op);
  queue->cancelAllOperations();
  EXPECT_TRUE(op->isCancelled());
  EXPECT_EQ(queue->operations().size(), 1u); // still listed while the queue holds it
  queue->setSuspended(false);
  op->waitUntilFinished();
  ASSERT_TRUE(runUntil([&] { return r.snapshot().size() == 1; }, 0));
  EXPECT_EQ(r.snapshot(), (std::vector<QString>{"completion"}));
  EXPECT_EQ(countSeenByCompletion.load(), 0);
  EXPECT_FALSE(op->completionBlock()); // cleared after running
  std::lock_guard lock(keysMutex);
  EXPECT_EQ(keys, (std::vector<QString>{"isCancelled", "isReady", "isFinished"}));
  EXPECT_EQ(counts, (std::vector<NSUInteger>{1, 0}));
}

TEST_F(OperationQueueTest, ConcurrentOperationsHoldTheirSlotUntilTheyFinish) {
  auto queue = std::make_shared<NSOperationQueue>();
  queue->setName(QStringLiteral("com.zelvar.test.ops"));
  queue->setMaxConcurrentOperationCount(2);
  std::vector<std::shared_ptr<ManualOperation>> ops;
  for (int i = 0; i < 3; ++i) {
    ops.push_back(std::make_shared<ManualOperation>());
    queue->addOperation(ops.back());
  }
  ASSERT_TRUE(runUntil([&] { return ops[0]->isExecuting() && ops[1]->isExecuting(); }, 0));
  waitForOtherThreads();
  EXPECT_FALSE(ops[2]->isExecuting());
  ops[0]->finish();
  ASSERT_TRUE(runUntil([&] { return ops[2]->isExecuting(); }, 0));
  EXPECT_TRUE(ops[0]->isFinished());
  EXPECT_EQ(queue->operationCount(), 2u);
  ops[1]->finish();
  ops[2]->finish();
  queue->waitUntilAllOperationsAreFinished();
  EXPECT_EQ(queue->name(), QStringLiteral("com.zelvar.test.ops"));
}

TEST_F(OperationQueueTest, MainQueueRunsOnTheMainThreadAndKnowsItselfCurrent) {
  std::atomic<bool> onMain{false}, isCurrent{false};
  std::atomic<bool> workerCurrent{false};
  auto mainQueue = NSOperationQueue::mainQueue();
  mainQueue->addOperationWithBlock([&] {
    onMain = NSThread::isMainThread();
    isCurrent = NSOperationQueue::currentQueue() == NSOperationQueue::mainQueue();
  });
  auto queue = std::make_shared<NSOperationQueue>();
  queue->addOperationWithBlock([&] { workerCurrent = NSOperationQueue::currentQueue() == queue; });
  ASSERT_TRUE(runUntil([&] { return mainQueue->operationCount() == 0 && queue->operationCount() == 0; }, 0));
  EXPECT_TRUE(onMain.load());
  EXPECT_TRUE(isCurrent.load());
  EXPECT_TRUE(workerCurrent.load());
  EXPECT_EQ(NSOperationQueue::currentQueue(), nullptr);
}

// Operations that wait for others queued after them (as synchronous requests do) never hold every
// worker.
TEST_F(OperationQueueTest, WaitingOperationsNeverStarveWhatTheyWaitFor) {
  constexpr int kOperations = 200;
  auto waiting = std::make_shared<NSOperationQueue>();
  waiting->setMaxConcurrentOperationCount(kOperations);
  auto behind = std::make_shared<NSOperationQueue>();
  behind->setMaxConcurrentOperationCount(1);
  std::vector<NSOperationPtr> awaited;
  std::atomic<int> finished{0};
  for (int i = 0; i < kOperations; ++i) {
    awaited.push_back(NSBlockOperation::blockOperationWithBlock([] {}));
    waiting->addOperationWithBlock([&, op = awaited.back()] {
      op->waitUntilFinished();
      ++finished;
    });
  }
  for (const auto &op : awaited)
    behind->addOperation(op);
  ASSERT_TRUE(runUntil([&] { return finished.load() == kOperations; }, 0, 6000));
  waiting->waitUntilAllOperationsAreFinished();
}
