#include "Dates/QVCalendarDates.h"

#include "Foundation/NSLocale.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSUserDefaults.h"

#include <cstdint>

namespace {

struct DatesState {
  int weekStart = 1;
  NSDateFormatterPtr formatter;
  NSCalendarPtr calendar;
  NSDateFormatterPtr abbreviatedWithoutCommas, abbreviatedMonthDay;
  // Today and the span of absolute time it covers in the zone it was worked out in.
  bool hasToday = false;
  QVGregorianDate today;
  CFAbsoluteTime todayStart = 0, todayEnd = 0;
  QString todayZone;
};

DatesState &datesState() {
  static DatesState s;
  return s;
}

// Days since 1 January 1970 of a proleptic Gregorian date, and back.
std::int64_t daysFromCivil(std::int64_t y, int m, int d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void civilFromDays(std::int64_t z, QVGregorianDate &date) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const int d = int(doy - (153 * mp + 2) / 5 + 1);
  const int m = int(mp < 10 ? mp + 3 : mp - 9);
  date.year = std::int32_t(yoe + era * 400 + (m <= 2));
  date.month = std::int8_t(m);
  date.day = std::int8_t(d);
}

QString symbolAt(const QStringList &symbols, unsigned index) {
  return index < unsigned(symbols.size()) ? symbols.at(int(index)) : QString();
}

NSDateFormatterPtr abbreviatedFormatter(bool withoutCommas) {
  auto &s = datesState();
  NSDateFormatterPtr &formatter = withoutCommas ? s.abbreviatedWithoutCommas : s.abbreviatedMonthDay;
  if (formatter) return formatter;
  // No platform format types here: the locale's abbreviated patterns stand in for them.
  const NSLocalePtr locale = NSLocale::currentLocale();
  QString pattern;
  if (withoutCommas) {
    pattern = NSDateFormatter::dateFormatFromTemplate(QStringLiteral("EEEMMMdy"), 0, locale);
    pattern.remove(QLatin1Char(',')).remove(QChar(0x060C)); // Latin and Arabic commas
    pattern = pattern.simplified();
  } else {
    pattern = NSDateFormatter::dateFormatFromTemplate(QStringLiteral("MMMd"), 0, locale);
  }
  formatter = std::make_shared<NSDateFormatter>();
  formatter->setLocale(locale);
  formatter->setDateFormat(pattern);
  return formatter;
}

} // namespace

NSCalendarPtr QVSharedGregorianCalendar() {
  auto &s = datesState();
  if (!s.calendar) {
    s.calendar = NSCalendar::calendarWithIdentifier(NSCalendarIdentifierGregorian);
    s.calendar->setLocale(NSLocale::currentLocale());
  }
  return s.calendar;
}

NSDateFormatterPtr QVSharedDateFormatter() {
  auto &s = datesState();
  if (!s.formatter) {
    s.formatter = std::make_shared<NSDateFormatter>();
    s.formatter->setLocale(NSLocale::currentLocale());
    (void)s.formatter->stringFromDate(NSDate::date());
    QVUpdateWeekStart();
  }
  return s.formatter;
}

void QVUpdateWeekStart() {
  const QVariant stored = NSUserDefaults::standardUserDefaults()
                              ->persistentDomainForName(QVCalendarPreferencesDomain)
                              .value(QStringLiteral("WeekStart"));
  int candidate = 0;
  bool isNumber = false;
  const int chosen = stored.typeId() == QMetaType::QString ? stored.toString().toInt(&isNumber) : 0;
  if (isNumber && chosen >= 1 && chosen <= 7) {
    candidate = chosen;
  } else {
    auto calendar = NSCalendar::currentCalendar();
    candidate = calendar ? int(calendar->firstWeekday()) : 0;
  }
  if (candidate == 0) candidate = 1;
  auto &s = datesState();
  if (candidate == s.weekStart) return;
  s.weekStart = candidate;
  NSNotificationCenter::defaultCenter()->postNotificationName(CalWeekStartChangedNotification, {});
}

int QVCalendarFirstWeekday() {
  QVSharedDateFormatter();
  return datesState().weekStart - 1;
}

QVGregorianDate QVTodayGregorianDate() {
  auto &s = datesState();
  const NSTimeZonePtr zone = QVCopySystemTimeZone();
  const CFAbsoluteTime now = NSDate::date().timeIntervalSinceReferenceDate();
  if (s.hasToday && zone->name() == s.todayZone && now >= s.todayStart && now < s.todayEnd) return s.today;

  s.today = QVGregorianDateMake(QVGregorianDateFromAbsoluteTime(now, zone));
  s.todayZone = zone->name();
  s.todayStart = QVAbsoluteTimeFromGregorianDate(s.today, zone);
  QVGregorianDate tomorrow = s.today;
  civilFromDays(daysFromCivil(s.today.year, s.today.month, s.today.day) + 1, tomorrow);
  s.todayEnd = QVAbsoluteTimeFromGregorianDate(tomorrow, zone);
  // A day the zone skipped or a midnight that does not exist must not leave an empty span.
  if (s.todayEnd <= now) s.todayEnd = now + 1;
  if (s.todayStart > now) s.todayStart = now;
  s.hasToday = true;
  return s.today;
}

QVGregorianDate QVStartOfWeekForGregorianDate(const QVGregorianDate &date, const NSTimeZonePtr &zone) {
  (void)zone; // whole calendar days are the same in every zone, skipped days and DST included
  const std::int64_t days = daysFromCivil(date.year, date.month, date.day);
  const int weekday = int(((days + 4) % 7 + 7) % 7); // 1 January 1970 was a Thursday
  int back = weekday - (QVCalendarFirstWeekday());
  if (back < 0) back += 7;
  QVGregorianDate result = date;
  civilFromDays(days - back, result);
  return result;
}

QString QVShortWeekdaySymbol(unsigned index) { return symbolAt(QVSharedDateFormatter()->shortWeekdaySymbols(), index); }

QString QVStandaloneWeekdaySymbol(unsigned index) {
  return symbolAt(QVSharedDateFormatter()->standaloneWeekdaySymbols(), index);
}

QString QVMonthSymbol(unsigned month) {
  if (month == 0) return {};
  return symbolAt(QVSharedDateFormatter()->monthSymbols(), month - 1);
}

QString QVAbbreviatedDateStringForGregorianDate(const QVGregorianDate &date, bool withoutCommas) {
  const NSTimeZonePtr zone = QVCopySystemTimeZone();
  const NSDateFormatterPtr formatter = abbreviatedFormatter(withoutCommas);
  formatter->setTimeZone(zone);
  return formatter->stringFromDate(NSDate(QVAbsoluteTimeFromGregorianDate(date, zone)));
}

namespace QV::testing {

void resetCalendarDates() { datesState() = DatesState(); }

} // namespace QV::testing
