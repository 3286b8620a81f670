#pragma once
// For tests of the cloud sync's callers: the shared manager in place while it lives, with a
// controller that runs nothing and records each transaction scheduled on it ("GET c1", "SET c1",
// "GET course list", "SET course list"). It ends by waiting for the controller's queue and putting
// the shared manager back, so that nothing of it is left running at exit.

#include "CloudSync/EDCloudSyncManager.h"
#include "CloudSync/EDCourseListCloudSyncProcessor.h"
#include "CloudSync/EDUserDataCloudSyncProcessor.h"

#include "Foundation/dispatch.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>

#include <atomic>
#include <memory>
#include <mutex>

class CloudSyncCallRecorder {
public:
  CloudSyncCallRecorder() : m_manager(EDCloudSyncManager::create()) {
    m_manager->cloudSyncController()->setDelegate(m_delegate);
    EDCloudSyncManager::setSharedInstance(m_manager);
  }
  ~CloudSyncCallRecorder() {
    EDCloudSyncManager::setSharedInstance(nullptr);
    // Refused transactions are reported from the controller's queue on the main queue: asked
    // from a worker while this thread serves the main queue.
    const auto controller = m_manager->cloudSyncController();
    for (int round = 0; round < 100; ++round) {
      auto answer = std::make_shared<std::atomic<int>>(-1);
      dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0),
                     [controller, answer] { *answer = controller->isIdle() ? 1 : 0; });
      QElapsedTimer waited;
      waited.start();
      while (*answer < 0 && waited.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      if (*answer == 1) break;
    }
    QCoreApplication::processEvents();
  }
  CloudSyncCallRecorder(const CloudSyncCallRecorder &) = delete;
  CloudSyncCallRecorder &operator=(const CloudSyncCallRecorder &) = delete;

  const std::shared_ptr<EDCloudSyncManager> &manager() const { return m_manager; }
  // What was scheduled since the last take.
  QStringList take() {
    std::lock_guard lock(m_delegate->mutex);
    return std::exchange(m_delegate->calls, {});
  }

private:
  struct Delegate : QVCloudSyncControllerDelegate {
    bool shouldScheduleTransaction(QVCloudSyncController &, const QVCloudSyncTransactionPtr &t) override {
      const QString type = t->type() == QVCloudSyncTransactionTypeGet ? QStringLiteral("GET") : QStringLiteral("SET");
      QString what = QStringLiteral("?");
      if (const auto user = std::dynamic_pointer_cast<EDUserDataCloudSyncProcessor>(t->processor()))
        what = user->courseID();
      else if (std::dynamic_pointer_cast<EDCourseListCloudSyncProcessor>(t->processor()))
        what = QStringLiteral("course list");
      std::lock_guard lock(mutex);
      calls << type + QLatin1Char(' ') + what;
      return false;
    }
    std::mutex mutex;
    QStringList calls;
  };

  std::shared_ptr<Delegate> m_delegate = std::make_shared<Delegate>();
  std::shared_ptr<EDCloudSyncManager> m_manager;
};
