#pragma once
// Counts units of work and "drains" every maxCount of them by calling its target with the
// context, e.g. to save every 50 merged records. Memory is managed by ownership here, so draining
// is the call alone.

#include <functional>

class QVAutoreleasePool {
public:
  using Action = std::function<void(void *context)>;

  QVAutoreleasePool() = default;
  ~QVAutoreleasePool() { drain(); }
  QVAutoreleasePool(const QVAutoreleasePool &) = delete;
  QVAutoreleasePool &operator=(const QVAutoreleasePool &) = delete;

  void setTarget(Action action, void *context) {
    m_action = std::move(action);
    m_context = context;
  }
  void increaseCount() {
    ++m_count;
    if (m_count >= m_maxCount) drain();
  }
  int count() const { return m_count; }
  int maxCount() const { return m_maxCount; }
  void setMaxCount(int maxCount) { m_maxCount = maxCount; }

private:
  void drain() {
    if (m_count != 0 && m_action) {
      m_action(m_context);
      m_count = 0;
    }
  }

  Action m_action;
  void *m_context = nullptr;
  int m_count = 0;
  int m_maxCount = 50;
};
