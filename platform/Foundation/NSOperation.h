#pragma once
// Operations and operation queues. A queue starts, among its ready operations, the one with the
// highest priority (first added among equals) whenever it has a free slot; a running operation is
// never pre-empted. State changes that the platform reports through key-value observing are
// reported to observers registered with addObserver / addOperationCountObserver.

#include "NSObjCRuntime.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class NSOperation;
class NSOperationQueue;
using NSOperationPtr = std::shared_ptr<NSOperation>;
using NSOperationQueuePtr = std::shared_ptr<NSOperationQueue>;

enum NSOperationQueuePriority : NSInteger {
  NSOperationQueuePriorityVeryLow = -8,
  NSOperationQueuePriorityLow = -4,
  NSOperationQueuePriorityNormal = 0,
  NSOperationQueuePriorityHigh = 4,
  NSOperationQueuePriorityVeryHigh = 8,
};

inline constexpr NSInteger NSOperationQueueDefaultMaxConcurrentOperationCount = -1;

class NSOperation : public std::enable_shared_from_this<NSOperation> {
public:
  using Token = std::uint64_t;
  // Called after a change of "isExecuting", "isFinished", "isCancelled" or "isReady", on the
  // thread that made it.
  using Observer = std::function<void(NSOperation &operation, const QString &key)>;

  NSOperation();
  virtual ~NSOperation();
  NSOperation(const NSOperation &) = delete;
  NSOperation &operator=(const NSOperation &) = delete;

  // Runs the operation: a cancelled one just finishes; otherwise executing, main(), finished.
  // Concurrent operations override it and report their state with setExecuting / setFinished.
  virtual void start();
  virtual void main() {}
  virtual bool isConcurrent() const { return false; }
  bool isAsynchronous() const { return isConcurrent(); }

  bool isCancelled() const;
  bool isExecuting() const;
  bool isFinished() const;
  // All dependencies finished, or cancelled.
  bool isReady() const;
  virtual void cancel();

  void addDependency(const NSOperationPtr &operation);
  void removeDependency(const NSOperationPtr &operation);
  std::vector<NSOperationPtr> dependencies() const;

  // Set to the nearest of the five priorities.
  NSOperationQueuePriority queuePriority() const;
  void setQueuePriority(NSInteger priority);
  double threadPriority() const { return m_threadPriority; }
  void setThreadPriority(double priority) { m_threadPriority = priority; }
  QString name() const;
  void setName(const QString &name);

  // Runs once the operation has finished (also when it was cancelled before it started, once its
  // queue let it go), then is cleared.
  std::function<void()> completionBlock() const;
  void setCompletionBlock(std::function<void()> block);

  void waitUntilFinished();

  Token addObserver(Observer observer);
  void removeObserver(Token token);

protected:
  void setExecuting(bool executing);
  void setFinished(bool finished);

private:
  friend class NSOperationQueue;
  void notify(const QString &key);
  void didFinish();

  bool m_cancelled = false, m_executing = false, m_finished = false;
  bool m_enqueued = false, m_started = false; // queue bookkeeping
  NSOperationQueuePriority m_priority = NSOperationQueuePriorityNormal;
  double m_threadPriority = 0.5;
  QString m_name;
  std::function<void()> m_completion;
  std::vector<NSOperationPtr> m_dependencies;
  std::vector<std::weak_ptr<NSOperation>> m_dependents;
  std::weak_ptr<NSOperationQueue> m_queue;
  std::map<Token, std::shared_ptr<Observer>> m_observers;
};

// Runs its blocks, possibly at the same time, and finishes when all have run.
class NSBlockOperation : public NSOperation {
public:
  NSBlockOperation() = default;
  static std::shared_ptr<NSBlockOperation> blockOperationWithBlock(std::function<void()> block);
  void addExecutionBlock(std::function<void()> block);
  std::vector<std::function<void()>> executionBlocks() const;
  void main() override;

private:
  std::vector<std::function<void()>> m_blocks;
};

class NSOperationQueue : public std::enable_shared_from_this<NSOperationQueue> {
public:
  using Token = std::uint64_t;
  using CountObserver = std::function<void(NSUInteger operationCount)>;

  NSOperationQueue();
  virtual ~NSOperationQueue();
  NSOperationQueue(const NSOperationQueue &) = delete;
  NSOperationQueue &operator=(const NSOperationQueue &) = delete;

  // Runs its operations on the main thread, one at a time.
  static NSOperationQueuePtr mainQueue();
  // The queue running the calling operation, or null.
  static NSOperationQueuePtr currentQueue();

  // An operation belongs to one queue and is added once; finished or already queued operations
  // are refused with a log line.
  virtual void addOperation(const NSOperationPtr &operation);
  void addOperations(const std::vector<NSOperationPtr> &operations, bool waitUntilFinished);
  void addOperationWithBlock(std::function<void()> block);

  // The operations not yet finished, in the order they were added.
  virtual std::vector<NSOperationPtr> operations() const;
  virtual NSUInteger operationCount() const;
  virtual void cancelAllOperations();
  void waitUntilAllOperationsAreFinished();

  NSInteger maxConcurrentOperationCount() const;
  void setMaxConcurrentOperationCount(NSInteger count);
  bool isSuspended() const;
  void setSuspended(bool suspended);
  QString name() const;
  void setName(const QString &name);

  // Called with the new count after every change of operationCount, on the thread that made it.
  Token addOperationCountObserver(CountObserver observer);
  void removeOperationCountObserver(Token token);

protected:
  // Subclasses that count more than the platform queue holds report their changes here.
  void operationCountChanged();

private:
  friend class NSOperation;
  struct MainTag {};
  explicit NSOperationQueue(MainTag);
  void schedule();
  void launch(const NSOperationPtr &operation);
  void operationFinished(const NSOperationPtr &operation);

  bool m_isMain = false;
  std::vector<NSOperationPtr> m_operations;
  int m_running = 0;
  NSInteger m_maxConcurrent = NSOperationQueueDefaultMaxConcurrentOperationCount;
  bool m_suspended = false;
  QString m_name;
  std::map<Token, std::shared_ptr<CountObserver>> m_countObservers;
};
