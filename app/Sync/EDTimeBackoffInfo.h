#pragma once
// The lookup history of one download job that matched no material: when the first lookup failed
// and how many followed, so that the job is looked up again only 5, 10, 20, 40 and 80 seconds
// after the first try, and never after that.

#include "Foundation/NSDate.h"

#include <QtGlobal>

#include <memory>

class EDTimeBackoffInfo {
public:
  quint32 retryCount() const { return m_retryCount; }
  void setRetryCount(quint32 count) { m_retryCount = count; }
  const NSDate &firstTryTime() const { return m_firstTryTime; }
  void setFirstTryTime(const NSDate &date) { m_firstTryTime = date; }

  // From five retries on the distant future; else the first try plus 5 x 2^retryCount seconds.
  NSDate nextTryTime() const;
  // Whether the next try is still ahead of now (or is now).
  bool isWaiting() const { return nextTryTime().timeIntervalSinceNow() >= 0; }

private:
  quint32 m_retryCount = 0;
  NSDate m_firstTryTime;
};
using EDTimeBackoffInfoPtr = std::shared_ptr<EDTimeBackoffInfo>;
