#pragma once
// Measures elapsed time on the monotonic clock and reports it through the platform log.

#include <QString>

#include <memory>

class QVStopWatch {
public:
  // A started stop watch, optionally bearing a description.
  static std::shared_ptr<QVStopWatch> stopwatch();
  static std::shared_ptr<QVStopWatch> stopwatchWithDescription(const QString &description);

  void setDescription(const QString &description) { m_description = QLatin1Char(' ') + description; }
  void start();
  void reset() { start(); }
  double time() const; // seconds since start
  QString description() const;
  void report() const;
  void reportWithMarker(const QString &marker) const;

private:
  QString address() const;

  double m_start = 0;
  QString m_description;
};
