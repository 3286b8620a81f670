#include "QVLocalizedNumber.h"

#include "Foundation/NSLocale.h"
#include "Foundation/NSNumberFormatter.h"
#include "Foundation/NSThread.h"

#include <any>
#include <memory>

namespace {

QString formatWith(const QString &key, bool grouping, const QVariant &number) {
  if (!number.isValid()) return {};
  auto &dictionary = NSThread::currentThread()->threadDictionary();
  auto it = dictionary.find(key);
  if (it == dictionary.end()) {
    auto formatter = std::make_shared<NSNumberFormatter>();
    formatter->setNumberStyle(NSNumberFormatterDecimalStyle);
    if (!grouping) formatter->setUsesGroupingSeparator(false);
    formatter->setLocale(NSLocale::currentLocale());
    it = dictionary.insert(key, formatter);
  }
  return std::any_cast<const std::shared_ptr<NSNumberFormatter> &>(*it)->stringFromNumber(number);
}

} // namespace

QString QVLocalizedStringFromNumber(const QVariant &number) {
  return formatWith(QStringLiteral("QVThreadLocalLocalizedNumberFormatter"), true, number);
}

QString QVLocalizedStringFromInteger(NSInteger value) { return QVLocalizedStringFromNumber(qlonglong(value)); }

QString QVLocalizedStringFromNumberWithoutGrouping(const QVariant &number) {
  return formatWith(QStringLiteral("QVThreadLocalLocalizedNumberFormatterWithoutGrouping"), false, number);
}
