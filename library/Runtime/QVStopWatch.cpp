#include "QVStopWatch.h"

#include "Foundation/NSClock.h"
#include "Foundation/NSLog.h"

std::shared_ptr<QVStopWatch> QVStopWatch::stopwatch() {
  auto watch = std::make_shared<QVStopWatch>();
  watch->start();
  return watch;
}

std::shared_ptr<QVStopWatch> QVStopWatch::stopwatchWithDescription(const QString &description) {
  auto watch = std::make_shared<QVStopWatch>();
  watch->setDescription(description);
  watch->start();
  return watch;
}

QString QVStopWatch::address() const { return QStringLiteral("0x") + QString::number(quintptr(this), 16); }

void QVStopWatch::start() {
  m_start = NSClock::monotonicNow();
  NSLog(QStringLiteral("<%@> start%@"), address(), m_description);
}

double QVStopWatch::time() const { return NSClock::monotonicNow() - m_start; }

QString QVStopWatch::description() const {
  return NSStringWithFormat(QStringLiteral("<%@>%@: elapsed time: %0.5f"), address(), m_description, time());
}

void QVStopWatch::report() const { NSLog(QStringLiteral("%@"), description()); }

void QVStopWatch::reportWithMarker(const QString &marker) const {
  const double seconds = time();
  NSLog(QStringLiteral("<%@> [%@] %@: elapsed time: %0.5fs (%0.5fms)"), address(), marker, m_description, seconds,
        seconds * 1000);
}
