/*
 * Builds a new ICU percent formatter for the current locale on each call, so calls share no
 * formatter, and returns a null string if the locale or formatter is unavailable.
 */
#include "NSPercentFormatting.h"

#include "NSLocale+ICU.h"
#include "NSLocale.h"

#include <unicode/decimfmt.h>
#include <unicode/numfmt.h>

#include <algorithm>
#include <memory>

QString NSLocalizedPercentString(double value, NSUInteger maximumFractionDigits) {
  const NSLocalePtr locale = NSLocale::currentLocale();
  if (!locale) return {};
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::NumberFormat> format(
      icu::NumberFormat::createPercentInstance(platform::icu_bridge::icuLocale(*locale), status));
  if (U_FAILURE(status) || !format) return {};
  // Clamped before narrowing, since a huge count could turn negative as int32_t.
  format->setMaximumFractionDigits(int32_t(std::min<NSUInteger>(maximumFractionDigits, 999)));
  // Drops trailing zeros: 0.5 with two digits allowed gives "50%", not "50.00%".
  format->setMinimumFractionDigits(0);
  // With no fraction digits, ties go to the even neighbour: 0.125 gives 12%, 0.375 gives 38%.
  if (auto *decimal = dynamic_cast<icu::DecimalFormat *>(format.get()))
    decimal->setRoundingMode(icu::DecimalFormat::kRoundHalfEven);
  icu::UnicodeString text;
  format->format(value, text);
  return platform::icu_bridge::fromICU(text);
}
