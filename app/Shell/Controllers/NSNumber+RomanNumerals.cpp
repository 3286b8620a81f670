#include "Shell/Controllers/NSNumber+RomanNumerals.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// The number's intValue: 32 bits, a fraction cut toward zero.
std::int32_t NSNumber_RomanNumerals_intValue(const QVariant &number) {
  const QMetaType type = number.metaType();
  if (type == QMetaType::fromType<double>() || type == QMetaType::fromType<float>()) {
    const double v = std::trunc(number.toDouble());
    if (std::isnan(v)) return 0;
    if (v >= double(std::numeric_limits<std::int32_t>::max())) return std::numeric_limits<std::int32_t>::max();
    if (v <= double(std::numeric_limits<std::int32_t>::min())) return std::numeric_limits<std::int32_t>::min();
    return std::int32_t(v);
  }
  return std::int32_t(std::uint32_t(number.toLongLong()));
}

} // namespace

// TODO-MERGE: the string additions' numeral.
QString ED::romanNumeral(const QVariant &number) {
  static const std::pair<int, const char *> pairs[] = {{1000, "M"}, {900, "CM"}, {500, "D"}, {400, "CD"}, {100, "C"},
                                                       {90, "XC"},  {50, "L"},   {40, "XL"}, {10, "X"},   {9, "IX"},
                                                       {5, "V"},    {4, "IV"},   {1, "I"}};
  std::int32_t n = NSNumber_RomanNumerals_intValue(number);
  QString out;
  for (const auto &[value, letters] : pairs)
    for (; n >= value; n -= value)
      out += QLatin1String(letters);
  return out;
}
