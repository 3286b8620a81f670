#include "NSDateComponents.h"

#include "NSCalendar.h"

std::optional<NSDate> NSDateComponents::date() const {
  if (!m_calendar) return std::nullopt;
  return m_calendar->dateFromComponents(*this);
}
