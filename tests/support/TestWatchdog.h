#pragma once
// Aborts the test binary when a piece of work outlives its bound: a freeze then fails the suite at
// once instead of hanging it.

#include <QString>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace lumora::test {

class TestWatchdog {
public:
  TestWatchdog(std::chrono::milliseconds bound, QString what)
      : m_thread([this, bound, what = std::move(what)] {
          std::unique_lock lock(m_mutex);
          if (m_cv.wait_for(lock, bound, [this] { return m_done; })) return;
          std::fprintf(stderr, "watchdog: %s still runs after %lld ms\n", qPrintable(what),
                       static_cast<long long>(bound.count()));
          std::abort();
        }) {}
  ~TestWatchdog() {
    {
      std::lock_guard lock(m_mutex);
      m_done = true;
    }
    m_cv.notify_all();
    m_thread.join();
  }
  TestWatchdog(const TestWatchdog &) = delete;
  TestWatchdog &operator=(const TestWatchdog &) = delete;

private:
  std::mutex m_mutex;
  std::condition_variable m_cv;
  bool m_done = false;
  std::thread m_thread;
};

} // namespace lumora::test
