#pragma once
// Formats and parses dates with ICU patterns ("yyyy" the calendar year, "YYYY" the week-based
// year, "z" a zone abbreviation, ...) or with the locale's date and time styles. Thread-safe: one
// formatter may be shared by several threads.

#include "NSDate.h"
#include "NSLocale.h"
#include "NSObjCRuntime.h"
#include "NSTimeZone.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class NSDateFormatter;
using NSDateFormatterPtr = std::shared_ptr<NSDateFormatter>;

enum NSDateFormatterStyle : NSUInteger {
  NSDateFormatterNoStyle = 0,
  NSDateFormatterShortStyle = 1,
  NSDateFormatterMediumStyle = 2,
  NSDateFormatterLongStyle = 3,
  NSDateFormatterFullStyle = 4,
};

enum NSDateFormatterBehavior : NSUInteger {
  NSDateFormatterBehaviorDefault = 0,
  NSDateFormatterBehavior10_0 = 1000,
  NSDateFormatterBehavior10_4 = 1040,
};

class NSDateFormatter {
public:
  // The current locale, the default time zone, no styles and no format (formats to "").
  NSDateFormatter();
  ~NSDateFormatter();

  // Only the modern behaviour exists; the setting is kept for callers that choose it.
  static NSDateFormatterBehavior defaultFormatterBehavior();
  static void setDefaultFormatterBehavior(NSDateFormatterBehavior behavior);

  // The locale's best pattern for the fields of a template ("MMMMd", "hh:mma"); nil for a nil
  // template. Options are unused and must be 0.
  static QString dateFormatFromTemplate(const QString &dateTemplate, NSUInteger options, const NSLocalePtr &locale);
  // The date in the current locale and default zone with the given styles.
  static QString localizedStringFromDate(const NSDate &date, NSDateFormatterStyle dateStyle,
                                         NSDateFormatterStyle timeStyle);

  // The pattern in use: the one set, else the one the styles give.
  QString dateFormat() const;
  void setDateFormat(const QString &format);
  void setLocalizedDateFormatFromTemplate(const QString &dateTemplate);
  // Setting a style replaces a pattern that was set.
  NSDateFormatterStyle dateStyle() const;
  void setDateStyle(NSDateFormatterStyle style);
  NSDateFormatterStyle timeStyle() const;
  void setTimeStyle(NSDateFormatterStyle style);
  NSLocalePtr locale() const;
  void setLocale(const NSLocalePtr &locale); // null: the current locale
  NSTimeZonePtr timeZone() const;
  void setTimeZone(const NSTimeZonePtr &zone); // null: the default zone
  // With a date style, days next to today read as the locale's words ("Today", "Yesterday",
  // "Tomorrow").
  bool doesRelativeDateFormatting() const;
  void setDoesRelativeDateFormatting(bool relative);
  bool isLenient() const;
  void setLenient(bool lenient);

  QString stringFromDate(const NSDate &date) const;
  // Nil unless the whole text matches the pattern. Fields the pattern lacks default to
  // 1 January 2000 00:00:00; two-digit years fall in the 80 years before now and the 20 after.
  std::optional<NSDate> dateFromString(const QString &text) const;

  QStringList weekdaySymbols() const; // Sunday first
  QStringList shortWeekdaySymbols() const;
  QStringList standaloneWeekdaySymbols() const;
  QStringList monthSymbols() const; // January first
  QStringList shortMonthSymbols() const;
  QString AMSymbol() const;
  QString PMSymbol() const;

  struct Impl;

private:
  std::unique_ptr<Impl> d;
};
