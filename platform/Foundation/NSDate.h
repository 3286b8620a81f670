#pragma once
// A point in time: seconds since 1 January 2001 00:00:00 UTC.

#include "NSObjCRuntime.h"

#include <QMetaType>
#include <QString>

class QDateTime;

class NSDate {
public:
  NSDate() = default; // the reference date
  explicit NSDate(NSTimeInterval sinceReferenceDate) : m_seconds(sinceReferenceDate) {}

  static NSDate date(); // now, on the one clock
  static NSDate dateWithTimeIntervalSinceNow(NSTimeInterval seconds);
  static NSDate dateWithTimeIntervalSince1970(NSTimeInterval seconds);
  static NSDate dateWithTimeIntervalSinceReferenceDate(NSTimeInterval seconds) { return NSDate(seconds); }
  static NSDate distantPast();
  static NSDate distantFuture();
  static NSDate fromQDateTime(const QDateTime &dateTime);

  NSTimeInterval timeIntervalSinceReferenceDate() const { return m_seconds; }
  NSTimeInterval timeIntervalSince1970() const;
  NSTimeInterval timeIntervalSinceNow() const;
  NSTimeInterval timeIntervalSinceDate(const NSDate &other) const { return m_seconds - other.m_seconds; }
  NSDate dateByAddingTimeInterval(NSTimeInterval seconds) const { return NSDate(m_seconds + seconds); }
  QDateTime toQDateTime() const; // UTC

  NSComparisonResult compare(const NSDate &other) const;
  bool isEqualToDate(const NSDate &other) const { return m_seconds == other.m_seconds; }
  NSDate earlierDate(const NSDate &other) const { return m_seconds <= other.m_seconds ? *this : other; }
  NSDate laterDate(const NSDate &other) const { return m_seconds >= other.m_seconds ? *this : other; }
  QString description() const; // "2001-01-01 00:00:00 +0000"

  friend bool operator==(const NSDate &a, const NSDate &b) { return a.m_seconds == b.m_seconds; }
  friend auto operator<=>(const NSDate &a, const NSDate &b) { return a.m_seconds <=> b.m_seconds; }

private:
  NSTimeInterval m_seconds = 0.0;
};

Q_DECLARE_METATYPE(NSDate)

inline constexpr NSTimeInterval NSTimeIntervalSince1970 = 978307200.0;
