#include "NSDate.h"

#include "NSClock.h"

#include <QDateTime>
#include <QTimeZone>

#include <cmath>

NSDate NSDate::date() { return NSDate(NSClock::now()); }

NSDate NSDate::dateWithTimeIntervalSinceNow(NSTimeInterval seconds) { return NSDate(NSClock::now() + seconds); }

NSDate NSDate::dateWithTimeIntervalSince1970(NSTimeInterval seconds) {
  return NSDate(seconds - NSTimeIntervalSince1970);
}

// The platform's far dates: year 0001 and year 4001.
NSDate NSDate::distantPast() { return NSDate(-63114076800.0); }
NSDate NSDate::distantFuture() { return NSDate(63113904000.0); }

NSDate NSDate::fromQDateTime(const QDateTime &dateTime) {
  return dateWithTimeIntervalSince1970(dateTime.toMSecsSinceEpoch() / 1000.0);
}

NSTimeInterval NSDate::timeIntervalSince1970() const { return m_seconds + NSTimeIntervalSince1970; }

NSTimeInterval NSDate::timeIntervalSinceNow() const { return m_seconds - NSClock::now(); }

QDateTime NSDate::toQDateTime() const {
  return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(timeIntervalSince1970() * 1000.0)), QTimeZone::utc());
}

NSComparisonResult NSDate::compare(const NSDate &other) const {
  if (m_seconds < other.m_seconds) return NSOrderedAscending;
  if (m_seconds > other.m_seconds) return NSOrderedDescending;
  return NSOrderedSame;
}

QString NSDate::description() const {
  return toQDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral(" +0000");
}
