// PRIVATE SHIM: see QVPlatformShim.h.

#include "Utilities/QVPlatformShim.h"

#include <QMutex>

#include <QVariantMap>
#include <limits>
#include <map>

#include <unicode/ubrk.h>
#include <unicode/udat.h>
#include <unicode/utypes.h>

namespace QV::shim {

namespace {

bool isLineBreak(QChar c) {
  const char16_t u = c.unicode();
  return u == 0x0A || u == 0x0B || u == 0x0C || u == 0x0D || u == 0x85 || u == 0x2028 || u == 0x2029;
}

void enumerateLines(const QString &text, const std::function<void(Range, Range, bool &)> &block) {
  NSInteger start = 0;
  const NSInteger n = text.size();
  bool stop = false;
  while (start < n && !stop) {
    NSInteger end = start;
    while (end < n && !isLineBreak(text[end]))
      ++end;
    NSInteger next = end;
    if (next < n)
      next += (text[next] == QLatin1Char('\r') && next + 1 < n && text[next + 1] == QLatin1Char('\n')) ? 2 : 1;
    block({start, end - start}, {start, next - start}, stop);
    start = next;
  }
}

bool isSpace(QChar c) { return c.isSpace(); }

} // namespace

void enumerateSubstrings(const QString &text, unsigned options,
                         const std::function<void(Range substring, Range enclosing, bool &stop)> &block) {
  const unsigned kind = options & 0xFF;
  if (text.isEmpty()) return;
  if (kind == ByLines || kind == ByParagraphs) {
    enumerateLines(text, block);
    return;
  }
  UBreakIteratorType type = UBRK_WORD;
  if (kind == ByComposedCharacterSequences) type = UBRK_CHARACTER;
  if (kind == BySentences) type = UBRK_SENTENCE;
  UErrorCode status = U_ZERO_ERROR;
  UBreakIterator *it = ubrk_open(type, "en_US", reinterpret_cast<const UChar *>(text.utf16()),
                                 static_cast<int32_t>(text.size()), &status);
  if (U_FAILURE(status)) return;
  // Collect the substrings first: the enclosing range of one runs to the start of the next.
  std::vector<Range> found;
  int32_t start = ubrk_first(it);
  for (int32_t end = ubrk_next(it); end != UBRK_DONE; start = end, end = ubrk_next(it)) {
    if (type == UBRK_WORD && ubrk_getRuleStatus(it) == UBRK_WORD_NONE) continue;
    NSInteger s = start, e = end;
    if (type == UBRK_SENTENCE) {
      while (e > s && isSpace(text[e - 1]))
        --e;
      if (e == s) continue;
    }
    found.push_back({s, e - s});
  }
  ubrk_close(it);
  bool stop = false;
  for (size_t i = 0; i < found.size() && !stop; ++i) {
    const NSInteger enclosingEnd = i + 1 < found.size() ? found[i + 1].location : text.size();
    block(found[i], {found[i].location, enclosingEnd - found[i].location}, stop);
  }
}

namespace {
QMutex &tableLock() {
  static QMutex lock;
  return lock;
}
QVariantMap &table() {
  static QVariantMap t;
  return t;
}
} // namespace

QString localizedString(const QString &key, const QString &fallback) {
  {
    QMutexLocker locker(&tableLock());
    const auto it = table().constFind(key);
    if (it != table().constEnd()) return it->toString();
  }
  return fallback.isEmpty() ? key : fallback;
}

void setLocalizedStringsForTesting(const QVariantMap &entries) {
  QMutexLocker locker(&tableLock());
  table() = entries;
}

std::optional<double> dateFromString(const QString &text, const QString &pattern, const char *locale,
                                     const char *timeZone) {
  if (text.isEmpty()) return std::nullopt;
  struct Format {
    UDateFormat *format = nullptr;
    ~Format() {
      if (format) udat_close(format);
    }
  };
  thread_local std::map<QString, Format> formats;
  const QString key = pattern + QLatin1Char('|') + QLatin1String(locale) + QLatin1Char('|') + QLatin1String(timeZone);
  Format &entry = formats[key];
  if (!entry.format) {
    UErrorCode status = U_ZERO_ERROR;
    const QString zone = QString::fromLatin1(timeZone);
    entry.format = udat_open(UDAT_PATTERN, UDAT_PATTERN, locale, reinterpret_cast<const UChar *>(zone.utf16()),
                             static_cast<int32_t>(zone.size()), reinterpret_cast<const UChar *>(pattern.utf16()),
                             static_cast<int32_t>(pattern.size()), &status);
    if (U_FAILURE(status)) {
      entry.format = nullptr;
      return std::nullopt;
    }
  }
  UErrorCode status = U_ZERO_ERROR;
  int32_t position = 0;
  const UDate millis = udat_parse(entry.format, reinterpret_cast<const UChar *>(text.utf16()),
                                  static_cast<int32_t>(text.size()), &position, &status);
  if (U_FAILURE(status)) return std::nullopt;
  return millis / 1000.0 - 978307200.0;
}

long long longLongValue(const QString &text) {
  const int n = text.size();
  int i = 0;
  while (i < n && text[i].isSpace())
    ++i;
  bool negative = false;
  if (i < n && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))) negative = text[i++] == QLatin1Char('-');
  unsigned long long value = 0;
  const unsigned long long limit = negative ? 9223372036854775808ULL : 9223372036854775807ULL;
  for (; i < n && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9'); ++i) {
    const unsigned digit = text[i].unicode() - '0';
    if (value > (limit - digit) / 10) {
      value = limit;
      break;
    }
    value = value * 10 + digit;
  }
  if (negative)
    return value == 9223372036854775808ULL ? std::numeric_limits<long long>::min() : -static_cast<long long>(value);
  return static_cast<long long>(value);
}

QString format(const QString &fmt, const QVariantList &arguments) {
  QString out;
  int next = 0;
  const int n = fmt.size();
  for (int i = 0; i < n; ++i) {
    const QChar c = fmt[i];
    if (c != QLatin1Char('%') || i + 1 >= n) {
      out += c;
      continue;
    }
    int j = i + 1;
    if (fmt[j] == QLatin1Char('%')) {
      out += QLatin1Char('%');
      i = j;
      continue;
    }
    bool zeroPad = false;
    while (j < n && (fmt[j] == QLatin1Char('0') || fmt[j] == QLatin1Char('-') || fmt[j] == QLatin1Char('+'))) {
      if (fmt[j] == QLatin1Char('0')) zeroPad = true;
      ++j;
    }
    int width = 0;
    while (j < n && fmt[j].isDigit())
      width = width * 10 + fmt[j++].digitValue();
    int precision = -1;
    if (j < n && fmt[j] == QLatin1Char('.')) {
      precision = 0;
      ++j;
      while (j < n && fmt[j].isDigit())
        precision = precision * 10 + fmt[j++].digitValue();
    }
    while (j < n && (fmt[j] == QLatin1Char('l') || fmt[j] == QLatin1Char('q')))
      ++j;
    if (j >= n) break;
    const QChar conv = fmt[j];
    const QVariant arg = next < arguments.size() ? arguments[next] : QVariant();
    ++next;
    QString piece;
    switch (conv.unicode()) {
    case '@': piece = arg.toString(); break;
    case 'd':
    case 'i': piece = QString::number(arg.toLongLong()); break;
    case 'u': piece = QString::number(arg.toULongLong()); break;
    case 'f': piece = QString::number(arg.toDouble(), 'f', precision < 0 ? 6 : precision); break;
    case 's': piece = arg.toString(); break;
    default: piece = QString(fmt.mid(i, j - i + 1)); break;
    }
    if (piece.size() < width) {
      const bool negative = piece.startsWith(QLatin1Char('-'));
      if (zeroPad && conv != QLatin1Char('@')) {
        piece.insert(negative ? 1 : 0, QString(width - piece.size(), QLatin1Char('0')));
      } else {
        piece = QString(width - piece.size(), QLatin1Char(' ')) + piece;
      }
    }
    out += piece;
    i = j;
  }
  return out;
}

} // namespace QV::shim
