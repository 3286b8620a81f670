#pragma once
// Calendar fields of a date (or amounts to add), each either set or NSDateComponentUndefined.

#include "NSDate.h"
#include "NSObjCRuntime.h"

#include <array>
#include <limits>
#include <memory>
#include <optional>

class NSCalendar;
class NSTimeZone;
class NSDateComponents;
using NSDateComponentsPtr = std::shared_ptr<NSDateComponents>;

inline constexpr NSInteger NSDateComponentUndefined = std::numeric_limits<NSInteger>::max();

class NSDateComponents {
public:
  enum Field {
    Era,
    Year,
    Month,
    Day,
    Hour,
    Minute,
    Second,
    Nanosecond,
    Weekday,
    WeekdayOrdinal,
    Quarter,
    WeekOfMonth,
    WeekOfYear,
    YearForWeekOfYear,
    Week, // the older name of the week of the year, kept apart as the platform does
    FieldCount
  };

  NSDateComponents() { m_values.fill(NSDateComponentUndefined); }

  NSInteger valueForField(Field field) const { return m_values[field]; }
  void setValueForField(Field field, NSInteger value) { m_values[field] = value; }
  bool hasField(Field field) const { return m_values[field] != NSDateComponentUndefined; }

  NSInteger era() const { return m_values[Era]; }
  void setEra(NSInteger v) { m_values[Era] = v; }
  NSInteger year() const { return m_values[Year]; }
  void setYear(NSInteger v) { m_values[Year] = v; }
  NSInteger month() const { return m_values[Month]; }
  void setMonth(NSInteger v) { m_values[Month] = v; }
  NSInteger day() const { return m_values[Day]; }
  void setDay(NSInteger v) { m_values[Day] = v; }
  NSInteger hour() const { return m_values[Hour]; }
  void setHour(NSInteger v) { m_values[Hour] = v; }
  NSInteger minute() const { return m_values[Minute]; }
  void setMinute(NSInteger v) { m_values[Minute] = v; }
  NSInteger second() const { return m_values[Second]; }
  void setSecond(NSInteger v) { m_values[Second] = v; }
  NSInteger nanosecond() const { return m_values[Nanosecond]; }
  void setNanosecond(NSInteger v) { m_values[Nanosecond] = v; }
  NSInteger weekday() const { return m_values[Weekday]; } // 1 Sunday ... 7 Saturday
  void setWeekday(NSInteger v) { m_values[Weekday] = v; }
  NSInteger weekdayOrdinal() const { return m_values[WeekdayOrdinal]; }
  void setWeekdayOrdinal(NSInteger v) { m_values[WeekdayOrdinal] = v; }
  NSInteger quarter() const { return m_values[Quarter]; }
  void setQuarter(NSInteger v) { m_values[Quarter] = v; }
  NSInteger weekOfMonth() const { return m_values[WeekOfMonth]; }
  void setWeekOfMonth(NSInteger v) { m_values[WeekOfMonth] = v; }
  NSInteger weekOfYear() const { return m_values[WeekOfYear]; }
  void setWeekOfYear(NSInteger v) { m_values[WeekOfYear] = v; }
  NSInteger yearForWeekOfYear() const { return m_values[YearForWeekOfYear]; }
  void setYearForWeekOfYear(NSInteger v) { m_values[YearForWeekOfYear] = v; }
  NSInteger week() const { return m_values[Week]; }
  void setWeek(NSInteger v) { m_values[Week] = v; }

  bool isLeapMonth() const { return m_leapMonth; }
  void setLeapMonth(bool leap) { m_leapMonth = leap; }

  std::shared_ptr<NSCalendar> calendar() const { return m_calendar; }
  void setCalendar(std::shared_ptr<NSCalendar> calendar) { m_calendar = std::move(calendar); }
  std::shared_ptr<NSTimeZone> timeZone() const { return m_timeZone; }
  void setTimeZone(std::shared_ptr<NSTimeZone> zone) { m_timeZone = std::move(zone); }

  // The date these fields name in the components' calendar; nil without a calendar.
  std::optional<NSDate> date() const;

  friend bool operator==(const NSDateComponents &a, const NSDateComponents &b) {
    return a.m_values == b.m_values && a.m_leapMonth == b.m_leapMonth && a.m_calendar == b.m_calendar &&
           a.m_timeZone == b.m_timeZone;
  }

private:
  std::array<NSInteger, FieldCount> m_values{};
  bool m_leapMonth = false;
  std::shared_ptr<NSCalendar> m_calendar;
  std::shared_ptr<NSTimeZone> m_timeZone;
};
