#pragma once
// A one-shot wake-up between two threads: a pulse lets exactly one wait pass, and a pulse that
// comes first lets the next wait pass at once.

#include <condition_variable>
#include <mutex>

class QVPulseEvent {
public:
  void pulse() {
    std::lock_guard lock(m_mutex);
    m_open = true;
    m_condition.notify_one();
  }
  void wait() {
    std::unique_lock lock(m_mutex);
    m_condition.wait(lock, [this] { return m_open; });
    m_open = false;
  }

private:
  std::mutex m_mutex;
  std::condition_variable m_condition;
  bool m_open = false;
};
