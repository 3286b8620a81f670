#pragma once
// Time zones and Gregorian dates for the calendar views. The viewed time zone follows the
// calendar application's preferences, so course calendars show times as the device calendar does.

#include "Foundation/NSTimeZone.h"

#include <QString>

#include <cstdint>

using CFAbsoluteTime = double; // seconds since the reference date

struct QVGregorianDate {
  std::int32_t year = 0;
  std::int8_t month = 0;
  std::int8_t day = 0;
  std::int8_t hour = 0;
  std::int8_t minute = 0;
  double second = 0;
};

// An absolute time with the name of its zone; "_float" marks a floating (wall-clock) time.
struct QVZonedTime {
  CFAbsoluteTime time = 0;
  QString timeZoneName; // null: none
};

inline const QString QVFloatingTimeZoneName = QStringLiteral("_float");
inline const QString CalTimeZoneChangedNotification = QStringLiteral("CalTimeZoneChangedNotification");
inline const QString QVCalendarPreferencesDomain = QStringLiteral("com.zelvar.calverin");
inline const QString QVCalendarTimeZoneChangedDarwinNotification =
    QStringLiteral("com.zelvar.calverin.timezonechanged");

NSTimeZonePtr QVCopySystemTimeZone();
NSTimeZonePtr QVCopyViewedTimeZone();
NSTimeZonePtr QVCopyTimeZoneWithName(const QString &name);
// Looks the zone up in, or adds it to, the cache of zones by name (abbreviations accepted).
NSTimeZonePtr QVTimeZoneWithName(const QString &name);
// A null zone stands for the floating marker.
QString QVCopyTimeZoneIdentifier(const NSTimeZonePtr &zone, CFAbsoluteTime at);

// A null zone means the viewed time zone.
QVGregorianDate QVGregorianDateFromAbsoluteTime(CFAbsoluteTime time, const NSTimeZonePtr &zone);
CFAbsoluteTime QVAbsoluteTimeFromGregorianDate(const QVGregorianDate &date, const NSTimeZonePtr &zone);
// 0 Sunday ... 6 Saturday.
int QVDayOfWeekForAbsoluteTime(CFAbsoluteTime time, const NSTimeZonePtr &zone);
int QVDayOfWeekForGregorianDate(const QVGregorianDate &date, const NSTimeZonePtr &zone);

bool QVGregorianDateEqualToDate(const QVGregorianDate &a, const QVGregorianDate &b);
QVGregorianDate QVGregorianDateMake(const QVGregorianDate &date);
QVGregorianDate QVGregorianDateMakeFirstOfMonth(const QVGregorianDate &date);
int QVDaysInMonthOfGregorianDate(const QVGregorianDate &date);

QVZonedTime QVZonedTimeFromGregorianDate(const QVGregorianDate &date, const NSTimeZonePtr &zone);
void QVZonedTimeSetTimeZoneName(QVZonedTime &zoned, const QString &name);
void QVZonedTimeRelease(QVZonedTime &zoned);
QVGregorianDate QVGregorianDateFromZonedTime(const QVZonedTime &zoned, const NSTimeZonePtr &zone);
CFAbsoluteTime QVZonedTimeResolveFloating(CFAbsoluteTime time, const QString &zoneName, const NSTimeZonePtr &zone);

// Re-reads the calendar preferences and announces a changed viewed zone.
void QVViewedTimeZoneDidChange();

namespace QV::testing {
void resetCalendarCaches();
}
