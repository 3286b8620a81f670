#include "LumoraTest.h"

#include "Foundation/NSThread.h"
#include "Operations/NSOperation+PGBackgrounding.h"
#include "Operations/NSOperationQueue+QVOperationAdditions.h"
#include "Operations/QVOperation.h"
#include "Operations/QVOperationQueue.h"

#include <QStringList>

#include <mutex>

using namespace lumora::test;

namespace {

// Records the messages it hears, with whether they came on the main thread.
class RecordingDelegate : public QVOperationDelegate {
public:
  explicit RecordingDelegate(unsigned answers = kAllMessages, bool onMain = false)
      : m_answers(answers), m_onMain(onMain) {}
  bool respondsTo(Message message) const override {
    ++asked;
    return m_answers & message;
  }
  void operationStarted(QVOperation &) override { record(QStringLiteral("started")); }
  void operationHasProgress(QVOperation &) override { record(QStringLiteral("progress")); }
  void operationFinished(QVOperation &) override { record(QStringLiteral("finished")); }
  void operationCancelled(QVOperation &) override { record(QStringLiteral("cancelled")); }
  void hasError(QVOperation &, const NSErrorPtr &error) override {
    record(QStringLiteral("error %1").arg(error ? error->code() : 0));
  }
  NSThreadPtr operationResponseThread(QVOperation &) override { return m_onMain ? NSThread::mainThread() : nullptr; }

  QStringList heard() const {
    std::lock_guard lock(m_mutex);
    return m_heard;
  }
  bool allOnMain() const {
    std::lock_guard lock(m_mutex);
    return m_allOnMain;
  }
  mutable std::atomic<int> asked{0};

private:
  void record(const QString &message) {
    std::lock_guard lock(m_mutex);
    m_heard << message;
    m_allOnMain = m_allOnMain && NSThread::isMainThread();
  }
  unsigned m_answers;
  bool m_onMain;
  mutable std::mutex m_mutex;
  QStringList m_heard;
  bool m_allOnMain = true;
};

// Cancels itself in the middle of its work and reports an error.
class SelfCancellingOperation : public QVOperation {
public:
  void performOperation() override {
    sendError(NSError::errorWithDomain(QStringLiteral("test"), 7));
    cancel();
  }
};

} // namespace

class QVOperationTest : public LumoraTest {};

TEST_F(QVOperationTest, DelegateHearsTheLifeInOrder) {
  constexpr unsigned kOnMain = QVOperationDelegate::OperationResponseThread;
  const struct {
    unsigned answers;
    bool onMain;
    QStringList expected;
  } cases[] = {
      {QVOperationDelegate::kAllMessages & ~kOnMain, false, {"started", "error 7", "cancelled", "finished"}},
      {QVOperationDelegate::kAllMessages, true, {"started", "error 7", "cancelled", "finished"}},
      {QVOperationDelegate::OperationFinished | QVOperationDelegate::OperationCancelled,
       false,
       {"cancelled", "finished"}},
      {QVOperationDelegate::OperationStarted | kOnMain, true, {"started"}},
      // A response thread only counts when the delegate answers that it has one.
      {QVOperationDelegate::OperationStarted, false, {"started"}},
  };
  for (const auto &c : cases) {
    auto queue = std::make_shared<NSOperationQueue>();
    auto delegate = std::make_shared<RecordingDelegate>(c.answers, true);
    auto operation = std::make_shared<SelfCancellingOperation>();
    operation->setDelegate(delegate);
    queue->addOperation(operation);
    // The error waits for the main thread; the rest is performed there without waiting.
    ASSERT_TRUE(
        runUntil([&] { return operation->isFinished() && delegate->heard().size() == c.expected.size(); }, 0.0));
    EXPECT_EQ(delegate->heard(), c.expected);
    EXPECT_EQ(delegate->allOnMain(), c.onMain) << c.expected.join(' ').toStdString();
  }
}

TEST_F(QVOperationTest, SameDelegateIsAskedOnceAndCanBeDetached) {
  auto delegate = std::make_shared<RecordingDelegate>();
  auto operation = std::make_shared<QVOperation>();
  operation->setDelegate(delegate);
  const int asked = delegate->asked;
  EXPECT_EQ(asked, 6);
  operation->setDelegate(delegate);
  EXPECT_EQ(delegate->asked, asked);

  auto queue = std::make_shared<NSOperationQueue>();
  queue->setSuspended(true);
  auto other = std::make_shared<RecordingDelegate>();
  auto kept = std::make_shared<QVOperation>();
  kept->setDelegate(other);
  queue->addOperation(operation);
  queue->addOperation(kept);
  queue->addOperation(std::make_shared<NSBlockOperation>());
  QV::removeDelegate(*queue, delegate.get());
  EXPECT_EQ(operation->delegate(), nullptr);
  EXPECT_EQ(kept->delegate(), other);
  queue->setSuspended(false);
  queue->waitUntilAllOperationsAreFinished();
  EXPECT_TRUE(delegate->heard().isEmpty());
  EXPECT_EQ(other->heard(), QStringList({"started", "finished"}));

  // A delegate that is gone is not called.
  auto orphan = std::make_shared<QVOperation>();
  orphan->setDelegate(std::make_shared<RecordingDelegate>());
  orphan->start();
  EXPECT_TRUE(orphan->isFinished());
}

TEST_F(QVOperationTest, ProgressIsThrottledOnTheClock) {
  const struct {
    double interval;
    std::vector<double> reportsAt; // seconds after the start
    int delivered;
  } cases[] = {
      {1.0, {0.0, 0.5}, 0},
      {1.0, {1.0, 1.5}, 1},
      {1.0, {1.0, 1.5, 2.0, 2.2}, 2},
      {0.0, {0.0, 0.0, 0.5}, 3},
  };
  for (const auto &c : cases) {
    auto delegate = std::make_shared<RecordingDelegate>(QVOperationDelegate::OperationHasProgress);
    auto operation = std::make_shared<QVOperation>();
    operation->setProgressUpdateInterval(c.interval);
    operation->setDelegate(delegate);
    operation->sendStartedMessage();
    double at = 0;
    for (double t : c.reportsAt) {
      advance(t - at);
      at = t;
      operation->sendHasProgressMessage();
    }
    EXPECT_EQ(delegate->heard().size(), c.delivered) << c.interval << " " << c.reportsAt.size();
  }
}

TEST_F(QVOperationTest, DelayedAddIsCountedAndCancellable) {
  auto queue = QVOperationQueue::make();
  std::vector<NSUInteger> counts;
  std::mutex countsMutex;
  queue->addOperationCountObserver([&](NSUInteger count) {
    std::lock_guard lock(countsMutex);
    counts.push_back(count);
  });
  std::atomic<int> ran{0};
  auto first = NSBlockOperation::blockOperationWithBlock([&] { ++ran; });
  queue->addOperationAfterDelay(first, 2.0);
  ASSERT_TRUE(runUntil([&] { return queue->operationCount() == 1; }, 0.0));
  EXPECT_EQ(queue->operations(), std::vector<NSOperationPtr>{first});
  advance(1.9);
  EXPECT_EQ(ran, 0);
  advance(0.1);
  ASSERT_TRUE(runUntil([&] { return first->isFinished(); }, 0.0));
  EXPECT_EQ(ran, 1);
  // The count falls to 0 once the queue has let the finished operation go.
  ASSERT_TRUE(runUntil(
      [&] {
        std::lock_guard lock(countsMutex);
        return !counts.empty() && counts.back() == 0;
      },
      0.0));
  {
    // Never 0 while the operation moved from the schedule to the queue.
    std::lock_guard lock(countsMutex);
    EXPECT_EQ(counts.front(), 1u);
    EXPECT_EQ(std::count(counts.begin(), counts.end(), 0u), 1) << "only once it has finished";
  }
  EXPECT_EQ(queue->operationCount(), 0u);

  // Cancelled before its time: never queued, listed until cancelAllOperations.
  auto second = NSBlockOperation::blockOperationWithBlock([&] { ++ran; });
  queue->addOperationAfterDelay(second, 1.0);
  ASSERT_TRUE(runUntil([&] { return queue->operationCount() == 1; }, 0.0));
  second->cancel();
  advance(5.0);
  waitForOtherThreads();
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(queue->operationCount(), 1u);
  queue->cancelAllOperations();
  EXPECT_EQ(queue->operationCount(), 0u);

  // A queue that ends first cancels what it had scheduled.
  auto third = NSBlockOperation::blockOperationWithBlock([&] { ++ran; });
  queue->addOperationAfterDelay(third, 1.0);
  ASSERT_TRUE(runUntil([&] { return queue->operationCount() == 1; }, 0.0));
  queue.reset();
  EXPECT_TRUE(third->isCancelled());
  advance(2.0);
  EXPECT_EQ(ran, 1);
}

TEST_F(QVOperationTest, BackgroundTasksEndWithTheOperation) {
  platform::setApplicationExists(true);
  const auto before = platform::activeBackgroundTaskCount();
  auto operation = std::make_shared<QVOperation>();
  operation->setBackgroundExpirationHandler(nullptr);
  EXPECT_EQ(platform::activeBackgroundTaskCount(), before + 1);
  operation->start();
  EXPECT_EQ(platform::activeBackgroundTaskCount(), before);

  // Time running out in the background cancels the operation (and ends the registry's task).
  auto plain = std::make_shared<NSBlockOperation>();
  PG::startBackgroundTask(plain);
  auto timed = std::make_shared<QVOperation>();
  timed->setBackgroundExpirationHandler(nullptr);
  EXPECT_EQ(platform::activeBackgroundTaskCount(), before + 2);
  platform::applicationWillResignActive();
  platform::applicationDidEnterBackground();
  advance(UIApplication::kBackgroundTaskTime + 1);
  EXPECT_TRUE(plain->isCancelled());
  EXPECT_TRUE(timed->isCancelled());
  EXPECT_EQ(platform::activeBackgroundTaskCount(), before + 1);
  // Cancelled before it ran, it never sends its finished message: its end gives the task back.
  timed->start();
  EXPECT_EQ(platform::activeBackgroundTaskCount(), before + 1);
  timed.reset();
  EXPECT_EQ(platform::activeBackgroundTaskCount(), before);
  PG::endBackgroundTask(plain); // nothing left to end
  platform::applicationWillEnterForeground();
  platform::applicationDidBecomeActive();
}

TEST_F(QVOperationTest, TimedOperationLogsItsDurationWhenAsked) {
  for (bool report : {false, true}) {
    auto operation = std::make_shared<QVTimedOperation>();
    auto delegate = std::make_shared<RecordingDelegate>();
    operation->setDelegate(delegate);
    operation->setShouldReportDuration(report);
    testing::internal::CaptureStderr();
    operation->start();
    const QString log = QString::fromStdString(testing::internal::GetCapturedStderr());
    EXPECT_EQ(delegate->heard(), QStringList({"started", "finished"}));
    EXPECT_EQ(log.contains(operation->description() + QStringLiteral(": elapsed time: ")), report) << log.toStdString();
  }
  // A description of the caller's choosing.
  auto named = std::make_shared<QVTimedOperation>();
  named->setShouldReportDuration(true);
  testing::internal::CaptureStderr();
  named->sendStartedMessageWithTimerDescription(QStringLiteral("render shelf"));
  advance(0.25);
  named->sendFinishedMessage();
  const QString log = QString::fromStdString(testing::internal::GetCapturedStderr());
  EXPECT_TRUE(log.contains(QStringLiteral(" render shelf: elapsed time: 0.25000"))) << log.toStdString();
}
