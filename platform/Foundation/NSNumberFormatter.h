#pragma once
// Writes and reads numbers in a locale's digits, separators and grouping. Thread-safe.

#include "NSLocale.h"
#include "NSObjCRuntime.h"

#include <QString>
#include <QVariant>

#include <memory>

class NSNumberFormatter;
using NSNumberFormatterPtr = std::shared_ptr<NSNumberFormatter>;

enum NSNumberFormatterStyle : NSUInteger {
  NSNumberFormatterNoStyle = 0,      // whole numbers, no grouping
  NSNumberFormatterDecimalStyle = 1, // the locale's grouping, up to three fraction digits
};

class NSNumberFormatter {
public:
  // No style, the current locale.
  NSNumberFormatter();
  ~NSNumberFormatter();

  static QString localizedStringFromNumber(const QVariant &number, NSNumberFormatterStyle style);

  NSNumberFormatterStyle numberStyle() const;
  // Also puts grouping and digit counts back to the style's own.
  void setNumberStyle(NSNumberFormatterStyle style);
  NSLocalePtr locale() const;
  void setLocale(const NSLocalePtr &locale); // null: the current locale
  bool usesGroupingSeparator() const;
  void setUsesGroupingSeparator(bool uses);
  NSUInteger minimumIntegerDigits() const;
  void setMinimumIntegerDigits(NSUInteger digits);
  // Higher digits are dropped beyond it.
  NSUInteger maximumIntegerDigits() const;
  void setMaximumIntegerDigits(NSUInteger digits);
  NSUInteger minimumFractionDigits() const;
  void setMinimumFractionDigits(NSUInteger digits);
  // Rounded half to even beyond it.
  NSUInteger maximumFractionDigits() const;
  void setMaximumFractionDigits(NSUInteger digits);

  // Nil (a null QString) for a value that is not a number.
  QString stringFromNumber(const QVariant &number) const;
  // A long long for a whole number, else a double; invalid unless the whole text is a number.
  QVariant numberFromString(const QString &text) const;

  struct Impl;

private:
  std::unique_ptr<Impl> d;
};
