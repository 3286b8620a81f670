#include "Sync/EDCoursePayload.h"

#include "Foundation/NSNull.h"
#include "Library/EDUtil.h"

#include <QDate>

#include <cmath>

namespace {

bool isSpaceOrTab(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); }
bool isWhitespaceOrNewline(QChar c) { return c.isSpace(); }

template <class Test> QString trimmed(const QString &text, Test test) {
  if (text.isNull()) return text;
  qsizetype from = 0, to = text.size();
  while (from < to && test(text[from]))
    ++from;
  while (to > from && test(text[to - 1]))
    --to;
  return from == 0 && to == text.size() ? text : text.mid(from, to - from);
}

bool isJSONNumber(const QVariant &v) {
  switch (v.metaType().id()) {
  case QMetaType::Int:
  case QMetaType::UInt:
  case QMetaType::LongLong:
  case QMetaType::ULongLong:
  case QMetaType::Double: return true;
  default: return false;
  }
}

} // namespace

QVariant EDCoursePayload::value(const QVariantMap &record, const QString &key) {
  return EDUtil::valueOrNilForKey(key, record);
}

QString EDCoursePayload::string(const QVariantMap &record, const QString &key) {
  const QVariant v = value(record, key);
  return v.metaType().id() == QMetaType::QString ? v.toString() : QString();
}

QString EDCoursePayload::trimmedOfWhitespaceAndNewlines(const QString &text) {
  return trimmed(text, isWhitespaceOrNewline);
}

QString EDCoursePayload::trimmedOfSpacesAndTabs(const QString &text) { return trimmed(text, isSpaceOrTab); }

bool EDCoursePayload::isBlank(const QString &text) {
  for (QChar c : text)
    if (!isSpaceOrTab(c)) return false;
  return true;
}

bool EDCoursePayload::boolean(const QVariantMap &record, const QString &key) {
  const QVariant v = value(record, key);
  return v.metaType().id() == QMetaType::Bool && v.toBool();
}

bool EDCoursePayload::isBoolean(const QVariantMap &record, const QString &key) {
  return value(record, key).metaType().id() == QMetaType::Bool;
}

std::optional<double> EDCoursePayload::number(const QVariantMap &record, const QString &key) {
  const QVariant v = value(record, key);
  if (!isJSONNumber(v)) return std::nullopt;
  return v.toDouble();
}

std::optional<qint64> EDCoursePayload::integer(const QVariantMap &record, const QString &key, bool digitsAccepted) {
  const QVariant v = value(record, key);
  if (isJSONNumber(v)) {
    if (v.metaType().id() != QMetaType::Double) return v.toLongLong();
    const double d = v.toDouble();
    if (!std::isfinite(d) || std::fabs(d) >= 9.2e18) return std::nullopt;
    return qint64(d);
  }
  if (!digitsAccepted || v.metaType().id() != QMetaType::QString) return std::nullopt;
  bool ok = false;
  const qint64 parsed = v.toString().trimmed().toLongLong(&ok);
  return ok ? std::optional<qint64>(parsed) : std::nullopt;
}

std::optional<NSDate> EDCoursePayload::date(const QVariantMap &record, const QString &key) {
  return dateForString(string(record, key));
}

namespace {

// The server's own layout, "2014-02-01T08:30:00.000 -0800", read without the formatter (which
// costs some microseconds a date, and a difference holds thousands); none for any other text.
std::optional<NSDate> dateInServerLayout(const QString &text) {
  if (text.size() != 29) return std::nullopt;
  auto digits = [&](int from, int count, int *value) {
    int v = 0;
    for (int i = from; i < from + count; ++i) {
      const char16_t c = text[i].unicode();
      if (c < u'0' || c > u'9') return false;
      v = v * 10 + (c - u'0');
    }
    *value = v;
    return true;
  };
  auto at = [&](int i, char16_t c) { return text[i].unicode() == c; };
  int year, month, day, hour, minute, second, millis, offsetHours, offsetMinutes;
  if (!digits(0, 4, &year) || !at(4, u'-') || !digits(5, 2, &month) || !at(7, u'-') || !digits(8, 2, &day) ||
      !at(10, u'T') || !digits(11, 2, &hour) || !at(13, u':') || !digits(14, 2, &minute) || !at(16, u':') ||
      !digits(17, 2, &second) || !at(19, u'.') || !digits(20, 3, &millis) || !at(23, u' ') ||
      !(at(24, u'+') || at(24, u'-')) || !digits(25, 2, &offsetHours) || !digits(27, 2, &offsetMinutes))
    return std::nullopt;
  if (year < 1 || !QDate::isValid(year, month, day) || hour > 23 || minute > 59 || second > 59 || offsetMinutes > 59)
    return std::nullopt;
  // Milliseconds since 1970, turned into a date the way the formatter's answer is, to the bit.
  const qint64 days = QDate(year, month, day).toJulianDay() - QDate(1970, 1, 1).toJulianDay();
  const qint64 offset = (offsetHours * 3600 + offsetMinutes * 60) * (at(24, u'-') ? -1 : 1);
  const qint64 ms = (days * 86400 + hour * 3600 + minute * 60 + second - offset) * 1000 + millis;
  return NSDate::dateWithTimeIntervalSince1970(double(ms) / 1000.0);
}

} // namespace

std::optional<NSDate> EDCoursePayload::dateForString(const QString &text) {
  if (text.isEmpty()) return std::nullopt;
  if (auto date = dateInServerLayout(text)) return date;
  return EDUtil::dateForQXServerFormattedString(text);
}

QVariantMap EDCoursePayload::object(const QVariantMap &record, const QString &key) {
  const QVariant v = value(record, key);
  return v.metaType().id() == QMetaType::QVariantMap ? v.toMap() : QVariantMap();
}

QVariantList EDCoursePayload::array(const QVariantMap &record, const QString &key) {
  const QVariant v = value(record, key);
  return v.metaType().id() == QMetaType::QVariantList ? v.toList() : QVariantList();
}

QStringList EDCoursePayload::stringList(const QVariantMap &record, const QString &key) {
  QStringList strings;
  for (const QVariant &element : array(record, key))
    if (element.metaType().id() == QMetaType::QString) strings << element.toString();
  return strings;
}

quint64 EDCoursePayload::unsigned64FromDecimalText(const QString &text) {
  bool ok = false;
  const quint64 parsed = text.toULongLong(&ok, 10);
  return ok ? parsed : 0;
}
