#pragma once
// The running process: its environment, identity and the machine it runs on.

#include "NSObjCRuntime.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>

class NSProcessInfo;
using NSProcessInfoPtr = std::shared_ptr<NSProcessInfo>;

class NSProcessInfo {
public:
  static NSProcessInfoPtr processInfo();

  QVariantMap environment() const; // name -> value, both strings
  QStringList arguments() const;
  int processIdentifier() const;
  QString processName() const;
  unsigned long long physicalMemory() const; // bytes
  NSUInteger processorCount() const;
  NSUInteger activeProcessorCount() const; // those this process may run on
  // Unique across processes and calls: an upper-case UUID, the process ID and a counter.
  QString globallyUniqueString() const;
  // Seconds on the one clock's monotonic scale.
  NSTimeInterval systemUptime() const;
};
