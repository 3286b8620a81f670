#pragma once
// Calendar questions about dates (same day, same week, yesterday), moving dates by days and weeks,
// and the date, time, relative and duration texts the screens show. Two notions of day and week
// exist: the GMT one (Gregorian date in GMT, ISO-8601 weeks with their week-based year) and the
// user's current calendar; each function names the one it uses.

#include "Foundation/NSDate.h"
#include "Foundation/NSDateFormatter.h"

#include <QString>

#include <optional>

namespace QV {

// GMT notion.
bool isEqualToDay(const NSDate &date, const NSDate &other);
bool isToday(const NSDate &date);
bool isFuture(const NSDate &date);
bool wasYesterday(const NSDate &date);
// Same ISO week of the same week-based year, in GMT.
bool isEqualToWeek(const NSDate &date, const NSDate &other);
bool isThisWeek(const NSDate &date);
bool wasLastWeek(const NSDate &date);
bool isNextWeek(const NSDate &date);
bool wasLessThanAWeekAgo(const NSDate &date);

// Current-calendar notion.
NSDate dateWithDeltaDays(const NSDate &date, int days);
NSDate dateWithDeltaWeeks(const NSDate &date, int weeks);
NSDate dateAtWeekStart(const NSDate &date);
NSDate dateForBeginningOfDay(const NSDate &date);
NSDate dateForEndOfDay(const NSDate &date);
NSDate dateForBeginningOfMonth(const NSDate &date);
// Same week of the same week-based year in the current calendar.
bool inSameWeekAs(const NSDate &date, const NSDate &other);
bool lastWeek(const NSDate &date);
bool thisWeek(const NSDate &date);
bool nextWeek(const NSDate &date);
QString daysFromToday(const NSDate &date);

// Formatters and texts (class-level additions). Formatters are kept per thread.
NSDateFormatter &dateFormatter();
QString dateStringFromDate(const NSDate &date, NSDateFormatterStyle dateStyle, NSDateFormatterStyle timeStyle,
                           bool isRelative);
QString shortDateStringFromDateNoRel(const NSDate &date);
QString shortDateStringFromDate(const NSDate &date);
QString mediumDateStringFromDate(const NSDate &date);
QString longDateStringFromDate(const NSDate &date);
QString shortTimeStringFromDate(const NSDate &date);
QString longDayStringFromDate(const NSDate &date);
QString dayOfWeekFromDate(const NSDate &date);
// Null for a null template; rebuilt when the current locale changes.
NSDateFormatter *dateFormatterWithTemplate(const QString &dateTemplate);
QString monthYearFromDate(const NSDate &date);
QString postTimeStringFromDate(const NSDate &date);
// Null in a locale whose time has no AM/PM marker.
QString amPMStringFromDate(const NSDate &date);
QString shortStandardTimeStringFromDate(const NSDate &date);
QString mailLikeDescriptionFromDate(const NSDate &date);

// Durations. The clock text "h:mm:ss" or "m:ss" (the date category's stringWithDuration:, named
// apart from the string category's localized one).
QString dateStringWithDuration(NSTimeInterval seconds);
QString stringWithDurationSongWithHours(NSTimeInterval seconds);
QString stringWithDurationRentalExpiration(NSTimeInterval seconds, bool *shouldWarn, bool abbreviated = false);
QString stringWithDurationRentalDuration(NSTimeInterval seconds);
QString stringWithDurationLongMinutes(NSTimeInterval seconds);
QString downloadDurationStringFromTime_Phone(NSTimeInterval seconds);
QString downloadDurationStringFromTime(NSTimeInterval seconds);

// HTTP dates: RFC 1123, RFC 850 or asctime; nothing for any other form.
std::optional<NSDate> dateFromRFC1123(const QString &text);
QString rfc1123String(const NSDate &date);

} // namespace QV
