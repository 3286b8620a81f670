#include "Dates/NSDate+QVAdditions.h"

#include "Foundation/NSCalendar.h"
#include "Foundation/NSDateComponents.h"
#include "Foundation/NSLocale.h"
#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSStringFormat.h"
#include "Foundation/NSTimeZone.h"

#include <QHash>

#include <cmath>
#include <memory>

namespace QV {

namespace {

// Gregorian in GMT with ISO-8601 weeks (Monday first, four days in the first week), per thread.
const NSCalendar &gmtCalendar() {
  thread_local const NSCalendarPtr calendar = [] {
    auto c = NSCalendar::calendarWithIdentifier(NSCalendarIdentifierGregorian);
    c->setTimeZone(NSTimeZone::timeZoneWithName(QStringLiteral("GMT")));
    c->setFirstWeekday(2);
    c->setMinimumDaysInFirstWeek(4);
    return c;
  }();
  return *calendar;
}

bool sameFields(const NSCalendar &calendar, NSCalendarUnit units, const NSDate &a, const NSDate &b) {
  const auto x = calendar.components(units, a), y = calendar.components(units, b);
  return x->year() == y->year() && x->month() == y->month() && x->day() == y->day() &&
         x->weekOfYear() == y->weekOfYear() && x->yearForWeekOfYear() == y->yearForWeekOfYear();
}

constexpr NSCalendarUnit kDayUnits = NSCalendarUnitYear | NSCalendarUnitMonth | NSCalendarUnitDay;
constexpr NSCalendarUnit kWeekUnits = NSCalendarUnitYearForWeekOfYear | NSCalendarUnitWeekOfYear;

NSDate adding(const NSDateComponents &delta, const NSDate &date) {
  return NSCalendar::currentCalendar()->dateByAddingComponents(delta, date, 0).value_or(date);
}

QString localized(const char *key) { return NSLocalizedString(QString::fromUtf8(key)); }

QString localizedFormat(const char *key, const QVariantList &arguments) {
  return NSStringWithFormatArguments(localized(key), arguments);
}

std::shared_ptr<NSDateFormatter> newFormatter(const NSLocalePtr &locale) {
  auto formatter = std::make_shared<NSDateFormatter>();
  formatter->setLocale(locale);
  return formatter;
}

struct FixedFormatters {
  std::shared_ptr<NSDateFormatter> rfc1123, rfc850, asctime, writer;
};

// Fixed English formats, built once per thread (a formatter is not shared between threads).
const FixedFormatters &httpFormatters() {
  thread_local const FixedFormatters formatters = [] {
    const NSLocalePtr us = NSLocale::localeWithLocaleIdentifier(QStringLiteral("en_US"));
    const NSTimeZonePtr gmt = NSTimeZone::timeZoneWithAbbreviation(QStringLiteral("GMT"));
    auto make = [&](const char *pattern) {
      auto f = newFormatter(us);
      f->setTimeZone(gmt);
      f->setDateFormat(QString::fromLatin1(pattern));
      return f;
    };
    return FixedFormatters{make("EEE',' dd MMM yyyy HH':'mm':'ss z"), make("EEEE',' dd'-'MMM'-'yy HH':'mm':'ss z"),
                           make("EEE MMM d HH':'mm':'ss yyyy"), make("EEE',' dd MMM yyyy HH':'mm':'ss 'GMT'")};
  }();
  return formatters;
}

} // namespace

bool isEqualToDay(const NSDate &date, const NSDate &other) { return sameFields(gmtCalendar(), kDayUnits, date, other); }
bool isToday(const NSDate &date) { return isEqualToDay(date, NSDate::date()); }
bool isFuture(const NSDate &date) { return date > NSDate::date(); }
bool wasYesterday(const NSDate &date) { return isEqualToDay(date, dateWithDeltaDays(NSDate::date(), -1)); }
bool isEqualToWeek(const NSDate &date, const NSDate &other) {
  return sameFields(gmtCalendar(), kWeekUnits, date, other);
}
bool isThisWeek(const NSDate &date) { return isEqualToWeek(date, NSDate::date()); }
bool wasLastWeek(const NSDate &date) { return isEqualToWeek(date, dateWithDeltaWeeks(NSDate::date(), -1)); }
bool isNextWeek(const NSDate &date) { return isEqualToWeek(date, dateWithDeltaWeeks(NSDate::date(), 1)); }
bool wasLessThanAWeekAgo(const NSDate &date) {
  return !isFuture(date) && date > dateWithDeltaWeeks(NSDate::date(), -1);
}

NSDate dateWithDeltaDays(const NSDate &date, int days) {
  NSDateComponents delta;
  delta.setDay(days);
  return adding(delta, date);
}

NSDate dateWithDeltaWeeks(const NSDate &date, int weeks) {
  NSDateComponents delta;
  delta.setWeekOfYear(weeks);
  return adding(delta, date);
}

NSDate dateAtWeekStart(const NSDate &date) {
  NSDate start = date;
  NSTimeInterval length = 0;
  return NSCalendar::currentCalendar()->rangeOfUnit(NSCalendarUnitWeekOfYear, &start, &length, date) ? start : date;
}

NSDate dateForBeginningOfDay(const NSDate &date) { return NSCalendar::currentCalendar()->startOfDayForDate(date); }

NSDate dateForEndOfDay(const NSDate &date) {
  const NSCalendarPtr calendar = NSCalendar::currentCalendar();
  const auto c = calendar->components(kDayUnits, date);
  c->setHour(23);
  c->setMinute(59);
  c->setSecond(59);
  return calendar->dateFromComponents(*c).value_or(date);
}

NSDate dateForBeginningOfMonth(const NSDate &date) {
  const NSCalendarPtr calendar = NSCalendar::currentCalendar();
  const auto c = calendar->components(NSCalendarUnitYear | NSCalendarUnitMonth, date);
  c->setDay(1);
  c->setHour(0);
  c->setMinute(0);
  c->setSecond(0);
  return calendar->dateFromComponents(*c).value_or(date);
}

bool inSameWeekAs(const NSDate &date, const NSDate &other) {
  return sameFields(*NSCalendar::currentCalendar(), kWeekUnits, date, other);
}
bool lastWeek(const NSDate &date) { return inSameWeekAs(date, NSDate::date().dateByAddingTimeInterval(-604800)); }
bool thisWeek(const NSDate &date) { return inSameWeekAs(date, NSDate::date()); }
bool nextWeek(const NSDate &date) { return inSameWeekAs(date, NSDate::date().dateByAddingTimeInterval(604800)); }

QString daysFromToday(const NSDate &date) {
  if (isToday(date)) return localized("Today");
  const double seconds = -date.timeIntervalSinceNow();
  const int n = static_cast<int>(std::ceil(static_cast<float>(seconds / 86400.0)));
  return n == 1 ? localizedFormat("%d Day Ago", {1}) : localizedFormat("%d Days Ago", {n});
}

NSDateFormatter &dateFormatter() {
  thread_local const auto formatter = newFormatter(NSLocale::autoupdatingCurrentLocale());
  return *formatter;
}

QString dateStringFromDate(const NSDate &date, NSDateFormatterStyle dateStyle, NSDateFormatterStyle timeStyle,
                           bool isRelative) {
  // One formatter per combination, by a number: a text key cost more than the formatting it finds.
  thread_local QHash<qint64, std::shared_ptr<NSDateFormatter>> formatters;
  const qint64 key = (qint64(dateStyle) * 16 + qint64(timeStyle)) * 2 + (isRelative ? 1 : 0);
  auto &formatter = formatters[key];
  if (!formatter) {
    formatter = newFormatter(NSLocale::autoupdatingCurrentLocale());
    formatter->setDateStyle(dateStyle);
    formatter->setTimeStyle(timeStyle);
    formatter->setDoesRelativeDateFormatting(isRelative);
  }
  return formatter->stringFromDate(date);
}

QString shortDateStringFromDateNoRel(const NSDate &date) {
  return dateStringFromDate(date, NSDateFormatterShortStyle, NSDateFormatterNoStyle, false);
}
QString shortDateStringFromDate(const NSDate &date) {
  return dateStringFromDate(date, NSDateFormatterShortStyle, NSDateFormatterNoStyle, true);
}
QString mediumDateStringFromDate(const NSDate &date) {
  return dateStringFromDate(date, NSDateFormatterMediumStyle, NSDateFormatterNoStyle, true);
}
QString longDateStringFromDate(const NSDate &date) {
  return dateStringFromDate(date, NSDateFormatterLongStyle, NSDateFormatterNoStyle, true);
}
QString shortTimeStringFromDate(const NSDate &date) {
  return dateStringFromDate(date, NSDateFormatterNoStyle, NSDateFormatterShortStyle, true);
}

QString longDayStringFromDate(const NSDate &date) {
  NSDateFormatter &formatter = dateFormatter();
  formatter.setDateFormat(
      NSDateFormatter::dateFormatFromTemplate(QStringLiteral("EEEE"), 0, NSLocale::currentLocale()));
  return formatter.stringFromDate(date);
}
QString dayOfWeekFromDate(const NSDate &date) { return longDayStringFromDate(date); }

NSDateFormatter *dateFormatterWithTemplate(const QString &dateTemplate) {
  if (dateTemplate.isNull()) return nullptr;
  struct Entry {
    QString localeIdentifier;
    std::shared_ptr<NSDateFormatter> formatter;
  };
  thread_local QHash<QString, Entry> formatters;
  const NSLocalePtr locale = NSLocale::currentLocale();
  Entry &entry = formatters[dateTemplate];
  if (!entry.formatter || entry.localeIdentifier != locale->localeIdentifier()) {
    entry.formatter = newFormatter(locale);
    entry.formatter->setDateFormat(NSDateFormatter::dateFormatFromTemplate(dateTemplate, 0, locale));
    entry.localeIdentifier = locale->localeIdentifier();
  }
  return entry.formatter.get();
}

QString monthYearFromDate(const NSDate &date) {
  return dateFormatterWithTemplate(QStringLiteral("MMMM yyyy"))->stringFromDate(date);
}

QString postTimeStringFromDate(const NSDate &date) {
  if (isToday(date)) return shortTimeStringFromDate(date);
  if (wasYesterday(date)) return mediumDateStringFromDate(date);
  if (thisWeek(date)) return longDayStringFromDate(date);
  return mediumDateStringFromDate(date);
}

QString amPMStringFromDate(const NSDate &date) {
  const QString pattern =
      NSDateFormatter::dateFormatFromTemplate(QStringLiteral("hh:mma"), 0, NSLocale::currentLocale());
  if (pattern.isNull()) return {};
  const qsizetype a = pattern.indexOf(QLatin1Char('a'));
  if (a < 0) return {};
  NSDateFormatter &formatter = dateFormatter();
  formatter.setDateFormat(pattern.mid(a));
  return formatter.stringFromDate(date);
}

QString shortStandardTimeStringFromDate(const NSDate &date) {
  // Keeps the locale that was current at its first use, as the system's does.
  static const NSLocalePtr locale = NSLocale::currentLocale();
  thread_local const auto formatter = [] {
    auto f = newFormatter(locale);
    f->setTimeStyle(NSDateFormatterShortStyle);
    f->setDateStyle(NSDateFormatterNoStyle);
    return f;
  }();
  return formatter->stringFromDate(date);
}

QString mailLikeDescriptionFromDate(const NSDate &date) {
  if (isFuture(date)) return shortDateStringFromDateNoRel(date);
  if (isToday(date)) return shortTimeStringFromDate(date);
  if (wasLessThanAWeekAgo(date) && !wasYesterday(date)) return dayOfWeekFromDate(date);
  return shortDateStringFromDate(date);
}

QString dateStringWithDuration(NSTimeInterval seconds) {
  const auto s = static_cast<long long>(seconds);
  if (s >= 3600) return localizedFormat("%d:%02d:%02d", {s / 3600, (s / 60) % 60, s % 60});
  return localizedFormat("%d:%02d", {s / 60, s % 60});
}

QString stringWithDurationSongWithHours(NSTimeInterval seconds) {
  const auto s = static_cast<long long>(seconds);
  if (s >= 3600) return localizedFormat("%d:%02d", {s / 3600, (s / 60) % 60});
  return localizedFormat("%d:%02d", {s / 60, s % 60});
}

QString stringWithDurationRentalExpiration(NSTimeInterval seconds, bool *shouldWarn, bool abbreviated) {
  const float t = static_cast<float>(seconds);
  const int days = static_cast<int>(t / 86400.0f);
  const int hours = static_cast<int>(t / 3600.0f - 24.0f * static_cast<float>(days));
  const int minutes = static_cast<int>(t / 60.0f);
  if (shouldWarn) *shouldWarn = days == 0;
  if (days >= 2 && hours >= 2 && !abbreviated) return localizedFormat("Expires in %d days and %d hours", {days, hours});
  if (days == 1 && hours >= 2 && !abbreviated) return localizedFormat("Expires in 1 day and %d hours", {hours});
  if (days == 1) return localized("Expires in 1 day");
  if (days >= 2) return localizedFormat("Expires in %d days", {days});
  if (hours >= 2) return localizedFormat("Expires in %d hours", {hours});
  if (hours == 1) return localized("Expires in 1 hour");
  if (minutes == 0) return {};
  if (minutes < 2) return localized("1m Left");
  return localizedFormat("%dm Left", {minutes});
}

QString stringWithDurationRentalDuration(NSTimeInterval seconds) {
  const auto s = static_cast<long long>(seconds);
  const long long h = s / 3600, m = (s / 60) % 60;
  if (s >= 3600) {
    const bool plural = s >= 7200;
    if (m == 0) return localizedFormat(plural ? "%d hours" : "%d hour", {h});
    if (m == 1) return localizedFormat(plural ? "%d hours, %d minute" : "%d hour, %d minute", {h, 1});
    return localizedFormat(plural ? "%d hours, %d minutes" : "%d hour, %d minutes", {h, m});
  }
  if (m <= 0) return localized("less than a minute");
  if (s >= 61 && s <= 104) return localized("about a minute");
  if (m == 1) return localizedFormat("%d minute", {1});
  return localizedFormat("%d minutes", {m});
}

QString stringWithDurationLongMinutes(NSTimeInterval seconds) {
  return localizedFormat("%d minutes", {static_cast<long long>(seconds) / 60});
}

QString downloadDurationStringFromTime_Phone(NSTimeInterval seconds) { return dateStringWithDuration(seconds); }
QString downloadDurationStringFromTime(NSTimeInterval seconds) { return stringWithDurationRentalDuration(seconds); }

std::optional<NSDate> dateFromRFC1123(const QString &text) {
  if (text.isNull()) return std::nullopt;
  const FixedFormatters &f = httpFormatters();
  if (auto d = f.rfc1123->dateFromString(text)) return d;
  if (auto d = f.rfc850->dateFromString(text)) return d;
  return f.asctime->dateFromString(text);
}

QString rfc1123String(const NSDate &date) { return httpFormatters().writer->stringFromDate(date); }

} // namespace QV
