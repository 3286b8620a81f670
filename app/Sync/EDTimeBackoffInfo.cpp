#include "Sync/EDTimeBackoffInfo.h"

#include <cmath>

NSDate EDTimeBackoffInfo::nextTryTime() const {
  if (m_retryCount >= 5) return NSDate::distantFuture();
  // The power in single precision, the product in double, as the schedule was first written.
  const float power = std::pow(2.0f, float(m_retryCount));
  return m_firstTryTime.dateByAddingTimeInterval(5.0 * double(power));
}
