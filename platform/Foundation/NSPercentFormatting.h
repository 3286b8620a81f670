#pragma once
// Percentages as the number formatter's percent style writes them: the value times 100 in the
// current locale's digits, grouping and percent sign ("50%", "12.5%"), rounded half to even
// beyond the fraction digits. Thread-safe.

#include "NSObjCRuntime.h"

#include <QString>

// Nil when the locale's percent format cannot be made.
QString NSLocalizedPercentString(double value, NSUInteger maximumFractionDigits);
