#pragma once
// What the month calendars share: the user's first day of the week (the calendar application's
// choice, else the locale's), today's date, weekday and month symbols, abbreviated dates for
// spoken labels, and the shared formatter and Gregorian calendar behind them. Main thread only.

#include "Dates/QVCalendarUtilities.h"
#include "Foundation/NSCalendar.h"
#include "Foundation/NSDateFormatter.h"

#include <QString>

inline const QString CalWeekStartChangedNotification = QStringLiteral("CalWeekStartChangedNotification");

NSCalendarPtr QVSharedGregorianCalendar();
// Made on first use; making it reads the week start.
NSDateFormatterPtr QVSharedDateFormatter();
// Reads "WeekStart" (a string "1".."7", 1 Sunday) or the locale's first weekday; a changed value is
// stored and announced with CalWeekStartChangedNotification.
void QVUpdateWeekStart();
// 0 Sunday ... 6 Saturday.
int QVCalendarFirstWeekday();
// Today at 00:00:00 in the system time zone, worked out again once the day or the zone changed.
QVGregorianDate QVTodayGregorianDate();
// The date moved back to the first day of its week in whole calendar days, time of day kept.
QVGregorianDate QVStartOfWeekForGregorianDate(const QVGregorianDate &date, const NSTimeZonePtr &zone);
// Index 0 Sunday; null past the last symbol.
QString QVShortWeekdaySymbol(unsigned index);
QString QVStandaloneWeekdaySymbol(unsigned index);
// Month 1..12; null outside.
QString QVMonthSymbol(unsigned month);
QString QVAbbreviatedDateStringForGregorianDate(const QVGregorianDate &date, bool withoutCommas);

namespace QV::testing {
// Forgets the week start, today and the shared objects, as a new process would.
void resetCalendarDates();
} // namespace QV::testing
