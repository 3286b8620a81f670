#include "LMRObjectMappingUtils.h"

#include "Foundation/NSNull.h"
#include "Foundation/dispatch.h"

bool LMRObjectMappingUtils::isBasicType(const QVariant &value) {
  return NSNull::isNull(value) || value.typeId() == QMetaType::QString || isNumber(value);
}

bool LMRObjectMappingUtils::isNumber(const QVariant &value) {
  switch (value.typeId()) {
  case QMetaType::Bool:
  case QMetaType::Int:
  case QMetaType::UInt:
  case QMetaType::LongLong:
  case QMetaType::ULongLong:
  case QMetaType::Double:
  case QMetaType::Float:
  case QMetaType::Long:
  case QMetaType::ULong:
  case QMetaType::Short:
  case QMetaType::UShort:
  case QMetaType::Char:
  case QMetaType::SChar:
  case QMetaType::UChar: return true;
  default: return false;
  }
}

NSDateFormatterPtr LMRObjectMappingUtils::sharedDateFormatter() {
  static dispatch_once_t once;
  static NSDateFormatterPtr formatter;
  dispatch_once(&once, [] {
    formatter = std::make_shared<NSDateFormatter>();
    formatter->setLocale(NSLocale::localeWithLocaleIdentifier(QStringLiteral("en_US_POSIX")));
    formatter->setDateFormat(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.SSS Z"));
  });
  return formatter;
}

namespace {
// Days from 1 January 1970 to the civil date (proleptic Gregorian).
long long daysFromCivil(long long y, unsigned m, unsigned d) {
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = unsigned(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + (long long)doe - 719468;
}

bool isLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// "2014-03-05T14:07:09.250 -0800" exactly, with every field in range; nullopt otherwise.
std::optional<NSDate> parseSharedForm(const QString &text) {
  if (text.size() != 29) return std::nullopt;
  const auto digits = [&](int from, int count, int &value) {
    value = 0;
    for (int i = from; i < from + count; ++i) {
      const QChar c = text[i];
      if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
      value = value * 10 + (c.unicode() - '0');
    }
    return true;
  };
  const auto at = [&](int i, char c) { return text[i] == QLatin1Char(c); };
  int year, month, day, hour, minute, second, millis, zoneHours, zoneMinutes;
  if (!digits(0, 4, year) || !at(4, '-') || !digits(5, 2, month) || !at(7, '-') || !digits(8, 2, day) || !at(10, 'T') ||
      !digits(11, 2, hour) || !at(13, ':') || !digits(14, 2, minute) || !at(16, ':') || !digits(17, 2, second) ||
      !at(19, '.') || !digits(20, 3, millis) || !at(23, ' ') || !(at(24, '+') || at(24, '-')) ||
      !digits(25, 2, zoneHours) || !digits(27, 2, zoneMinutes))
    return std::nullopt;
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (year < 1 || month < 1 || month > 12 || day < 1 || day > kDays[month - 1] + (month == 2 && isLeap(year)) ||
      hour > 23 || minute > 59 || second > 59 || zoneHours > 23 || zoneMinutes > 59)
    return std::nullopt;
  const long long offset = (at(24, '-') ? -1 : 1) * (zoneHours * 3600LL + zoneMinutes * 60LL);
  const long long unixSeconds =
      daysFromCivil(year, unsigned(month), unsigned(day)) * 86400 + hour * 3600LL + minute * 60LL + second - offset;
  return NSDate::dateWithTimeIntervalSince1970(double(unixSeconds * 1000 + millis) / 1000.0);
}
} // namespace

std::optional<NSDate> LMRObjectMappingUtils::dateFromString(const NSDateFormatterPtr &formatter, const QString &text) {
  if (!formatter) return std::nullopt;
  if (formatter == sharedDateFormatter())
    if (auto date = parseSharedForm(text)) return date;
  return formatter->dateFromString(text);
}

QString LMRObjectMappingUtils::stringForDate(const NSDate &date) { return sharedDateFormatter()->stringFromDate(date); }

bool LMRObjectMappingUtils::isValueType(const LMRPropertyDescription &property) {
  return property.isScalar() || property.storage != LMRPropertyDescription::Storage::Strong;
}
