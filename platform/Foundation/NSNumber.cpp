#include "NSNumber.h"

#include "NSNull.h"
#include "NSString.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <string>

namespace {

bool isIntegral(int type) {
  switch (type) {
  case QMetaType::Bool:
  case QMetaType::Char:
  case QMetaType::SChar:
  case QMetaType::UChar:
  case QMetaType::Short:
  case QMetaType::UShort:
  case QMetaType::Int:
  case QMetaType::UInt:
  case QMetaType::Long:
  case QMetaType::ULong:
  case QMetaType::LongLong:
  case QMetaType::ULongLong: return true;
  default: return false;
  }
}

bool isUnsigned64(const QVariant &value) {
  return value.typeId() == QMetaType::ULongLong || value.typeId() == QMetaType::ULong;
}

long long clampToLongLong(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 9223372036854775807.0) return LLONG_MAX;
  if (v <= -9223372036854775808.0) return LLONG_MIN;
  return static_cast<long long>(v);
}

// The shortest round-trip digits of `scientific` ("d.ddde±x") laid out as "%.17g" would.
QString layOutShortest(const char *scientific, size_t size) {
  std::string text(scientific, size);
  std::string sign;
  if (!text.empty() && text[0] == '-') {
    sign = "-";
    text.erase(0, 1);
  }
  if (text == "inf" || text == "nan") return QString::fromStdString(sign + text);
  const size_t e = text.find('e');
  std::string digits = text.substr(0, e);
  digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
  const int exponent = std::stoi(text.substr(e + 1));
  std::string out;
  if (exponent < -4 || exponent >= 17) {
    out = digits.substr(0, 1);
    if (digits.size() > 1) out += "." + digits.substr(1);
    const int magnitude = std::abs(exponent);
    out += exponent < 0 ? "e-" : "e+";
    if (magnitude < 10) out += "0";
    out += std::to_string(magnitude);
  } else if (exponent < 0) {
    out = "0." + std::string(-exponent - 1, '0') + digits;
  } else if (static_cast<size_t>(exponent) + 1 >= digits.size()) {
    out = digits + std::string(exponent + 1 - digits.size(), '0');
  } else {
    out = digits.substr(0, exponent + 1) + "." + digits.substr(exponent + 1);
  }
  return QString::fromStdString(sign + out);
}

template <typename T> QString shortest(T value) {
  if (value == 0) return std::signbit(value) ? QStringLiteral("-0") : QStringLiteral("0");
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  return layOutShortest(buffer, result.ptr - buffer);
}

} // namespace

QString NSStringFromDouble(double value) { return shortest(value); }
QString NSStringFromFloat(float value) { return shortest(value); }

bool NSNumber::isNumber(const QVariant &value) { return isIntegral(value.typeId()) || isFloatingPoint(value); }

bool NSNumber::isFloatingPoint(const QVariant &value) {
  return value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float;
}

const char *NSNumber::objCType(const QVariant &value) {
  switch (value.typeId()) {
  case QMetaType::Bool:
  case QMetaType::Char:
  case QMetaType::SChar: return "c";
  case QMetaType::UChar: return "C";
  case QMetaType::Short: return "s";
  case QMetaType::UShort: return "S";
  case QMetaType::Int: return "i";
  case QMetaType::UInt: return "I";
  case QMetaType::Long: return "l";
  case QMetaType::ULong: return "L";
  case QMetaType::LongLong: return "q";
  case QMetaType::ULongLong: return "Q";
  case QMetaType::Float: return "f";
  case QMetaType::Double: return "d";
  default: return nullptr;
  }
}

bool NSNumber::boolValue(const QVariant &value) {
  if (value.typeId() == QMetaType::QString) return NSString::boolValue(value.toString());
  if (isFloatingPoint(value)) return value.toDouble() != 0.0;
  if (isIntegral(value.typeId())) return isUnsigned64(value) ? value.toULongLong() != 0 : value.toLongLong() != 0;
  return false;
}

long long NSNumber::longLongValue(const QVariant &value) {
  if (value.typeId() == QMetaType::QString) return NSString::longLongValue(value.toString());
  if (isFloatingPoint(value)) return clampToLongLong(value.toDouble());
  if (isUnsigned64(value)) return static_cast<long long>(value.toULongLong());
  if (isIntegral(value.typeId())) return value.toLongLong();
  return 0; // nil, NSNull and anything that is not a number
}

unsigned long long NSNumber::unsignedLongLongValue(const QVariant &value) {
  if (isUnsigned64(value)) return value.toULongLong();
  if (isFloatingPoint(value)) {
    const double v = value.toDouble();
    if (v >= 18446744073709551615.0) return ULLONG_MAX;
    if (v >= 0) return static_cast<unsigned long long>(v);
  }
  return static_cast<unsigned long long>(longLongValue(value));
}

double NSNumber::doubleValue(const QVariant &value) {
  if (value.typeId() == QMetaType::QString) return NSString::doubleValue(value.toString());
  if (isFloatingPoint(value)) return value.toDouble();
  if (isUnsigned64(value)) return static_cast<double>(value.toULongLong());
  if (isIntegral(value.typeId())) return static_cast<double>(value.toLongLong());
  return 0.0;
}

QString NSNumber::stringValue(const QVariant &value) {
  switch (value.typeId()) {
  case QMetaType::QString: return value.toString();
  case QMetaType::Double: return NSStringFromDouble(value.toDouble());
  case QMetaType::Float: return NSStringFromFloat(value.toFloat());
  case QMetaType::ULong:
  case QMetaType::ULongLong: return QString::number(value.toULongLong());
  default: return isIntegral(value.typeId()) ? QString::number(value.toLongLong()) : QString();
  }
}

NSComparisonResult NSNumber::compare(const QVariant &a, const QVariant &b) {
  if (isFloatingPoint(a) || isFloatingPoint(b)) return NSCompareScalars(doubleValue(a), doubleValue(b));
  const bool bigA = isUnsigned64(a) && unsignedLongLongValue(a) > static_cast<unsigned long long>(LLONG_MAX);
  const bool bigB = isUnsigned64(b) && unsignedLongLongValue(b) > static_cast<unsigned long long>(LLONG_MAX);
  if (bigA && bigB) return NSCompareScalars(unsignedLongLongValue(a), unsignedLongLongValue(b));
  if (bigA || bigB) return bigA ? NSOrderedDescending : NSOrderedAscending;
  return NSCompareScalars(longLongValue(a), longLongValue(b));
}
