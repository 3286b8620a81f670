#pragma once
// A calendar (Gregorian unless a locale asks for another) with its time zone and week rules.
// Thread-safe: one calendar may be used from several threads.

#include "NSDate.h"
#include "NSDateComponents.h"
#include "NSLocale.h"
#include "NSObjCRuntime.h"
#include "NSRange.h"
#include "NSTimeZone.h"

#include <QMetaType>
#include <QString>

#include <memory>
#include <optional>

class NSCalendar;
using NSCalendarPtr = std::shared_ptr<NSCalendar>;

using NSCalendarUnit = NSUInteger;
inline constexpr NSCalendarUnit NSCalendarUnitEra = 1u << 1;
inline constexpr NSCalendarUnit NSCalendarUnitYear = 1u << 2;
inline constexpr NSCalendarUnit NSCalendarUnitMonth = 1u << 3;
inline constexpr NSCalendarUnit NSCalendarUnitDay = 1u << 4;
inline constexpr NSCalendarUnit NSCalendarUnitHour = 1u << 5;
inline constexpr NSCalendarUnit NSCalendarUnitMinute = 1u << 6;
inline constexpr NSCalendarUnit NSCalendarUnitSecond = 1u << 7;
inline constexpr NSCalendarUnit NSCalendarUnitWeekday = 1u << 9;
inline constexpr NSCalendarUnit NSCalendarUnitWeekdayOrdinal = 1u << 10;
inline constexpr NSCalendarUnit NSCalendarUnitQuarter = 1u << 11;
inline constexpr NSCalendarUnit NSCalendarUnitWeekOfMonth = 1u << 12;
inline constexpr NSCalendarUnit NSCalendarUnitWeekOfYear = 1u << 13;
inline constexpr NSCalendarUnit NSCalendarUnitYearForWeekOfYear = 1u << 14;
inline constexpr NSCalendarUnit NSCalendarUnitNanosecond = 1u << 15;
inline constexpr NSCalendarUnit NSCalendarUnitCalendar = 1u << 20;
inline constexpr NSCalendarUnit NSCalendarUnitTimeZone = 1u << 21;
// The older names.
inline constexpr NSCalendarUnit NSEraCalendarUnit = NSCalendarUnitEra;
inline constexpr NSCalendarUnit NSYearCalendarUnit = NSCalendarUnitYear;
inline constexpr NSCalendarUnit NSMonthCalendarUnit = NSCalendarUnitMonth;
inline constexpr NSCalendarUnit NSDayCalendarUnit = NSCalendarUnitDay;
inline constexpr NSCalendarUnit NSHourCalendarUnit = NSCalendarUnitHour;
inline constexpr NSCalendarUnit NSMinuteCalendarUnit = NSCalendarUnitMinute;
inline constexpr NSCalendarUnit NSSecondCalendarUnit = NSCalendarUnitSecond;
inline constexpr NSCalendarUnit NSWeekCalendarUnit = 1u << 8;
inline constexpr NSCalendarUnit NSWeekdayCalendarUnit = NSCalendarUnitWeekday;
inline constexpr NSCalendarUnit NSWeekdayOrdinalCalendarUnit = NSCalendarUnitWeekdayOrdinal;
inline constexpr NSCalendarUnit NSQuarterCalendarUnit = NSCalendarUnitQuarter;
inline constexpr NSCalendarUnit NSWeekOfMonthCalendarUnit = NSCalendarUnitWeekOfMonth;
inline constexpr NSCalendarUnit NSWeekOfYearCalendarUnit = NSCalendarUnitWeekOfYear;
inline constexpr NSCalendarUnit NSYearForWeekOfYearCalendarUnit = NSCalendarUnitYearForWeekOfYear;

using NSCalendarOptions = NSUInteger;
// Added components wrap within their next larger unit instead of carrying into it.
inline constexpr NSCalendarOptions NSCalendarWrapComponents = 1u << 0;

inline const QString NSCalendarIdentifierGregorian = QStringLiteral("gregorian");
inline const QString NSGregorianCalendar = NSCalendarIdentifierGregorian;

class NSCalendar {
public:
  // initWithCalendarIdentifier:. An identifier ICU does not know gives a Gregorian calendar;
  // calendarWithIdentifier answers nil for it instead.
  explicit NSCalendar(const QString &calendarIdentifier);
  ~NSCalendar();
  static NSCalendarPtr calendarWithIdentifier(const QString &calendarIdentifier);
  // The user's calendar: the current locale's, its week rules and the default time zone.
  static NSCalendarPtr currentCalendar();

  QString calendarIdentifier() const;
  NSLocalePtr locale() const;
  // Takes the locale's week rules unless they were set explicitly.
  void setLocale(const NSLocalePtr &locale);
  NSTimeZonePtr timeZone() const;
  void setTimeZone(const NSTimeZonePtr &zone); // null: the default zone
  NSUInteger firstWeekday() const;             // 1 Sunday ... 7 Saturday
  void setFirstWeekday(NSUInteger weekday);
  NSUInteger minimumDaysInFirstWeek() const;
  void setMinimumDaysInFirstWeek(NSUInteger days);

  NSDateComponentsPtr components(NSCalendarUnit units, const NSDate &date) const;
  // The difference from one date to another in the given units, largest first.
  NSDateComponentsPtr components(NSCalendarUnit units, const NSDate &fromDate, const NSDate &toDate,
                                 NSCalendarOptions options) const;
  NSInteger component(NSCalendarUnit unit, const NSDate &date) const;
  std::optional<NSDate> dateFromComponents(const NSDateComponents &components) const;
  // Adds from the largest unit to the smallest; days and larger keep the wall-clock time across a
  // daylight-saving change, hours and smaller are exact.
  std::optional<NSDate> dateByAddingComponents(const NSDateComponents &components, const NSDate &date,
                                               NSCalendarOptions options) const;
  // The values a smaller unit takes within the larger one holding the date (days in this month:
  // {1, 28...31}); NSNotFoundRange() for a pair without such a range.
  NSRange rangeOfUnit(NSCalendarUnit smaller, NSCalendarUnit larger, const NSDate &date) const;
  // The unit (day, week, month, ...) that holds the date: its start and length.
  bool rangeOfUnit(NSCalendarUnit unit, NSDate *startDate, NSTimeInterval *interval, const NSDate &date) const;
  NSDate startOfDayForDate(const NSDate &date) const;

  // An independent calendar with the same identifier, locale, zone and week rules.
  NSCalendarPtr copy() const;

  // Internal to platform/Foundation.
  struct Impl;
  explicit NSCalendar(std::unique_ptr<Impl> impl);

private:
  std::unique_ptr<Impl> d;
};

Q_DECLARE_METATYPE(NSCalendarPtr)
