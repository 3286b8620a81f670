#include "NSCalendar.h"

#include "NSLocale+ICU.h"

#include <unicode/calendar.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

using namespace platform::icu_bridge;
using Field = NSDateComponents::Field;

struct NSCalendar::Impl {
  mutable std::mutex mutex;
  QString identifier;
  NSLocalePtr locale;
  NSTimeZonePtr zone;
  std::unique_ptr<icu::Calendar> calendar;
  std::optional<NSUInteger> firstWeekday;
  std::optional<NSUInteger> minimumDays;

  // (Re)builds the ICU calendar from the locale, then applies the zone and explicit week rules.
  bool rebuild() {
    icu::Locale icu = icuLocale(*locale);
    UErrorCode status = U_ZERO_ERROR;
    if (!identifier.isEmpty()) icu.setKeywordValue("calendar", identifier.toUtf8().constData(), status);
    status = U_ZERO_ERROR;
    calendar.reset(icu::Calendar::createInstance(icuTimeZone(*zone).release(), icu, status));
    if (U_FAILURE(status) || !calendar) {
      calendar.reset(icu::Calendar::createInstance(icuTimeZone(*zone).release(), icu::Locale("en_US"), status));
      return false;
    }
    if (firstWeekday) calendar->setFirstDayOfWeek(UCalendarDaysOfWeek(*firstWeekday));
    if (minimumDays) calendar->setMinimalDaysInFirstWeek(uint8_t(*minimumDays));
    return identifier.isEmpty() || QString::fromLatin1(calendar->getType()) == identifier;
  }

  // An independent calendar with the same settings (the caller holds the lock).
  std::unique_ptr<Impl> duplicate() const {
    auto twin = std::make_unique<Impl>();
    twin->identifier = identifier;
    twin->locale = locale;
    twin->zone = zone;
    twin->calendar.reset(calendar->clone());
    twin->firstWeekday = firstWeekday;
    twin->minimumDays = minimumDays;
    return twin;
  }

  // A private copy to compute with, so that the lock is not held during the computation.
  std::unique_ptr<icu::Calendar> copy() const {
    std::lock_guard lock(mutex);
    return std::unique_ptr<icu::Calendar>(calendar->clone());
  }
};

namespace {

struct UnitField {
  NSCalendarUnit unit;
  Field field;
  UCalendarDateFields icu;
};

// Largest first: the order in which components are added and differences are taken. The year for
// the week of the year comes before the year, so that a plain year wins where both are set.
constexpr UnitField kUnits[] = {
    {NSCalendarUnitEra, Field::Era, UCAL_ERA},
    {NSCalendarUnitYearForWeekOfYear, Field::YearForWeekOfYear, UCAL_YEAR_WOY},
    {NSCalendarUnitYear, Field::Year, UCAL_YEAR},
    {NSCalendarUnitQuarter, Field::Quarter, UCAL_MONTH},
    {NSCalendarUnitMonth, Field::Month, UCAL_MONTH},
    {NSWeekCalendarUnit, Field::Week, UCAL_WEEK_OF_YEAR},
    {NSCalendarUnitWeekOfYear, Field::WeekOfYear, UCAL_WEEK_OF_YEAR},
    {NSCalendarUnitWeekOfMonth, Field::WeekOfMonth, UCAL_WEEK_OF_MONTH},
    {NSCalendarUnitWeekdayOrdinal, Field::WeekdayOrdinal, UCAL_DAY_OF_WEEK_IN_MONTH},
    {NSCalendarUnitWeekday, Field::Weekday, UCAL_DAY_OF_WEEK},
    {NSCalendarUnitDay, Field::Day, UCAL_DATE},
    {NSCalendarUnitHour, Field::Hour, UCAL_HOUR_OF_DAY},
    {NSCalendarUnitMinute, Field::Minute, UCAL_MINUTE},
    {NSCalendarUnitSecond, Field::Second, UCAL_SECOND},
    {NSCalendarUnitNanosecond, Field::Nanosecond, UCAL_MILLISECOND},
};

constexpr NSInteger kInt32Max = std::numeric_limits<int32_t>::max();

bool fitsInt32(NSInteger value) { return value >= -kInt32Max && value <= kInt32Max; }

// ICU takes 32-bit amounts; larger ones go in steps.
void addAmount(icu::Calendar &calendar, UCalendarDateFields field, NSInteger amount, bool wrap, UErrorCode &status) {
  while (amount != 0 && U_SUCCESS(status)) {
    const NSInteger step = std::clamp(amount, -kInt32Max, kInt32Max);
    if (wrap)
      calendar.roll(field, int32_t(step), status);
    else
      calendar.add(field, int32_t(step), status);
    amount -= step;
  }
}

// The start of the day, week, month, ... that holds the calendar's current time, at the first
// moment that exists on the wall clock.
std::optional<UDate> truncate(const icu::Calendar &source, NSCalendarUnit unit) {
  std::unique_ptr<icu::Calendar> c(source.clone());
  c->setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
  c->setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
  UErrorCode status = U_ZERO_ERROR;
  const UDate now = c->getTime(status);
  const auto get = [&](UCalendarDateFields f) { return c->get(f, status); };
  const int32_t era = get(UCAL_ERA), year = get(UCAL_YEAR), month = get(UCAL_MONTH), day = get(UCAL_DATE);
  const int32_t weekday = get(UCAL_DAY_OF_WEEK), yearForWeek = get(UCAL_YEAR_WOY);
  const int32_t minute = get(UCAL_MINUTE), second = get(UCAL_SECOND), millis = get(UCAL_MILLISECOND);
  if (U_FAILURE(status)) return std::nullopt;
  const auto atMidnight = [&](int32_t y, int32_t m, int32_t d) {
    c->clear();
    c->set(UCAL_ERA, era);
    c->set(y, m, d);
    return c->getTime(status);
  };
  UDate start = now;
  switch (unit) {
  case NSCalendarUnitYear: start = atMidnight(year, UCAL_JANUARY, 1); break;
  case NSCalendarUnitQuarter: start = atMidnight(year, month / 3 * 3, 1); break;
  case NSCalendarUnitMonth: start = atMidnight(year, month, 1); break;
  case NSCalendarUnitDay:
  case NSCalendarUnitWeekday: start = atMidnight(year, month, day); break;
  case NSWeekCalendarUnit:
  case NSCalendarUnitWeekOfYear:
  case NSCalendarUnitWeekOfMonth: {
    const int32_t back = (weekday - c->getFirstDayOfWeek(status) + 7) % 7;
    start = atMidnight(year, month, day - back);
    break;
  }
  case NSCalendarUnitYearForWeekOfYear:
    c->clear();
    c->set(UCAL_YEAR_WOY, yearForWeek);
    c->set(UCAL_WEEK_OF_YEAR, 1);
    c->set(UCAL_DAY_OF_WEEK, c->getFirstDayOfWeek(status));
    start = c->getTime(status);
    break;
  // Below a day the wall clock and absolute time move together.
  case NSCalendarUnitHour: start = now - ((minute * 60 + second) * 1000.0 + millis); break;
  case NSCalendarUnitMinute: start = now - (second * 1000.0 + millis); break;
  case NSCalendarUnitSecond: start = now - millis; break;
  default: return std::nullopt;
  }
  if (U_FAILURE(status)) return std::nullopt;
  return start;
}

UCalendarDateFields stepField(NSCalendarUnit unit) {
  switch (unit) {
  case NSCalendarUnitYear: return UCAL_YEAR;
  case NSCalendarUnitYearForWeekOfYear: return UCAL_YEAR_WOY;
  case NSCalendarUnitQuarter:
  case NSCalendarUnitMonth: return UCAL_MONTH;
  case NSWeekCalendarUnit:
  case NSCalendarUnitWeekOfYear:
  case NSCalendarUnitWeekOfMonth: return UCAL_WEEK_OF_YEAR;
  case NSCalendarUnitHour: return UCAL_HOUR_OF_DAY;
  case NSCalendarUnitMinute: return UCAL_MINUTE;
  case NSCalendarUnitSecond: return UCAL_SECOND;
  default: return UCAL_DATE;
  }
}

} // namespace

namespace platform::icu_bridge {

NSCalendarPtr calendarForLocale(const NSLocalePtr &locale) {
  // Building an ICU calendar loads locale data; the current calendar is asked for often, so a
  // prototype per locale and zone is kept and copied.
  static std::mutex mutex;
  static std::map<std::pair<std::string, QString>, NSCalendarPtr> prototypes;
  const NSTimeZonePtr zone = NSTimeZone::defaultTimeZone();
  const auto key = std::make_pair(locale->icuName(), zone->name());
  NSCalendarPtr prototype;
  {
    std::lock_guard lock(mutex);
    prototype = prototypes[key];
  }
  if (!prototype) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> probe(icu::Calendar::createInstance(icuLocale(*locale), status));
    auto impl = std::make_unique<NSCalendar::Impl>();
    impl->identifier = U_SUCCESS(status) ? QString::fromLatin1(probe->getType()) : NSCalendarIdentifierGregorian;
    impl->locale = locale;
    impl->zone = zone;
    impl->rebuild();
    prototype = std::make_shared<NSCalendar>(std::move(impl));
    std::lock_guard lock(mutex);
    prototypes[key] = prototype;
  }
  return prototype->copy();
}

} // namespace platform::icu_bridge

NSCalendar::NSCalendar(const QString &calendarIdentifier) : d(std::make_unique<Impl>()) {
  d->identifier = calendarIdentifier;
  d->locale = NSLocale::currentLocale();
  d->zone = NSTimeZone::defaultTimeZone();
  if (!d->rebuild()) {
    d->identifier = QString::fromLatin1(d->calendar->getType());
  }
}

NSCalendar::NSCalendar(std::unique_ptr<Impl> impl) : d(std::move(impl)) {}

NSCalendar::~NSCalendar() = default;

NSCalendarPtr NSCalendar::copy() const {
  std::lock_guard lock(d->mutex);
  return std::make_shared<NSCalendar>(d->duplicate());
}

NSCalendarPtr NSCalendar::calendarWithIdentifier(const QString &calendarIdentifier) {
  auto calendar = std::make_shared<NSCalendar>(calendarIdentifier);
  return calendar->calendarIdentifier() == calendarIdentifier ? calendar : nullptr;
}

NSCalendarPtr NSCalendar::currentCalendar() { return calendarForLocale(NSLocale::currentLocale()); }

QString NSCalendar::calendarIdentifier() const {
  std::lock_guard lock(d->mutex);
  return d->identifier;
}

NSLocalePtr NSCalendar::locale() const {
  std::lock_guard lock(d->mutex);
  return d->locale;
}

void NSCalendar::setLocale(const NSLocalePtr &locale) {
  std::lock_guard lock(d->mutex);
  d->locale = locale ? locale : NSLocale::currentLocale();
  d->rebuild();
}

NSTimeZonePtr NSCalendar::timeZone() const {
  std::lock_guard lock(d->mutex);
  return d->zone;
}

void NSCalendar::setTimeZone(const NSTimeZonePtr &zone) {
  std::lock_guard lock(d->mutex);
  d->zone = zone ? zone : NSTimeZone::defaultTimeZone();
  d->calendar->adoptTimeZone(icuTimeZone(*d->zone).release());
}

NSUInteger NSCalendar::firstWeekday() const {
  std::lock_guard lock(d->mutex);
  UErrorCode status = U_ZERO_ERROR;
  return NSUInteger(d->calendar->getFirstDayOfWeek(status));
}

void NSCalendar::setFirstWeekday(NSUInteger weekday) {
  if (weekday < 1 || weekday > 7) return;
  std::lock_guard lock(d->mutex);
  d->firstWeekday = weekday;
  d->calendar->setFirstDayOfWeek(UCalendarDaysOfWeek(weekday));
}

NSUInteger NSCalendar::minimumDaysInFirstWeek() const {
  std::lock_guard lock(d->mutex);
  return d->calendar->getMinimalDaysInFirstWeek();
}

void NSCalendar::setMinimumDaysInFirstWeek(NSUInteger days) {
  if (days < 1 || days > 7) return;
  std::lock_guard lock(d->mutex);
  d->minimumDays = days;
  d->calendar->setMinimalDaysInFirstWeek(uint8_t(days));
}

NSDateComponentsPtr NSCalendar::components(NSCalendarUnit units, const NSDate &date) const {
  auto result = std::make_shared<NSDateComponents>();
  std::lock_guard lock(d->mutex);
  UErrorCode status = U_ZERO_ERROR;
  icu::Calendar &c = *d->calendar;
  c.setTime(toUDate(date), status);
  for (const auto &u : kUnits) {
    if (!(units & u.unit)) continue;
    NSInteger value = c.get(u.icu, status);
    if (u.unit == NSCalendarUnitMonth)
      value += 1;
    else if (u.unit == NSCalendarUnitQuarter)
      value = value / 3 + 1;
    else if (u.unit == NSCalendarUnitNanosecond) {
      const double seconds = date.timeIntervalSinceReferenceDate();
      value = NSInteger((seconds - std::floor(seconds)) * 1e9);
    }
    result->setValueForField(u.field, value);
  }
  if (U_FAILURE(status)) return nullptr;
  if (units & NSCalendarUnitTimeZone) result->setTimeZone(d->zone);
  if (units & NSCalendarUnitCalendar) {
    result->setCalendar(std::make_shared<NSCalendar>(d->duplicate()));
  }
  return result;
}

NSInteger NSCalendar::component(NSCalendarUnit unit, const NSDate &date) const {
  const auto parts = components(unit, date);
  for (const auto &u : kUnits)
    if (u.unit == unit) return parts ? parts->valueForField(u.field) : NSDateComponentUndefined;
  return NSDateComponentUndefined;
}

std::optional<NSDate> NSCalendar::dateFromComponents(const NSDateComponents &parts) const {
  const std::unique_ptr<icu::Calendar> c = d->copy();
  if (parts.timeZone()) c->adoptTimeZone(icuTimeZone(*parts.timeZone()).release());
  c->clear();
  if (!parts.hasField(Field::Year) && !parts.hasField(Field::YearForWeekOfYear)) c->set(UCAL_YEAR, 1);
  if (parts.hasField(Field::Quarter) && !parts.hasField(Field::Month)) {
    if (!fitsInt32(parts.quarter())) return std::nullopt;
    c->set(UCAL_MONTH, int32_t((parts.quarter() - 1) * 3));
  }
  for (const auto &u : kUnits) {
    if (!parts.hasField(u.field) || u.unit == NSCalendarUnitQuarter || u.unit == NSCalendarUnitNanosecond) continue;
    const NSInteger value = parts.valueForField(u.field) - (u.unit == NSCalendarUnitMonth ? 1 : 0);
    if (!fitsInt32(value)) return std::nullopt;
    c->set(u.icu, int32_t(value));
  }
  UErrorCode status = U_ZERO_ERROR;
  UDate millis = c->getTime(status);
  if (U_FAILURE(status)) return std::nullopt;
  if (parts.hasField(Field::Nanosecond)) millis += double(parts.nanosecond()) / 1e6;
  return fromUDate(millis);
}

std::optional<NSDate> NSCalendar::dateByAddingComponents(const NSDateComponents &parts, const NSDate &date,
                                                         NSCalendarOptions options) const {
  const std::unique_ptr<icu::Calendar> c = d->copy();
  UErrorCode status = U_ZERO_ERROR;
  c->setTime(toUDate(date), status);
  const bool wrap = options & NSCalendarWrapComponents;
  for (const auto &u : kUnits) {
    if (!parts.hasField(u.field) || u.unit == NSCalendarUnitNanosecond) continue;
    const NSInteger amount = parts.valueForField(u.field);
    if (u.unit == NSCalendarUnitQuarter) {
      if (!fitsInt32(amount) || !fitsInt32(amount * 3)) return std::nullopt;
      addAmount(*c, UCAL_MONTH, amount * 3, wrap, status);
    } else {
      addAmount(*c, u.icu, amount, wrap, status);
    }
  }
  UDate millis = c->getTime(status);
  if (U_FAILURE(status)) return std::nullopt;
  if (parts.hasField(Field::Nanosecond)) millis += double(parts.nanosecond()) / 1e6;
  return fromUDate(millis);
}

NSDateComponentsPtr NSCalendar::components(NSCalendarUnit units, const NSDate &fromDate, const NSDate &toDate,
                                           NSCalendarOptions) const {
  const std::unique_ptr<icu::Calendar> c = d->copy();
  auto result = std::make_shared<NSDateComponents>();
  UErrorCode status = U_ZERO_ERROR;
  const UDate target = toUDate(toDate);
  c->setTime(toUDate(fromDate), status);
  for (const auto &u : kUnits) {
    if (!(units & u.unit) || u.unit == NSCalendarUnitNanosecond) continue;
    if (u.unit == NSCalendarUnitQuarter) {
      // Whole quarters only: step back what the month difference took beyond them.
      const UDate before = c->getTime(status);
      const int32_t quarters = c->fieldDifference(target, UCAL_MONTH, status) / 3;
      c->setTime(before, status);
      c->add(UCAL_MONTH, quarters * 3, status);
      result->setQuarter(quarters);
      continue;
    }
    result->setValueForField(u.field, c->fieldDifference(target, u.icu, status));
  }
  if (units & NSCalendarUnitNanosecond) result->setNanosecond(NSInteger((target - c->getTime(status)) * 1e6));
  if (U_FAILURE(status)) return nullptr;
  return result;
}

NSRange NSCalendar::rangeOfUnit(NSCalendarUnit smaller, NSCalendarUnit larger, const NSDate &date) const {
  const auto isWeek = [](NSCalendarUnit u) {
    return u == NSWeekCalendarUnit || u == NSCalendarUnitWeekOfYear || u == NSCalendarUnitWeekOfMonth;
  };
  std::optional<UCalendarDateFields> field;
  if ((smaller == NSCalendarUnitDay || smaller == NSCalendarUnitWeekday) && isWeek(larger))
    field = UCAL_DAY_OF_WEEK;
  else if (smaller == NSCalendarUnitDay && larger == NSCalendarUnitMonth)
    field = UCAL_DATE;
  else if (smaller == NSCalendarUnitDay && larger == NSCalendarUnitYear)
    field = UCAL_DAY_OF_YEAR;
  else if (smaller == NSCalendarUnitMonth && larger == NSCalendarUnitYear)
    field = UCAL_MONTH;
  else if (smaller == NSCalendarUnitWeekOfMonth && larger == NSCalendarUnitMonth)
    field = UCAL_WEEK_OF_MONTH;
  else if (smaller == NSCalendarUnitWeekOfYear && larger == NSCalendarUnitYear)
    field = UCAL_WEEK_OF_YEAR;
  else if (smaller == NSCalendarUnitHour && larger == NSCalendarUnitDay)
    field = UCAL_HOUR_OF_DAY;
  else if (smaller == NSCalendarUnitMinute && larger == NSCalendarUnitHour)
    field = UCAL_MINUTE;
  else if (smaller == NSCalendarUnitSecond && larger == NSCalendarUnitMinute)
    field = UCAL_SECOND;
  if (!field) return NSNotFoundRange();
  const std::unique_ptr<icu::Calendar> c = d->copy();
  UErrorCode status = U_ZERO_ERROR;
  c->setTime(toUDate(date), status);
  const int32_t low = c->getActualMinimum(*field, status);
  const int32_t high = c->getActualMaximum(*field, status);
  if (U_FAILURE(status) || high < low) return NSNotFoundRange();
  // Months count from 1 here, from 0 in ICU.
  const int32_t shift = *field == UCAL_MONTH ? 1 : 0;
  return NSMakeRange(NSUInteger(low + shift), NSUInteger(high - low + 1));
}

bool NSCalendar::rangeOfUnit(NSCalendarUnit unit, NSDate *startDate, NSTimeInterval *interval,
                             const NSDate &date) const {
  const std::unique_ptr<icu::Calendar> c = d->copy();
  UErrorCode status = U_ZERO_ERROR;
  c->setTime(toUDate(date), status);
  const auto start = truncate(*c, unit);
  if (!start) return false;
  c->setTime(*start, status);
  c->add(stepField(unit), unit == NSCalendarUnitQuarter ? 3 : 1, status);
  const UDate end = c->getTime(status);
  if (U_FAILURE(status)) return false;
  if (startDate) *startDate = fromUDate(*start);
  if (interval) *interval = (end - *start) / 1000.0;
  return true;
}

NSDate NSCalendar::startOfDayForDate(const NSDate &date) const {
  NSDate start = date;
  rangeOfUnit(NSCalendarUnitDay, &start, nullptr, date);
  return start;
}
