#include "NSNumberFormatter.h"

#include "NSLocale+ICU.h"
#include "NSNumber.h"

#include <unicode/decimfmt.h>
#include <unicode/fmtable.h>

#include <limits>
#include <mutex>

using namespace platform::icu_bridge;

struct NSNumberFormatter::Impl {
  mutable std::mutex mutex;
  NSNumberFormatterStyle style = NSNumberFormatterNoStyle;
  NSLocalePtr locale;
  bool grouping = false;
  NSUInteger minimumInteger = 0;
  NSUInteger maximumInteger = 42;
  NSUInteger minimumFraction = 0;
  NSUInteger maximumFraction = 0;

  // Rebuilt when a setting (or what an auto-updating locale stands for) changed.
  mutable std::unique_ptr<icu::DecimalFormat> icu;
  mutable std::string builtLocale;
  mutable bool dirty = true;

  void applyStyleDefaults() {
    grouping = style == NSNumberFormatterDecimalStyle;
    minimumInteger = style == NSNumberFormatterDecimalStyle ? 1 : 0;
    maximumInteger = 42;
    minimumFraction = 0;
    maximumFraction = style == NSNumberFormatterDecimalStyle ? 3 : 0;
    dirty = true;
  }

  icu::DecimalFormat *formatter() const {
    // Matched on the locale's name: an ICU locale made on each call to compare cost as much as the
    // formatting of a short number.
    std::string name = locale->icuName();
    if (icu && !dirty && builtLocale == name) return icu.get();
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::NumberFormat> made(
        icu::NumberFormat::createInstance(icu::Locale(name.c_str()), UNUM_DECIMAL, status));
    auto *decimal = dynamic_cast<icu::DecimalFormat *>(made.get());
    if (U_FAILURE(status) || !decimal) return nullptr;
    made.release();
    icu.reset(decimal);
    const auto clamp = [](NSUInteger digits) { return int32_t(std::min<NSUInteger>(digits, 999)); };
    icu->setGroupingUsed(grouping);
    icu->setMaximumIntegerDigits(clamp(maximumInteger));
    icu->setMinimumIntegerDigits(clamp(minimumInteger));
    icu->setMaximumFractionDigits(clamp(maximumFraction));
    icu->setMinimumFractionDigits(clamp(minimumFraction));
    icu->setRoundingMode(icu::DecimalFormat::kRoundHalfEven);
    builtLocale = std::move(name);
    dirty = false;
    return icu.get();
  }

  template <class Value> void set(Value &field, Value value) {
    std::lock_guard lock(mutex);
    field = value;
    dirty = true;
  }

  template <class Value> Value get(const Value &field) const {
    std::lock_guard lock(mutex);
    return field;
  }
};

NSNumberFormatter::NSNumberFormatter() : d(std::make_unique<Impl>()) {
  d->locale = NSLocale::currentLocale();
  d->applyStyleDefaults();
}

NSNumberFormatter::~NSNumberFormatter() = default;

QString NSNumberFormatter::localizedStringFromNumber(const QVariant &number, NSNumberFormatterStyle style) {
  NSNumberFormatter formatter;
  formatter.setNumberStyle(style);
  return formatter.stringFromNumber(number);
}

NSNumberFormatterStyle NSNumberFormatter::numberStyle() const { return d->get(d->style); }

void NSNumberFormatter::setNumberStyle(NSNumberFormatterStyle style) {
  std::lock_guard lock(d->mutex);
  d->style = style;
  d->applyStyleDefaults();
}

NSLocalePtr NSNumberFormatter::locale() const { return d->get(d->locale); }

void NSNumberFormatter::setLocale(const NSLocalePtr &locale) {
  d->set(d->locale, locale ? locale : NSLocale::currentLocale());
}

bool NSNumberFormatter::usesGroupingSeparator() const { return d->get(d->grouping); }
void NSNumberFormatter::setUsesGroupingSeparator(bool uses) { d->set(d->grouping, uses); }
NSUInteger NSNumberFormatter::minimumIntegerDigits() const { return d->get(d->minimumInteger); }
void NSNumberFormatter::setMinimumIntegerDigits(NSUInteger digits) { d->set(d->minimumInteger, digits); }
NSUInteger NSNumberFormatter::maximumIntegerDigits() const { return d->get(d->maximumInteger); }
void NSNumberFormatter::setMaximumIntegerDigits(NSUInteger digits) { d->set(d->maximumInteger, digits); }
NSUInteger NSNumberFormatter::minimumFractionDigits() const { return d->get(d->minimumFraction); }
void NSNumberFormatter::setMinimumFractionDigits(NSUInteger digits) { d->set(d->minimumFraction, digits); }
NSUInteger NSNumberFormatter::maximumFractionDigits() const { return d->get(d->maximumFraction); }
void NSNumberFormatter::setMaximumFractionDigits(NSUInteger digits) { d->set(d->maximumFraction, digits); }

QString NSNumberFormatter::stringFromNumber(const QVariant &number) const {
  if (!NSNumber::isNumber(number)) return QString();
  std::lock_guard lock(d->mutex);
  const icu::DecimalFormat *f = d->formatter();
  if (!f) return QString();
  icu::UnicodeString text;
  UErrorCode status = U_ZERO_ERROR;
  if (NSNumber::isFloatingPoint(number)) {
    f->format(NSNumber::doubleValue(number), text);
  } else if (number.typeId() == QMetaType::ULongLong &&
             number.toULongLong() > std::numeric_limits<unsigned long long>::max() / 2) {
    // Beyond the signed range: hand ICU the decimal digits.
    const std::string digits = std::to_string(number.toULongLong());
    icu::FieldPosition position;
    f->format(icu::Formattable(icu::StringPiece(digits), status), text, position, status);
  } else {
    f->format(int64_t(NSNumber::longLongValue(number)), text);
  }
  return U_SUCCESS(status) ? fromICU(text) : QString();
}

QVariant NSNumberFormatter::numberFromString(const QString &text) const {
  if (text.isEmpty()) return {};
  std::lock_guard lock(d->mutex);
  const icu::DecimalFormat *f = d->formatter();
  if (!f) return {};
  const icu::UnicodeString source = toICU(text);
  icu::Formattable result;
  icu::ParsePosition position(0);
  f->parse(source, result, position);
  if (position.getErrorIndex() >= 0 || position.getIndex() != source.length()) return {};
  UErrorCode status = U_ZERO_ERROR;
  switch (result.getType()) {
  case icu::Formattable::kLong:
  case icu::Formattable::kInt64: return QVariant::fromValue<long long>(result.getInt64(status));
  case icu::Formattable::kDouble: return QVariant::fromValue(result.getDouble(status));
  default: return {};
  }
}
