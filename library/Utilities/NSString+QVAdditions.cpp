#include "Utilities/NSString+QVAdditions.h"

#include "Foundation/NSException.h"

#include <QUuid>

#include <unicode/ustring.h>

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

// Left unescaped: the characters legal in a URL minus the extra delimiters escaped here.
bool leftUnescaped(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
  case '-':
  case '_':
  case '.':
  case '~':
  case '*':
  case '#': return true;
  default: return false;
  }
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

const QString kDefaultQuotes = QStringLiteral("\"\u201C\u201D'\u2018\u2019");

QString quoteCharacters() { return shim::localizedString(QStringLiteral("Quotes_Character_Set"), kDefaultQuotes); }

QString numberWithDigits(NSInteger value, int minimumDigits) {
  return QStringLiteral("%1").arg(value, minimumDigits, 10, QLatin1Char('0'));
}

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
  static const char hex[] = "0123456789ABCDEF";
  QString out;
  for (unsigned char c : text.toUtf8()) {
    if (leftUnescaped(c)) {
      out += QLatin1Char(static_cast<char>(c));
    } else {
      out += QLatin1Char('%');
      out += QLatin1Char(hex[c >> 4]);
      out += QLatin1Char(hex[c & 0xF]);
    }
  }
  return out;
}

QString stringByRemovingPercentEscapes(const QString &text) {
  if (text.isNull()) return {};
  if (!text.contains(QLatin1Char('%'))) return text;
  const QByteArray in = text.toUtf8();
  QByteArray bytes;
  bytes.reserve(in.size());
  for (qsizetype i = 0; i < in.size(); ++i) {
    if (in[i] != '%') {
      bytes += in[i];
      continue;
    }
    if (i + 2 >= in.size()) return {};
    const int hi = hexValue(in[i + 1]), lo = hexValue(in[i + 2]);
    if (hi < 0 || lo < 0) return {};
    bytes += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  // Escapes must spell valid UTF-8: a round trip through UTF-16 must give the same bytes.
  const QString decoded = QString::fromUtf8(bytes);
  if (decoded.toUtf8() != bytes) return {};
  return decoded;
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

Range rangeOfSignificantSubstring(const QString &text) {
  if (text.isNull()) return {0, 0};
  std::vector<Range> words;
  shim::enumerateSubstrings(text, shim::ByWords, [&](Range word, Range, bool &stop) {
    words.push_back(word);
    stop = words.size() == 2;
  });
  if (words.empty()) return {0, text.size()};
  Range start = words[0];
  const QString first = text.mid(words[0].location, words[0].length).toLower();
  if (words.size() > 1 &&
      (first == QLatin1String("a") || first == QLatin1String("an") || first == QLatin1String("the"))) {
    start = words[1];
  }
  return {start.location, text.size() - start.location};
}

QString stringByRemovingInsignificantPrefix(const QString &text) {
  if (text.isNull()) return {};
  const Range r = rangeOfSignificantSubstring(text);
  return text.mid(r.location, r.length);
}

QString corvaneSortString(const QString &text) {
  if (text.isNull()) return {};
  QString out;
  for (QChar c : stringByRemovingInsignificantPrefix(text)) {
    if (c.isLetterOrNumber() || c.isSpace()) out += c;
  }
  return out.simplified();
}

NSUInteger tokenCountWithEnumerationOptions(const QString &text, unsigned options, NSUInteger maxTokenCount,
                                            NSUInteger *outLimitLength) {
  if (outLimitLength) *outLimitLength = static_cast<NSUInteger>(text.size());
  NSUInteger count = 0;
  shim::enumerateSubstrings(text, options, [&](Range, Range enclosing, bool &stop) {
    ++count;
    if (count >= maxTokenCount) {
      stop = true;
      if (outLimitLength) *outLimitLength = static_cast<NSUInteger>(enclosing.end());
    }
  });
  return count;
}

QString stringByTruncatingToLength(const QString &text, NSUInteger length, unsigned options,
                                   const QString &truncationString) {
  if (static_cast<NSUInteger>(text.size()) <= length) return text;
  // Unsigned on purpose: a truncation text longer than the length leaves room for everything.
  const NSUInteger room = length - static_cast<NSUInteger>(truncationString.size());
  NSInteger cut = -1;
  shim::enumerateSubstrings(text, options, [&](Range substring, Range, bool &stop) {
    if (static_cast<NSUInteger>(substring.end()) <= room) {
      cut = substring.end();
    } else {
      stop = true;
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
  const QString format = shim::localizedString(QStringLiteral("Quoted_Text_Format"), QStringLiteral("\u201C%@\u201D"));
  return shim::format(format, {stringByRemovingEnclosingQuotations(text)});
}

QString qv_uppercaseStringWithLocale(const QString &text, const QString &localeIdentifier) {
  if (text.isEmpty()) return text;
  const QByteArray locale = localeIdentifier.toUtf8();
  const auto *src = reinterpret_cast<const UChar *>(text.utf16());
  UErrorCode status = U_ZERO_ERROR;
  const int32_t needed = u_strToUpper(nullptr, 0, src, static_cast<int32_t>(text.size()), locale.constData(), &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return text.toUpper();
  QString out(needed, Qt::Uninitialized);
  status = U_ZERO_ERROR;
  u_strToUpper(reinterpret_cast<UChar *>(out.data()), needed, src, static_cast<int32_t>(text.size()),
               locale.constData(), &status);
  return U_FAILURE(status) ? text.toUpper() : out;
}

QString UUID() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); }

QString stringWithDuration(double seconds) {
  const auto s = static_cast<NSInteger>(seconds);
  const NSInteger h = s / 3600;
  const NSInteger m = s / 60 - h * 60;
  const NSInteger x = s % 60;
  if (s < 3600) {
    return shim::format(shim::localizedString(QStringLiteral("DURATION_FORMAT_MINUTES")),
                        {numberWithDigits(m, 1), numberWithDigits(x, 2)});
  }
  return shim::format(shim::localizedString(QStringLiteral("DURATION_FORMAT_HOURS")),
                      {numberWithDigits(h, 1), numberWithDigits(m, 2), numberWithDigits(x, 2)});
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
    result += unit * static_cast<double>(shim::longLongValue(parts[i]));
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
  QString number = QString::number(static_cast<double>(b), 'f', 1);
  if (number.endsWith(QLatin1String(".0"))) number.chop(2);
  return shim::format(shim::localizedString(QString::fromLatin1(key)), {number});
}

} // namespace QV
