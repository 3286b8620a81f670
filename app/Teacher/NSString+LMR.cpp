#include "NSString+LMR.h"

#include "Categories/NSData+QVDigest.h"
#include "Foundation/NSCharacterSet.h"
#include "Foundation/NSDataDigest.h"
#include "Foundation/NSNull.h"
#include "Foundation/NSNumberFormatter.h"
#include "Foundation/NSString.h"
#include "Foundation/NSThread.h"

#include <QRandomGenerator>

#include <libxml/HTMLparser.h>

#include <algorithm>
#include <any>
#include <cmath>

namespace {

QByteArray NSStringLMR_bytesBeforeNul(const QString &text) {
  QByteArray bytes = text.toUtf8();
  const qsizetype nul = bytes.indexOf('\0');
  if (nul >= 0) bytes.truncate(nul);
  return bytes;
}

} // namespace

namespace LMR {

QString MD5(const QString &text) { return QV::hexString(NSDataDigest::MD5(NSStringLMR_bytesBeforeNul(text))); }

QString urlEncodedString(const QString &text) {
  static const char kHex[] = "0123456789ABCDEF";
  QString encoded;
  for (const char byte : NSStringLMR_bytesBeforeNul(text)) {
    const auto c = static_cast<unsigned char>(byte);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      encoded += QLatin1Char(char(c));
    } else if (c == ' ') {
      encoded += u'+';
    } else {
      encoded += u'%';
      encoded += QLatin1Char(kHex[c >> 4]);
      encoded += QLatin1Char(kHex[c & 0xF]);
    }
  }
  return encoded;
}

bool contains(const QString &text, const QString &part) { return text.contains(part, Qt::CaseSensitive); }

QString randomAlphanumericStringWithLength(NSInteger length) {
  static const char kAlphabet[] = "1234567890abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXZY0123456789";
  constexpr unsigned kSize = sizeof(kAlphabet) - 1; // 72
  constexpr unsigned kLimit = 256 / kSize * kSize;  // bytes at or above it would favour the first letters
  QString text;
  if (length < 1) return text;
  text.reserve(length);
  QRandomGenerator *source = QRandomGenerator::system();
  while (text.size() < length) {
    const unsigned byte = source->generate() & 0xFF;
    if (byte < kLimit) text += QLatin1Char(kAlphabet[byte % kSize]);
  }
  return text;
}

bool isEmptyString(const QVariant &value) {
  if (NSNull::isNilOrNull(value)) return true;
  return value.typeId() == QMetaType::QString && isEmptyString(value.toString());
}

bool isEmptyString(const QString &text) {
  // Whether any character is outside the set, found without making the trimmed copy.
  static const NSCharacterSet kept = NSCharacterSet::whitespaceAndNewlineCharacterSet().invertedSet();
  return NSString::rangeOfCharacterFromSet(text, kept).location == static_cast<NSUInteger>(NSNotFound);
}

QString trim(const QString &text) {
  if (text.isNull()) return {};
  return NSString::stringByTrimmingCharactersInSet(text, NSCharacterSet::whitespaceAndNewlineCharacterSet());
}

QString stringFromTimeInterval(double seconds) {
  // One formatter per thread: formatters are not shared between threads.
  std::any &slot = NSThread::currentThread()->threadDictionary()[QStringLiteral("NSStringNumberFormatter")];
  auto *formatter = std::any_cast<std::shared_ptr<NSNumberFormatter>>(&slot);
  // Made again when the user's locale has changed since, so the digits follow it.
  const NSLocalePtr current = NSLocale::currentLocale();
  if (!formatter || !*formatter ||
      (current && (*formatter)->locale()->localeIdentifier() != current->localeIdentifier())) {
    auto made = std::make_shared<NSNumberFormatter>();
    made->setNumberStyle(NSNumberFormatterDecimalStyle);
    made->setMinimumIntegerDigits(2);
    slot = made;
    formatter = std::any_cast<std::shared_ptr<NSNumberFormatter>>(&slot);
  }
  // An unknown duration (NaN or infinite) reads as none rather than as an undefined conversion.
  const auto s = std::isfinite(seconds) ? static_cast<long long>(std::clamp(seconds, -9.0e15, 9.0e15)) : 0LL;
  const long long hours = s / 3600, minutes = s / 60 - hours * 60, rest = s % 60;
  return QStringLiteral("%1:%2:%3")
      .arg((*formatter)->stringFromNumber(hours), (*formatter)->stringFromNumber(minutes),
           (*formatter)->stringFromNumber(rest));
}

QString stringByReplacingNewLineCharactersWithHTMLBreakTags(const QString &text) {
  return trim(text).replace(u'\n', QStringLiteral("<br>"));
}

QString stringByReplacingHTMLBreakTagsWithNewLineCharacters(const QString &text) {
  return trim(text).replace(QStringLiteral("<br>"), QStringLiteral("\n"));
}

QString stringByDecodingMaterialDescriptionHTML(const QString &html) {
  const QString text = stringByReplacingHTMLBreakTagsWithNewLineCharacters(html);
  QString out;
  out.reserve(text.size());
  qsizetype i = 0;
  while (i < text.size()) {
    const qsizetype semicolon = text[i] == u'&' ? text.indexOf(u';', i + 1) : -1;
    // Names and numbers are short; a far semicolon belongs to later prose.
    if (semicolon < 0 || semicolon - i > 32) {
      out += text[i++];
      continue;
    }
    const QStringView body = QStringView(text).mid(i + 1, semicolon - i - 1);
    char32_t value = 0;
    bool ok = false;
    if (body.startsWith(u'#')) {
      const bool hex = body.size() > 1 && (body[1] == u'x' || body[1] == u'X');
      const uint number = body.mid(hex ? 2 : 1).toUInt(&ok, hex ? 16 : 10);
      ok = ok && number > 0 && number < 0x110000 && (number < 0xD800 || number > 0xDFFF);
      value = char32_t(number);
    } else if (!body.isEmpty() && body.size() < 32) {
      const QByteArray name = body.toLatin1();
      if (const htmlEntityDesc *entity = htmlEntityLookup(reinterpret_cast<const xmlChar *>(name.constData()))) {
        ok = QString::fromLatin1(name) == body;
        value = entity->value;
      }
    }
    if (!ok) {
      out += text[i++];
      continue;
    }
    out += QString::fromUcs4(&value, 1);
    i = semicolon + 1;
  }
  // A break at either end becomes a line break there only now.
  return trim(out);
}

QString stringByEncodingMaterialDescriptionHTML(const QString &text) {
  return stringByReplacingNewLineCharactersWithHTMLBreakTags(trim(text).toHtmlEscaped());
}

QString stringByRemovingSpaces(const QString &text) { return trim(text).remove(u' '); }

QString stringWithFirstLetterCapitalized(const QString &text) {
  if (text.isEmpty()) return text;
  // A whole code point, so a letter outside the basic plane is not split.
  const qsizetype first = text.at(0).isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate() ? 2 : 1;
  return NSString::capitalizedString(text.left(first)) + text.mid(first);
}

bool isEqualStrings(const QString &first, const QString &second) {
  if (first.isNull() || second.isNull()) return first.isNull() && second.isNull();
  return first == second;
}

} // namespace LMR
