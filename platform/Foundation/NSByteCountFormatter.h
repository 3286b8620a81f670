#pragma once
// Byte counts as people read them (stringFromByteCount:countStyle:). The file style counts in
// thousands: "Zero KB", "1 byte", "999 bytes", "1 KB", "1.5 MB", "1.23 GB"; the memory style in
// 1024s with the same units.

#include <QString>

enum NSByteCountFormatterCountStyle : int {
  NSByteCountFormatterCountStyleFile = 0,
  NSByteCountFormatterCountStyleMemory = 1,
  NSByteCountFormatterCountStyleDecimal = 2,
  NSByteCountFormatterCountStyleBinary = 3,
};

namespace NSByteCountFormatter {
QString stringFromByteCountCountStyle(long long byteCount, NSByteCountFormatterCountStyle countStyle);
} // namespace NSByteCountFormatter
