#include "Text/NSString+QVAdditions.h"

#include "Foundation/NSException.h"
#include "Foundation/NSLocale.h"
#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSNumberFormatter.h"
#include "Foundation/NSStringFormat.h"
#include "Foundation/NSThread.h"

#include <any>
#include <cstdlib>

namespace QV {

namespace {

bool isHorizontalSpace(QChar c) { return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space; }

bool isNewline(char16_t u) {
  return u == 0x0A || u == 0x0B || u == 0x0C || u == 0x0D || u == 0x85 || u == 0x2028 || u == 0x2029;
}

bool isControl(QChar c) { return c.category() == QChar::Other_Control || c.category() == QChar::Other_Format; }

QString replacingEach(const QString &text, bool (*matches)(QChar)) {
  if (text.isNull()) return {};
  QString out = text;
  bool changed = false;
  for (QChar &c : out) {
    if (matches(c)) {
      c = QLatin1Char(' ');
      changed = true;
    }
  }
  return changed ? out : text;
}

const QString kDefaultQuotes = QStringLiteral("\"\u201C\u201D'\u2018\u2019");

// The main table's entry, or `fallback` when it has none.
QString localizedOr(const QString &key, const QString &fallback) {
  return NSLocalizedStringWithDefaultValue(key, {}, *NSBundle::mainBundle(), fallback, {});
}

QString quoteCharacters() { return localizedOr(QStringLiteral("Quotes_Character_Set"), kDefaultQuotes); }

// The two-digit fields (minutes and seconds after a larger one) have a formatter of their own in
// the thread, in the shared formatter's locale: a formatter whose digit limits change builds its
// number format again, which costs far more than the formatting, and a duration's fields take
// turns. Limits are set only where they differ.
QString durationDigits(NSInteger value, NSUInteger minimumDigits, NSUInteger maximumDigits) {
  NSNumberFormatterPtr formatter = durationFormatter();
  if (minimumDigits == 2 && maximumDigits == 2) {
    const NSLocalePtr locale = formatter->locale();
    auto &dictionary = NSThread::currentThread()->threadDictionary();
    const QString key = QStringLiteral("QVTwoDigitDurationNumberFormatter");
    auto it = dictionary.find(key);
    if (it == dictionary.end()) {
      auto twoDigits = std::make_shared<NSNumberFormatter>();
      twoDigits->setLocale(locale);
      it = dictionary.insert(key, twoDigits);
    }
    formatter = std::any_cast<const NSNumberFormatterPtr &>(*it);
    if (formatter->locale() != locale) formatter->setLocale(locale);
  }
  if (formatter->minimumIntegerDigits() != minimumDigits) formatter->setMinimumIntegerDigits(minimumDigits);
  if (formatter->maximumIntegerDigits() != maximumDigits) formatter->setMaximumIntegerDigits(maximumDigits);
  return formatter->stringFromNumber(qlonglong(value));
}

constexpr NSUInteger kAllDigits = 42;

} // namespace

QString stringValue(const QString &text) { return text; }

bool isWhitespace(const QString &text) {
  if (text.isNull()) return false;
  for (QChar c : text) {
    if (!isHorizontalSpace(c)) return false;
  }
  return true;
}

bool isNotWhitespace(const QString &text) { return !text.isNull() && !isWhitespace(text); }

bool containsSubstring(const QString &text, const QString &substring) {
  return !substring.isEmpty() && text.contains(substring, Qt::CaseInsensitive);
}

NSUInteger unsignedLongLongValue(const QString &text) {
  const QByteArray utf8 = text.toUtf8();
  return std::strtoull(utf8.constData(), nullptr, 0);
}

bool qvIsHorizontalWritingMode(const QString &text) { return text == QLatin1String("horizontal"); }
bool qvIsVerticalWritingMode(const QString &text) { return text == QLatin1String("vertical"); }
bool qvIsDefaultWritingMode(const QString &text) {
  return !text.isNull() && !qvIsHorizontalWritingMode(text) && !qvIsVerticalWritingMode(text);
}

QString URLFragmentString(const QString &text) {
  const qsizetype hash = text.indexOf(QLatin1Char('#'));
  return hash < 0 ? QString() : text.mid(hash + 1);
}

QString stringByRemovingURLFragment(const QString &text) {
  const qsizetype hash = text.indexOf(QLatin1Char('#'));
  return hash < 0 ? text : text.left(hash);
}

QString stringWithPercentEscape(const QString &text) {
  if (text.isNull()) return {};
  return NSString::stringByAddingPercentEscapes(text, {}, QStringLiteral("!$&'()+,/:;=?@"), NSUTF8StringEncoding);
}

QString stringByRemovingPercentEscapes(const QString &text) {
  return NSString::stringByReplacingPercentEscapesUsingEncoding(text, NSUTF8StringEncoding);
}

QVariantMap dictionaryByDecomposingQueryStringWithURLDecode(const QString &text, bool urlDecode) {
  QVariantMap result;
  if (text.isEmpty()) return result;
  for (const QString &piece : text.split(QLatin1Char('&'))) {
    const QStringList parts = piece.split(QLatin1Char('='));
    if (parts.size() != 2) continue;
    const QString key = urlDecode ? stringByRemovingPercentEscapes(parts[0]) : parts[0];
    if (key.isNull()) continue; // undecodable key: nothing to store it under
    result.insert(key, parts[1]);
  }
  return result;
}

QString stringByConvertingControlCharactersToSpace(const QString &text) { return replacingEach(text, isControl); }

QString stringByConvertingNewlineCharacterSetToSpace(const QString &text) {
  return replacingEach(text, [](QChar c) { return isNewline(c.unicode()); });
}

NSRange rangeOfSignificantSubstring(const QString &text) {
  if (text.isNull()) return {0, 0};
  std::vector<NSRange> words;
  NSString::enumerateSubstringsInRange(text, NSMakeRange(0, static_cast<NSUInteger>(text.size())),
                                       NSStringEnumerationByWords | NSStringEnumerationSubstringNotRequired,
                                       [&](const QString &, NSRange word, NSRange, bool *stop) {
                                         words.push_back(word);
                                         *stop = words.size() == 2;
                                       });
  const auto length = static_cast<NSUInteger>(text.size());
  if (words.empty()) return {0, length};
  NSRange start = words[0];
  const QString first =
      text.mid(static_cast<qsizetype>(words[0].location), static_cast<qsizetype>(words[0].length)).toLower();
  if (words.size() > 1 &&
      (first == QLatin1String("a") || first == QLatin1String("an") || first == QLatin1String("the"))) {
    start = words[1];
  }
  return {start.location, length - start.location};
}

QString stringByRemovingInsignificantPrefix(const QString &text) {
  if (text.isNull()) return {};
  const NSRange r = rangeOfSignificantSubstring(text);
  return text.mid(static_cast<qsizetype>(r.location), static_cast<qsizetype>(r.length));
}

QString corvaneSortString(const QString &text) {
  if (text.isNull()) return {};
  QString out;
  for (QChar c : stringByRemovingInsignificantPrefix(text)) {
    if (c.isLetterOrNumber() || c.isSpace()) out += c;
  }
  return out.simplified();
}

NSUInteger tokenCountWithEnumerationOptions(const QString &text, NSStringEnumerationOptions options,
                                            NSUInteger maxTokenCount, NSUInteger *outLimitLength) {
  if (outLimitLength) *outLimitLength = static_cast<NSUInteger>(text.size());
  NSUInteger count = 0;
  NSString::enumerateSubstringsInRange(text, NSMakeRange(0, static_cast<NSUInteger>(text.size())), options,
                                       [&](const QString &, NSRange, NSRange enclosing, bool *stop) {
                                         ++count;
                                         if (count >= maxTokenCount) {
                                           *stop = true;
                                           if (outLimitLength) *outLimitLength = NSMaxRange(enclosing);
                                         }
                                       });
  return count;
}

QString stringByTruncatingToLength(const QString &text, NSUInteger length, NSStringEnumerationOptions options,
                                   const QString &truncationString) {
  if (static_cast<NSUInteger>(text.size()) <= length) return text;
  // Unsigned on purpose: a truncation text longer than the length leaves room for everything.
  const NSUInteger room = length - static_cast<NSUInteger>(truncationString.size());
  NSInteger cut = -1;
  NSString::enumerateSubstringsInRange(text, NSMakeRange(0, static_cast<NSUInteger>(text.size())), options,
                                       [&](const QString &, NSRange substring, NSRange, bool *stop) {
                                         if (NSMaxRange(substring) <= room) {
                                           cut = static_cast<NSInteger>(NSMaxRange(substring));
                                         } else {
                                           *stop = true;
                                         }
                                       });
  QString out = text.left(cut < 0 ? static_cast<qsizetype>(length) : cut);
  if (!truncationString.isNull()) out += truncationString;
  return out;
}

QString stringByRemovingEnclosingQuotations(const QString &text) {
  if (text.isEmpty()) return text;
  const QString quotes = quoteCharacters();
  QString out = text;
  if (quotes.contains(out.front())) out.remove(0, 1);
  if (out.size() >= 2 && quotes.contains(out.back())) out.chop(1);
  return out;
}

QString stringByEnclosingInQuotes(const QString &text) {
  if (text.isNull()) return {};
  const QString format = localizedOr(QStringLiteral("Quoted_Text_Format"), QStringLiteral("\u201C%@\u201D"));
  return NSStringWithFormatArguments(format, {stringByRemovingEnclosingQuotations(text)});
}

QString qv_uppercaseStringWithLocale(const QString &text, const QString &localeIdentifier) {
  if (text.isNull()) return {};
  return NSString::uppercaseStringWithLocale(text, localeIdentifier);
}

QString qv_uppercaseStringWithLocale(const QString &text, const NSLocalePtr &locale) {
  if (text.isNull()) return {};
  return NSString::uppercaseStringWithLocale(text, locale);
}

QString UUID() { return NSString::UUIDString(); }

NSNumberFormatterPtr durationFormatter() {
  auto &dictionary = NSThread::currentThread()->threadDictionary();
  const QString key = QStringLiteral("kQVDurationNumberFormatterKey");
  auto it = dictionary.find(key);
  if (it == dictionary.end()) {
    auto formatter = std::make_shared<NSNumberFormatter>();
    formatter->setLocale(NSLocale::currentLocale());
    it = dictionary.insert(key, formatter);
  }
  return std::any_cast<const NSNumberFormatterPtr &>(*it);
}

QString stringWithDuration(double seconds) {
  const auto s = static_cast<NSInteger>(seconds);
  const NSInteger h = s / 3600;
  const NSInteger m = s / 60 - h * 60;
  const NSInteger x = s % 60;
  if (s < 3600) {
    return NSStringWithFormatArguments(NSLocalizedString(QStringLiteral("DURATION_FORMAT_MINUTES")),
                                       {durationDigits(m, 1, kAllDigits), durationDigits(x, 2, 2)});
  }
  return NSStringWithFormatArguments(
      NSLocalizedString(QStringLiteral("DURATION_FORMAT_HOURS")),
      {durationDigits(h, 1, kAllDigits), durationDigits(m, 2, 2), durationDigits(x, 2, 2)});
}

double durationWithHMSString(const QString &text) {
  if (text.isNull()) return 0;
  const QStringList parts = text.split(QLatin1Char(':'));
  if (parts.size() > 3) {
    NSException::raise(NSInternalInconsistencyException,
                       QStringLiteral("Invalid duration string %1 with %2 subcomponents").arg(text).arg(parts.size()));
  }
  double result = 0;
  double unit = 1;
  for (qsizetype i = parts.size() - 1; i >= 0; --i, unit *= 60) {
    result += unit * static_cast<double>(NSString::longLongValue(parts[i]));
  }
  return result;
}

QString stringWithBytesize(NSUInteger byteCount) {
  float b = static_cast<float>(byteCount);
  const char *key = "SIZE_BYTES_FORMAT";
  if (b >= 1024) {
    b /= 1024;
    key = "SIZE_KILOBYTES_FORMAT";
    if (b >= 1024) {
      b /= 1024;
      key = "SIZE_MEGABYTES_FORMAT";
      if (b >= 1024) {
        b /= 1024;
        key = "SIZE_GIGABYTES_FORMAT";
      }
    }
  }
  // One formatter for every call (it is thread-safe and follows the current locale): making
  // the locale's number format anew is most of the cost of a list row's size.
  static NSNumberFormatter *const formatter = [] {
    auto *made = new NSNumberFormatter;
    made->setLocale(NSLocale::autoupdatingCurrentLocale());
    made->setMaximumFractionDigits(1);
    return made;
  }();
  const QString number = formatter->stringFromNumber(static_cast<double>(b));
  return NSStringWithFormatArguments(NSLocalizedString(QString::fromLatin1(key)), {number});
}

} // namespace QV
