#include "Foundation/NSByteCountFormatter.h"

#include <QLocale>

#include <cmath>
#include <cstdlib>

QString NSByteCountFormatter::stringFromByteCountCountStyle(long long byteCount,
                                                           NSByteCountFormatterCountStyle countStyle) {
  const double unit = countStyle == NSByteCountFormatterCountStyleMemory || countStyle == NSByteCountFormatterCountStyleBinary
                          ? 1024.0
                          : 1000.0;
  if (byteCount == 0) return QStringLiteral("Zero KB");
  const long long magnitude = std::llabs(byteCount);
  if (magnitude < (long long)unit)
    return magnitude == 1 ? QStringLiteral("%1 byte").arg(byteCount) : QStringLiteral("%1 bytes").arg(byteCount);
  static const char *const units[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
  double value = double(byteCount) / unit;
  int index = 0;
  while (std::fabs(value) >= unit && index < 5) {
    value /= unit;
    ++index;
  }
  // Kilobytes whole, megabytes to one place, larger units to two, trailing zeros dropped.
  const int places = index == 0 ? 0 : index == 1 ? 1 : 2;
  QString number = QLocale::c().toString(value, 'f', places);
  if (number.contains(QLatin1Char('.'))) {
    while (number.endsWith(QLatin1Char('0'))) number.chop(1);
    if (number.endsWith(QLatin1Char('.'))) number.chop(1);
  }
  return number + QLatin1Char(' ') + QLatin1String(units[index]);
}
