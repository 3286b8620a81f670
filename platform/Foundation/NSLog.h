#pragma once
// The platform log: "<date> <process>[<pid>:<thread>] <message>" on standard error.

#include "NSStringFormat.h"

void NSLogString(const QString &message);

template <typename... Args> void NSLog(const QString &format, const Args &...arguments) {
  NSLogString(NSStringWithFormat(format, arguments...));
}
