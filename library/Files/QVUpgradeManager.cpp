#include "QVUpgradeManager.h"

#include "Foundation/NSThread.h"

std::shared_ptr<QVUpgradeManager>
QVUpgradeManager::initWithApplicationDelegate(const std::shared_ptr<QVUpgradeManagerDelegate> &applicationDelegate,
                                              std::shared_ptr<UIApplication> application, QVariantMap launchOptions) {
  return std::make_shared<QVUpgradeManager>(Token{}, applicationDelegate, std::move(application),
                                            std::move(launchOptions));
}

QVUpgradeManager::QVUpgradeManager(Token, const std::shared_ptr<QVUpgradeManagerDelegate> &applicationDelegate,
                                   std::shared_ptr<UIApplication> application, QVariantMap launchOptions)
    : m_delegate(applicationDelegate), m_application(std::move(application)), m_launchOptions(std::move(launchOptions)),
      m_queue(std::make_shared<NSOperationQueue>()) {
  m_queue->setSuspended(true);
}

QVUpgradeManager::~QVUpgradeManager() { stopObservingOperationCount(); }

bool QVUpgradeManager::addTask(const NSOperationPtr &task) {
  if (!task || !m_queue->isSuspended()) return false;
  m_queue->addOperation(task);
  return true;
}

void QVUpgradeManager::addPostUpgradeOpenUrl(const NSURL &url) {
  std::lock_guard lock(m_mutex);
  m_urls.append(url);
}

void QVUpgradeManager::startUpgradeTasks() {
  startObservingOperationCount();
  m_queue->setSuspended(false);
}

void QVUpgradeManager::cancelUpgradeTasks() { m_queue->cancelAllOperations(); }

void QVUpgradeManager::startObservingOperationCount() {
  std::lock_guard lock(m_mutex);
  if (m_observing) return;
  std::weak_ptr<QVUpgradeManager> weak = weak_from_this();
  m_observer = m_queue->addOperationCountObserver([weak](NSUInteger count) {
    if (auto self = weak.lock()) self->operationCountChanged(count);
  });
  m_observing = true;
}

void QVUpgradeManager::stopObservingOperationCount() {
  std::lock_guard lock(m_mutex);
  if (!m_observing) return;
  m_queue->removeOperationCountObserver(m_observer);
  m_observing = false;
}

void QVUpgradeManager::operationCountChanged(NSUInteger count) {
  if (count != 0) return;
  std::weak_ptr<QVUpgradeManager> weak = weak_from_this();
  NSThread::performOnMainThread(
      [weak] {
        if (auto self = weak.lock()) self->finish();
      },
      true);
}

void QVUpgradeManager::finish() {
  QList<NSURL> urls;
  {
    std::lock_guard lock(m_mutex);
    // Two workers may both have seen the count fall to 0: the finish happens once.
    if (!m_observing) return;
    urls = m_urls;
  }
  if (auto delegate = m_delegate.lock()) {
    delegate->applicationDidFinishLaunchingWithOptions(*this, m_application, m_launchOptions);
    if (!urls.isEmpty()) delegate->openUrls(*this, urls);
  }
  stopObservingOperationCount();
}
