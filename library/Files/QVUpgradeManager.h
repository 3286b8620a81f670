#pragma once
// Runs one-time work after an upgrade before the application finishes launching: the delegate
// collects upgrade tasks and URLs that came in meanwhile, starts the tasks and is told, on the
// main thread, once all of them have ended: first with the launch it had, then with the URLs.

#include "Operations/QVOperation.h"

#include "Foundation/NSOperation.h"
#include "Foundation/NSURL.h"
#include "Runtime/QVFactoryToken.h"
#include "UIKit/UIApplication.h"

#include <QList>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class QVUpgradeManager;

// Both messages are optional.
class QVUpgradeManagerDelegate {
public:
  virtual ~QVUpgradeManagerDelegate() = default;
  virtual void applicationDidFinishLaunchingWithOptions(QVUpgradeManager &, const std::shared_ptr<UIApplication> &,
                                                        const QVariantMap &) {}
  virtual void openUrls(QVUpgradeManager &, const QList<NSURL> &) {}
};

class QVUpgradeManager : public std::enable_shared_from_this<QVUpgradeManager> {
  using Token = QVFactoryToken<QVUpgradeManager>;

public:
  static std::shared_ptr<QVUpgradeManager>
  initWithApplicationDelegate(const std::shared_ptr<QVUpgradeManagerDelegate> &applicationDelegate,
                              std::shared_ptr<UIApplication> application, QVariantMap launchOptions);
  QVUpgradeManager(Token, const std::shared_ptr<QVUpgradeManagerDelegate> &applicationDelegate,
                   std::shared_ptr<UIApplication> application, QVariantMap launchOptions);
  ~QVUpgradeManager();
  QVUpgradeManager(const QVUpgradeManager &) = delete;
  QVUpgradeManager &operator=(const QVUpgradeManager &) = delete;

  // Only before startUpgradeTasks; afterwards the task is refused.
  bool addTask(const NSOperationPtr &task);
  void addPostUpgradeOpenUrl(const NSURL &url);
  // At least one task must have been added: the finish follows the queue's count falling to 0.
  void startUpgradeTasks();
  void cancelUpgradeTasks();

  void startObservingOperationCount();
  void stopObservingOperationCount();

private:
  void operationCountChanged(NSUInteger count);
  void finish();

  std::weak_ptr<QVUpgradeManagerDelegate> m_delegate;
  std::shared_ptr<UIApplication> m_application;
  QVariantMap m_launchOptions;
  NSOperationQueuePtr m_queue;
  std::mutex m_mutex; // the URLs and the observation
  QList<NSURL> m_urls;
  bool m_observing = false;
  NSOperationQueue::Token m_observer = 0;
};

// The base of upgrade tasks: its work is startTask.
class QVUpgradeTask : public QVOperation {
public:
  void performOperation() override { startTask(); }
  virtual void startTask() {}
};

class QVBlockUpgradeTask : public QVUpgradeTask {
public:
  explicit QVBlockUpgradeTask(std::function<void()> block) : m_block(std::move(block)) {}
  void startTask() override {
    if (m_block) m_block();
  }

private:
  std::function<void()> m_block;
};
