#pragma once
// A number's value as Roman numerals.

#include <QString>
#include <QVariant>

namespace ED {

// The integer value (32-bit, a fraction cut toward zero) in the standard subtractive notation,
// thousands repeating "M" without limit; "" for zero and negative numbers.
QString romanNumeral(const QVariant &number);

} // namespace ED
