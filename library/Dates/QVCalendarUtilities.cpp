#include "QVCalendarUtilities.h"

#include "CoreFoundation/CFNotificationCenter.h"
#include "Foundation/NSCalendar.h"
#include "Foundation/NSDateComponents.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSUserDefaults.h"

#include <QMap>

#include <cmath>
#include <mutex>

namespace {

struct CalendarState {
  std::recursive_mutex mutex;
  NSTimeZonePtr viewedZone;
  QMap<QString, NSTimeZonePtr> byName;
  bool observing = false;
};

CalendarState &state() {
  static CalendarState s;
  return s;
}

// Not cached here: the platform keeps the system zone until it is reset after a change.
NSTimeZonePtr systemZoneLocked() { return NSTimeZone::systemTimeZone(); }

NSTimeZonePtr computeViewedZoneLocked() {
  const QVariantMap prefs =
      NSUserDefaults::standardUserDefaults()->persistentDomainForName(QVCalendarPreferencesDomain);
  const QVariant automatic = prefs.value(QStringLiteral("ViewedTimeZoneAutomatic"));
  if (automatic.isValid() && automatic.toBool()) return systemZoneLocked();
  const QVariant name = prefs.value(QStringLiteral("ViewedTimeZone"));
  if (name.typeId() == QMetaType::QString) {
    if (auto zone = QVTimeZoneWithName(name.toString())) return zone;
  }
  return systemZoneLocked();
}

NSTimeZonePtr zoneOrViewed(const NSTimeZonePtr &zone) { return zone ? zone : QVCopyViewedTimeZone(); }

std::shared_ptr<NSCalendar> gregorianIn(const NSTimeZonePtr &zone) {
  auto calendar = NSCalendar::calendarWithIdentifier(NSCalendarIdentifierGregorian);
  calendar->setTimeZone(zone);
  return calendar;
}

bool sameZone(const NSTimeZonePtr &a, const NSTimeZonePtr &b) {
  if (a == b) return true;
  return a && b && a->isEqualToTimeZone(*b);
}

} // namespace

NSTimeZonePtr QVTimeZoneWithName(const QString &name) {
  auto &s = state();
  if (auto it = s.byName.find(name); it != s.byName.end()) return *it;
  NSTimeZonePtr zone = NSTimeZone::timeZoneWithName(name);
  if (!zone) zone = NSTimeZone::timeZoneWithAbbreviation(name);
  if (zone) s.byName.insert(name, zone);
  return zone;
}

NSTimeZonePtr QVCopySystemTimeZone() {
  std::lock_guard lock(state().mutex);
  return systemZoneLocked();
}

NSTimeZonePtr QVCopyTimeZoneWithName(const QString &name) {
  std::lock_guard lock(state().mutex);
  return QVTimeZoneWithName(name);
}

NSTimeZonePtr QVCopyViewedTimeZone() {
  auto &s = state();
  std::lock_guard lock(s.mutex);
  if (s.viewedZone) return s.viewedZone;
  if (!s.observing) {
    s.observing = true;
    CFNotificationCenterGetDarwinNotifyCenter()->addObserver(
        &s, [](const NSNotification &) { QVViewedTimeZoneDidChange(); }, QVCalendarTimeZoneChangedDarwinNotification);
  }
  s.viewedZone = computeViewedZoneLocked();
  return s.viewedZone;
}

void QVViewedTimeZoneDidChange() {
  auto &s = state();
  NSTimeZonePtr changed;
  {
    std::lock_guard lock(s.mutex);
    if (!s.viewedZone) return;
    NSTimeZonePtr fresh = computeViewedZoneLocked();
    if (sameZone(fresh, s.viewedZone)) return;
    s.viewedZone = fresh;
    changed = fresh;
  }
  // Posted outside the lock, so an observer may call back into these functions.
  NSNotificationCenter::defaultCenter()->postNotificationName(
      CalTimeZoneChangedNotification, {}, QVariantMap{{QStringLiteral("ViewedTimeZone"), changed->name()}});
}

QString QVCopyTimeZoneIdentifier(const NSTimeZonePtr &zone, CFAbsoluteTime at) {
  if (!zone) return QVFloatingTimeZoneName;
  const QString name = zone->name();
  return name.isEmpty() ? zone->abbreviationForDate(NSDate(at)) : name;
}

QVGregorianDate QVGregorianDateFromAbsoluteTime(CFAbsoluteTime time, const NSTimeZonePtr &zone) {
  const auto calendar = gregorianIn(zoneOrViewed(zone));
  const double whole = std::floor(time);
  const auto c = calendar->components(NSCalendarUnitYear | NSCalendarUnitMonth | NSCalendarUnitDay |
                                          NSCalendarUnitHour | NSCalendarUnitMinute | NSCalendarUnitSecond,
                                      NSDate(whole));
  QVGregorianDate d;
  d.year = std::int32_t(c->year());
  d.month = std::int8_t(c->month());
  d.day = std::int8_t(c->day());
  d.hour = std::int8_t(c->hour());
  d.minute = std::int8_t(c->minute());
  d.second = double(c->second()) + (time - whole);
  return d;
}

CFAbsoluteTime QVAbsoluteTimeFromGregorianDate(const QVGregorianDate &date, const NSTimeZonePtr &zone) {
  const auto calendar = gregorianIn(zoneOrViewed(zone));
  NSDateComponents c;
  c.setYear(date.year);
  c.setMonth(date.month);
  c.setDay(date.day);
  c.setHour(date.hour);
  c.setMinute(date.minute);
  const double whole = std::floor(date.second);
  c.setSecond(NSInteger(whole));
  const auto result = calendar->dateFromComponents(c);
  return result ? result->timeIntervalSinceReferenceDate() + (date.second - whole) : 0;
}

int QVDayOfWeekForAbsoluteTime(CFAbsoluteTime time, const NSTimeZonePtr &zone) {
  const auto calendar = gregorianIn(zoneOrViewed(zone));
  // The calendar counts 1 (Sunday) to 7 (Saturday).
  return int(calendar->component(NSCalendarUnitWeekday, NSDate(std::floor(time))) - 1);
}

int QVDayOfWeekForGregorianDate(const QVGregorianDate &date, const NSTimeZonePtr &zone) {
  const NSTimeZonePtr z = zoneOrViewed(zone);
  return QVDayOfWeekForAbsoluteTime(QVAbsoluteTimeFromGregorianDate(date, z), z);
}

bool QVGregorianDateEqualToDate(const QVGregorianDate &a, const QVGregorianDate &b) {
  return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour && a.minute == b.minute &&
         a.second == b.second;
}

QVGregorianDate QVGregorianDateMake(const QVGregorianDate &date) {
  QVGregorianDate d;
  d.year = date.year;
  d.month = date.month;
  d.day = date.day;
  return d;
}

QVGregorianDate QVGregorianDateMakeFirstOfMonth(const QVGregorianDate &date) {
  QVGregorianDate d = QVGregorianDateMake(date);
  d.day = 1;
  return d;
}

int QVDaysInMonthOfGregorianDate(const QVGregorianDate &date) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (date.month < 1 || date.month > 12) return 0;
  const int y = date.year;
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return days[date.month - 1] + (date.month == 2 && leap ? 1 : 0);
}

QVZonedTime QVZonedTimeFromGregorianDate(const QVGregorianDate &date, const NSTimeZonePtr &zone) {
  const NSTimeZonePtr z = zoneOrViewed(zone);
  const CFAbsoluteTime t = QVAbsoluteTimeFromGregorianDate(date, z);
  return {t, QVCopyTimeZoneIdentifier(z, t)};
}

void QVZonedTimeSetTimeZoneName(QVZonedTime &zoned, const QString &name) { zoned.timeZoneName = name; }

void QVZonedTimeRelease(QVZonedTime &zoned) { zoned.timeZoneName = QString(); }

QVGregorianDate QVGregorianDateFromZonedTime(const QVZonedTime &zoned, const NSTimeZonePtr &zone) {
  const NSTimeZonePtr z = zoneOrViewed(zone);
  return QVGregorianDateFromAbsoluteTime(QVZonedTimeResolveFloating(zoned.time, zoned.timeZoneName, z), z);
}

CFAbsoluteTime QVZonedTimeResolveFloating(CFAbsoluteTime time, const QString &zoneName, const NSTimeZonePtr &zone) {
  if (zoneName != QVFloatingTimeZoneName) return time;
  const NSTimeZonePtr gmt = QVCopyTimeZoneWithName(QStringLiteral("GMT"));
  const NSTimeZonePtr z = zoneOrViewed(zone);
  if (sameZone(gmt, z)) return time;
  return QVAbsoluteTimeFromGregorianDate(QVGregorianDateFromAbsoluteTime(time, gmt), z);
}

namespace QV::testing {

void resetCalendarCaches() {
  auto &s = state();
  std::lock_guard lock(s.mutex);
  s.viewedZone.reset();
  s.byName.clear();
}

} // namespace QV::testing
