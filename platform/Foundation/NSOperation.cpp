#include "NSOperation.h"

#include "NSThread.h"
#include "dispatch.h"

#include <QDebug>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>

namespace {

// One lock for the state of every operation and queue: the graph of dependencies crosses queues,
// and no user code runs while it is held.
std::mutex &stateMutex() {
  static std::mutex m;
  return m;
}
std::condition_variable &stateChanged() {
  static std::condition_variable cv;
  return cv;
}

// The queue an operation was added to, read under the state lock: a queue adds it on one thread
// while another may cancel it.
std::shared_ptr<NSOperationQueue> NSOperation_queueOf(const std::weak_ptr<NSOperationQueue> &queue) {
  std::lock_guard lock(stateMutex());
  return queue.lock();
}

std::atomic<std::uint64_t> g_nextToken{1};

// A queue without a limit still runs only this many at once: each may block on the network.
constexpr int kDefaultConcurrency = 16;

thread_local NSOperationQueue *t_currentQueue = nullptr;

struct CurrentQueueScope {
  NSOperationQueue *saved;
  explicit CurrentQueueScope(NSOperationQueue *q) : saved(t_currentQueue) { t_currentQueue = q; }
  ~CurrentQueueScope() { t_currentQueue = saved; }
};

NSOperationQueuePriority nearestPriority(NSInteger p) {
  if (p <= -6) return NSOperationQueuePriorityVeryLow;
  if (p <= -2) return NSOperationQueuePriorityLow;
  if (p < 2) return NSOperationQueuePriorityNormal;
  if (p < 6) return NSOperationQueuePriorityHigh;
  return NSOperationQueuePriorityVeryHigh;
}

template <typename Map, typename... Args> void callObservers(const Map &observers, Args &&...args) {
  std::vector<typename Map::mapped_type> snapshot;
  {
    std::lock_guard lock(stateMutex());
    for (const auto &[token, o] : observers)
      snapshot.push_back(o);
  }
  for (const auto &o : snapshot)
    (*o)(args...);
}

} // namespace

NSOperation::NSOperation() = default;

NSOperation::~NSOperation() = default;

void NSOperation::start() {
  {
    std::lock_guard lock(stateMutex());
    if (m_finished || m_executing) {
      qWarning("NSOperation %s started twice", qPrintable(m_name));
      return;
    }
  }
  if (!isCancelled()) {
    setExecuting(true);
    platform::runCatching([this] { main(); }, "an operation");
  }
  setFinished(true);
}

bool NSOperation::isCancelled() const {
  std::lock_guard lock(stateMutex());
  return m_cancelled;
}

bool NSOperation::isExecuting() const {
  std::lock_guard lock(stateMutex());
  return m_executing;
}

bool NSOperation::isFinished() const {
  std::lock_guard lock(stateMutex());
  return m_finished;
}

bool NSOperation::isReady() const {
  std::vector<NSOperationPtr> deps;
  bool cancelled;
  {
    std::lock_guard lock(stateMutex());
    deps = m_dependencies;
    cancelled = m_cancelled;
  }
  return cancelled || std::all_of(deps.begin(), deps.end(), [](const NSOperationPtr &d) { return d->isFinished(); });
}

void NSOperation::cancel() {
  {
    std::lock_guard lock(stateMutex());
    if (m_cancelled || m_finished) return;
    m_cancelled = true;
  }
  notify(QStringLiteral("isCancelled"));
  notify(QStringLiteral("isReady"));
  if (auto queue = NSOperation_queueOf(m_queue)) queue->schedule();
}

void NSOperation::addDependency(const NSOperationPtr &operation) {
  if (!operation || operation.get() == this) return;
  {
    std::lock_guard lock(stateMutex());
    if (std::find(m_dependencies.begin(), m_dependencies.end(), operation) != m_dependencies.end()) return;
    m_dependencies.push_back(operation);
    operation->m_dependents.push_back(weak_from_this());
  }
  notify(QStringLiteral("isReady"));
}

void NSOperation::removeDependency(const NSOperationPtr &operation) {
  {
    std::lock_guard lock(stateMutex());
    auto it = std::find(m_dependencies.begin(), m_dependencies.end(), operation);
    if (it == m_dependencies.end()) return;
    m_dependencies.erase(it);
    auto &back = operation->m_dependents;
    back.erase(std::remove_if(back.begin(), back.end(), [this](const auto &w) { return w.lock().get() == this; }),
               back.end());
  }
  notify(QStringLiteral("isReady"));
  if (auto queue = NSOperation_queueOf(m_queue)) queue->schedule();
}

std::vector<NSOperationPtr> NSOperation::dependencies() const {
  std::lock_guard lock(stateMutex());
  return m_dependencies;
}

NSOperationQueuePriority NSOperation::queuePriority() const {
  std::lock_guard lock(stateMutex());
  return m_priority;
}

void NSOperation::setQueuePriority(NSInteger priority) {
  std::lock_guard lock(stateMutex());
  m_priority = nearestPriority(priority);
}

QString NSOperation::name() const {
  std::lock_guard lock(stateMutex());
  return m_name;
}

void NSOperation::setName(const QString &name) {
  std::lock_guard lock(stateMutex());
  m_name = name;
}

std::function<void()> NSOperation::completionBlock() const {
  std::lock_guard lock(stateMutex());
  return m_completion;
}

void NSOperation::setCompletionBlock(std::function<void()> block) {
  std::lock_guard lock(stateMutex());
  m_completion = std::move(block);
}

void NSOperation::waitUntilFinished() {
  platform::PoolWait poolWait;
  std::unique_lock lock(stateMutex());
  stateChanged().wait(lock, [this] { return m_finished; });
}

NSOperation::Token NSOperation::addObserver(Observer observer) {
  const Token token = g_nextToken++;
  std::lock_guard lock(stateMutex());
  m_observers.emplace(token, std::make_shared<Observer>(std::move(observer)));
  return token;
}

void NSOperation::removeObserver(Token token) {
  std::lock_guard lock(stateMutex());
  m_observers.erase(token);
}

void NSOperation::notify(const QString &key) { callObservers(m_observers, *this, key); }

void NSOperation::setExecuting(bool executing) {
  {
    std::lock_guard lock(stateMutex());
    if (m_executing == executing) return;
    m_executing = executing;
  }
  notify(QStringLiteral("isExecuting"));
}

void NSOperation::setFinished(bool finished) {
  if (!finished) return; // an operation does not come back
  bool wasExecuting;
  {
    std::lock_guard lock(stateMutex());
    if (m_finished) return;
    m_finished = true;
    wasExecuting = m_executing;
    m_executing = false;
  }
  stateChanged().notify_all();
  if (wasExecuting) notify(QStringLiteral("isExecuting"));
  notify(QStringLiteral("isFinished"));
  didFinish();
}

void NSOperation::didFinish() {
  auto self = shared_from_this();
  if (auto queue = NSOperation_queueOf(m_queue)) queue->operationFinished(self);
  std::vector<NSOperationPtr> dependents;
  std::function<void()> completion;
  {
    std::lock_guard lock(stateMutex());
    for (auto &w : m_dependents)
      if (auto d = w.lock()) dependents.push_back(d);
    completion = std::move(m_completion);
    m_completion = nullptr;
  }
  for (auto &d : dependents) {
    d->notify(QStringLiteral("isReady"));
    if (auto queue = NSOperation_queueOf(d->m_queue)) queue->schedule();
  }
  if (completion) platform::runCatching(completion, "an operation's completion block");
}

// NSBlockOperation

std::shared_ptr<NSBlockOperation> NSBlockOperation::blockOperationWithBlock(std::function<void()> block) {
  auto op = std::make_shared<NSBlockOperation>();
  op->addExecutionBlock(std::move(block));
  return op;
}

void NSBlockOperation::addExecutionBlock(std::function<void()> block) {
  if (!block) return;
  if (isExecuting() || isFinished()) {
    qWarning("NSBlockOperation: a block cannot be added once the operation has started");
    return;
  }
  std::lock_guard lock(stateMutex());
  m_blocks.push_back(std::move(block));
}

std::vector<std::function<void()>> NSBlockOperation::executionBlocks() const {
  std::lock_guard lock(stateMutex());
  return m_blocks;
}

void NSBlockOperation::main() {
  for (const auto &block : executionBlocks())
    block();
}

// NSOperationQueue

NSOperationQueue::NSOperationQueue() = default;

NSOperationQueue::NSOperationQueue(MainTag) : m_isMain(true), m_maxConcurrent(1) {
  m_name = QStringLiteral("NSOperationQueue Main Queue");
}

NSOperationQueue::~NSOperationQueue() = default;

NSOperationQueuePtr NSOperationQueue::mainQueue() {
  static NSOperationQueuePtr main(new NSOperationQueue(MainTag{}));
  return main;
}

NSOperationQueuePtr NSOperationQueue::currentQueue() {
  if (t_currentQueue) return t_currentQueue->shared_from_this();
  return nullptr;
}

void NSOperationQueue::addOperation(const NSOperationPtr &operation) {
  if (!operation) return;
  {
    std::lock_guard lock(stateMutex());
    if (operation->m_enqueued || operation->m_finished || operation->m_executing) {
      qWarning("NSOperationQueue %s: operation %s is already queued, running or finished", qPrintable(m_name),
               qPrintable(operation->m_name));
      return;
    }
    operation->m_enqueued = true;
    operation->m_queue = weak_from_this();
    m_operations.push_back(operation);
  }
  operationCountChanged();
  schedule();
}

void NSOperationQueue::addOperations(const std::vector<NSOperationPtr> &operations, bool waitUntilFinished) {
  for (const auto &op : operations)
    addOperation(op);
  if (waitUntilFinished)
    for (const auto &op : operations)
      if (op) op->waitUntilFinished();
}

void NSOperationQueue::addOperationWithBlock(std::function<void()> block) {
  addOperation(NSBlockOperation::blockOperationWithBlock(std::move(block)));
}

std::vector<NSOperationPtr> NSOperationQueue::operations() const {
  std::lock_guard lock(stateMutex());
  return m_operations;
}

NSUInteger NSOperationQueue::operationCount() const {
  std::lock_guard lock(stateMutex());
  return m_operations.size();
}

void NSOperationQueue::cancelAllOperations() {
  for (const auto &op : operations())
    op->cancel();
}

void NSOperationQueue::waitUntilAllOperationsAreFinished() {
  platform::PoolWait poolWait;
  std::unique_lock lock(stateMutex());
  stateChanged().wait(lock, [this] { return m_operations.empty(); });
}

NSInteger NSOperationQueue::maxConcurrentOperationCount() const {
  std::lock_guard lock(stateMutex());
  return m_maxConcurrent;
}

void NSOperationQueue::setMaxConcurrentOperationCount(NSInteger count) {
  {
    std::lock_guard lock(stateMutex());
    if (m_isMain) return;
    m_maxConcurrent = count < 0 ? NSOperationQueueDefaultMaxConcurrentOperationCount : count;
  }
  schedule();
}

bool NSOperationQueue::isSuspended() const {
  std::lock_guard lock(stateMutex());
  return m_suspended;
}

void NSOperationQueue::setSuspended(bool suspended) {
  {
    std::lock_guard lock(stateMutex());
    m_suspended = suspended;
  }
  if (!suspended) schedule();
}

QString NSOperationQueue::name() const {
  std::lock_guard lock(stateMutex());
  return m_name;
}

void NSOperationQueue::setName(const QString &name) {
  std::lock_guard lock(stateMutex());
  m_name = name;
}

NSOperationQueue::Token NSOperationQueue::addOperationCountObserver(CountObserver observer) {
  const Token token = g_nextToken++;
  std::lock_guard lock(stateMutex());
  m_countObservers.emplace(token, std::make_shared<CountObserver>(std::move(observer)));
  return token;
}

void NSOperationQueue::removeOperationCountObserver(Token token) {
  std::lock_guard lock(stateMutex());
  m_countObservers.erase(token);
}

void NSOperationQueue::operationCountChanged() { callObservers(m_countObservers, operationCount()); }

void NSOperationQueue::schedule() {
  std::vector<NSOperationPtr> toStart;
  {
    std::lock_guard lock(stateMutex());
    if (m_suspended) return;
    const int limit = m_maxConcurrent < 0 ? kDefaultConcurrency : int(m_maxConcurrent);
    while (m_running < limit) {
      NSOperation *best = nullptr;
      NSOperationPtr bestPtr;
      for (const auto &op : m_operations) {
        if (op->m_started) continue;
        const bool depsDone = op->m_cancelled || std::all_of(op->m_dependencies.begin(), op->m_dependencies.end(),
                                                             [](const NSOperationPtr &d) { return d->m_finished; });
        if (!depsDone) continue;
        if (!best || op->m_priority > best->m_priority) {
          best = op.get();
          bestPtr = op;
        }
      }
      if (!best) break;
      best->m_started = true;
      ++m_running;
      toStart.push_back(bestPtr);
    }
  }
  for (const auto &op : toStart)
    launch(op);
}

void NSOperationQueue::launch(const NSOperationPtr &operation) {
  auto run = [self = shared_from_this(), operation] {
    CurrentQueueScope scope(self.get());
    operation->start();
  };
  if (m_isMain)
    dispatch_async(dispatch_get_main_queue(), std::move(run));
  else
    dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), std::move(run));
}

void NSOperationQueue::operationFinished(const NSOperationPtr &operation) {
  {
    std::lock_guard lock(stateMutex());
    auto it = std::find(m_operations.begin(), m_operations.end(), operation);
    if (it == m_operations.end()) return;
    m_operations.erase(it);
    if (operation->m_started) --m_running;
  }
  stateChanged().notify_all();
  operationCountChanged();
  schedule();
}
