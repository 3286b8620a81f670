#pragma once
// A time zone of the IANA database (or a fixed offset from GMT).

#include "NSDate.h"
#include "NSObjCRuntime.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class NSTimeZone;
using NSTimeZonePtr = std::shared_ptr<NSTimeZone>;

// Posted when resetSystemTimeZone finds that the system's zone has changed.
inline const QString NSSystemTimeZoneDidChangeNotification = QStringLiteral("NSSystemTimeZoneDidChangeNotification");

class NSTimeZone {
public:
  // A zone by IANA name ("Europe/Berlin", "GMT", "UTC"); an abbreviation of the abbreviation
  // dictionary ("PST") is accepted too. Null when no such zone exists.
  static NSTimeZonePtr timeZoneWithName(const QString &name);
  // A zone by abbreviation through the abbreviation dictionary; null when unknown.
  static NSTimeZonePtr timeZoneWithAbbreviation(const QString &abbreviation);
  // A fixed offset, named like "GMT+0100"; null beyond 18 hours.
  static NSTimeZonePtr timeZoneForSecondsFromGMT(NSInteger seconds);

  // The machine's zone (the TZ environment variable, else the system setting), read once until
  // resetSystemTimeZone.
  static NSTimeZonePtr systemTimeZone();
  // Forgets the cached system zone and reads it again; announces a change with
  // NSSystemTimeZoneDidChangeNotification.
  static void resetSystemTimeZone();
  // The zone the process works in: the system zone unless one was set. Null resets it.
  static NSTimeZonePtr defaultTimeZone();
  static void setDefaultTimeZone(const NSTimeZonePtr &zone);
  // A zone that always answers as the default zone does at the time of the call.
  static NSTimeZonePtr localTimeZone();

  static QStringList knownTimeZoneNames();
  static QMap<QString, QString> abbreviationDictionary();

  QString name() const;
  QString abbreviation() const { return abbreviationForDate(NSDate::date()); }
  // The short name at that date ("PST", "PDT"), or the offset ("GMT+1") where the zone has none.
  QString abbreviationForDate(const NSDate &date) const;
  NSInteger secondsFromGMT() const { return secondsFromGMTForDate(NSDate::date()); }
  NSInteger secondsFromGMTForDate(const NSDate &date) const;
  bool isDaylightSavingTime() const { return isDaylightSavingTimeForDate(NSDate::date()); }
  bool isDaylightSavingTimeForDate(const NSDate &date) const;
  NSTimeInterval daylightSavingTimeOffset() const { return daylightSavingTimeOffsetForDate(NSDate::date()); }
  NSTimeInterval daylightSavingTimeOffsetForDate(const NSDate &date) const;
  std::optional<NSDate> nextDaylightSavingTimeTransitionAfterDate(const NSDate &date) const;

  bool isEqualToTimeZone(const NSTimeZone &other) const;
  QString description() const;

  // Internal to platform/Foundation.
  struct Impl;
  explicit NSTimeZone(std::shared_ptr<const Impl> impl) : d(std::move(impl)) {}
  std::shared_ptr<const Impl> resolved() const; // the default zone's for the local zone

private:
  std::shared_ptr<const Impl> d; // null for the local zone
};
