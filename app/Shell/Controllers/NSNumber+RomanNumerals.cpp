#include "Shell/Controllers/NSNumber+RomanNumerals.h"

#include "Shell/Categories/NSString+EDAdditions.h"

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

QString ED::romanNumeral(const QVariant &number) {
  const std::int32_t n = NSNumber_RomanNumerals_intValue(number);
  return n > 0 ? ED::romanNumeralWithInteger(NSUInteger(n)) : QString();
}
