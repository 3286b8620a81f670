#include "Services/Calendars/CalendarStoreService.h"

#include "Foundation/NSCalendar.h"
#include "Services/Calendars/SQLiteCalendarStore.h"

#include <algorithm>

namespace platform {

CalendarEventRange::CalendarEventRange(double start, double end)
    : m_start(start), m_end(std::max(start, end)), m_firstDayStart(start), m_lastDayEnd(m_end) {
  const auto calendar = NSCalendar::currentCalendar();
  NSDate dayStart;
  NSTimeInterval length = 0;
  if (calendar->rangeOfUnit(NSCalendarUnitDay, &dayStart, &length, NSDate(m_start)))
    m_firstDayStart = dayStart.timeIntervalSinceReferenceDate();
  if (calendar->rangeOfUnit(NSCalendarUnitDay, &dayStart, &length, NSDate(m_end)))
    m_lastDayEnd = dayStart.timeIntervalSinceReferenceDate() + length;
}

bool CalendarEventRange::overlaps(const CalendarEventRecord &event) const {
  const double start = event.startDate, end = std::max(event.startDate, event.endDate);
  // The event's first day begins before the range ends and its last day ends after it begins.
  if (event.allDay) return start < m_lastDayEnd && end >= m_firstDayStart;
  // A moment touches what holds it; two spans must share more than an end point.
  if (start == end || m_start == m_end) return start <= m_end && end >= m_start;
  return start < m_end && end > m_start;
}

std::shared_ptr<CalendarStoreService> CalendarStoreService::makeSubstitute() {
  return std::make_shared<SQLiteCalendarStore>(SQLiteCalendarStore::defaultPath());
}

} // namespace platform
