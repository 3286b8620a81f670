#include "PerformQueue.h"

#include <QCoreApplication>
#include <QEvent>

namespace platform {

namespace {

QEvent::Type wakeUpType() {
  static const auto type = QEvent::Type(QEvent::registerEventType());
  return type;
}

// Carries nothing: the work it stands for waits in the queue.
class WakeUp final : public QEvent {
public:
  WakeUp() : QEvent(wakeUpType()) {}
};

} // namespace

PerformQueue::PerformQueue() { m_made.store(true, std::memory_order_release); }

PerformQueue::~PerformQueue() {
  std::deque<std::function<void()>> dropped; // destroyed outside the lock: it may own posters
  std::lock_guard lock(m_mutex);
  dropped.swap(m_work);
}

void PerformQueue::post(std::function<void()> work) {
  std::lock_guard lock(m_mutex);
  m_work.push_back(std::move(work));
  // Made and posted under the lock, so that each wake-up finds its own work in order.
  QCoreApplication::postEvent(this, new WakeUp);
}

bool PerformQueue::event(QEvent *event) {
  if (event->type() != wakeUpType()) return QObject::event(event);
  (void)m_made.load(std::memory_order_acquire);
  std::function<void()> work;
  {
    std::lock_guard lock(m_mutex);
    if (m_work.empty()) return true;
    work = std::move(m_work.front());
    m_work.pop_front();
  }
  work();
  return true;
}

} // namespace platform
