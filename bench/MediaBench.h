#pragma once
// What the media benches share: the wall clock, waiting on the event loop without spinning, and
// medians.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <vector>

namespace MediaBench {

using Clock = std::chrono::steady_clock;

inline double since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// Runs events, sleeping in between (a spin would count as CPU), until `done`; false after
// `limit` seconds.
template <class Done> bool runUntil(Done &&done, double limit) {
  QElapsedTimer waited;
  waited.start();
  // Wakes the loop now and then to look at the clock when nothing else comes.
  QTimer wake;
  wake.start(100);
  while (!done()) {
    if (waited.elapsed() > limit * 1000) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
  return true;
}

// Players go on a later turn of the loop (never inside their own signals).
inline void drain() {
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
}

inline double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace MediaBench
