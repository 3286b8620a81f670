#pragma once
// Numbers are QVariants that keep the kind they were made with (char, short, int, long, long long,
// unsigned long long, float, double, bool), as the platform's number objects keep their type
// encoding: bindings and serializers decide by it. The reads below also accept strings (read as
// the platform's string reads them), and answer 0 for nil and NSNull.

#include "NSObjCRuntime.h"

#include <QString>
#include <QVariant>

struct NSNumber {
  static QVariant numberWithChar(char v) { return QVariant::fromValue(v); }
  static QVariant numberWithUnsignedChar(unsigned char v) { return QVariant::fromValue(v); }
  static QVariant numberWithShort(short v) { return QVariant::fromValue(v); }
  static QVariant numberWithUnsignedShort(unsigned short v) { return QVariant::fromValue(v); }
  static QVariant numberWithInt(int v) { return QVariant::fromValue(v); }
  static QVariant numberWithUnsignedInt(unsigned int v) { return QVariant::fromValue(v); }
  static QVariant numberWithLong(long v) { return QVariant::fromValue(v); }
  static QVariant numberWithUnsignedLong(unsigned long v) { return QVariant::fromValue(v); }
  static QVariant numberWithLongLong(long long v) { return QVariant::fromValue(v); }
  static QVariant numberWithUnsignedLongLong(unsigned long long v) { return QVariant::fromValue(v); }
  static QVariant numberWithFloat(float v) { return QVariant::fromValue(v); }
  static QVariant numberWithDouble(double v) { return QVariant::fromValue(v); }
  static QVariant numberWithBool(bool v) { return QVariant::fromValue(v); }
  static QVariant numberWithInteger(NSInteger v) { return QVariant::fromValue(v); }
  static QVariant numberWithUnsignedInteger(NSUInteger v) { return QVariant::fromValue(v); }

  // A value of one of the kinds above.
  static bool isNumber(const QVariant &value);
  static bool isBoolean(const QVariant &value) { return value.typeId() == QMetaType::Bool; }
  static bool isFloatingPoint(const QVariant &value);

  // The platform's type encoding: "c" (char and bool, as the platform encodes BOOL), "C", "s", "S",
  // "i", "I", "l", "L", "q", "Q", "f", "d"; nullptr for a value that is not a number.
  static const char *objCType(const QVariant &value);

  static bool boolValue(const QVariant &value);
  static char charValue(const QVariant &value) { return static_cast<char>(longLongValue(value)); }
  static int intValue(const QVariant &value) { return static_cast<int>(longLongValue(value)); }
  static NSInteger integerValue(const QVariant &value) { return longLongValue(value); }
  static long long longLongValue(const QVariant &value);
  static unsigned long long unsignedLongLongValue(const QVariant &value);
  static NSUInteger unsignedIntegerValue(const QVariant &value) { return unsignedLongLongValue(value); }
  static float floatValue(const QVariant &value) { return static_cast<float>(doubleValue(value)); }
  static double doubleValue(const QVariant &value);

  // Decimal text: integers in full, bools and chars as their numeric value ("1", "97"), reals in
  // the shortest form that reads back the same ("0.1", "1e+20"). A string answers itself; any
  // other value a null QString.
  static QString stringValue(const QVariant &value);

  // Numeric comparison across kinds (an unsigned 64-bit value above the signed range sorts above
  // every signed one).
  static NSComparisonResult compare(const QVariant &a, const QVariant &b);
  static bool isEqualToNumber(const QVariant &a, const QVariant &b) { return compare(a, b) == NSOrderedSame; }
};

// The shortest text of `value` that reads back the same, written as "%.17g" would lay it out.
QString NSStringFromDouble(double value);
QString NSStringFromFloat(float value);
