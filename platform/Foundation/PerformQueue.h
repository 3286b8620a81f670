#pragma once
// Work posted to the thread a QObject lives on, run there in posting order, one Qt event each.
// The work waits here and is handed over under this queue's own lock; Qt's event queue carries
// only an empty wake-up. So the thread sanitizer sees the hand-off (it cannot see into Qt's own
// locks), and nothing of the work passes through memory that Qt writes.

#include <QObject>

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>

namespace platform {

class PerformQueue final : public QObject {
public:
  PerformQueue();
  ~PerformQueue() override;

  // Queues `work` and wakes the object's thread to run it.
  void post(std::function<void()> work);

protected:
  bool event(QEvent *event) override;

private:
  std::atomic<bool> m_made{false}; // orders the first event after the construction
  std::mutex m_mutex;
  std::deque<std::function<void()>> m_work;
};

} // namespace platform
