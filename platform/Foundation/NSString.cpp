#include "NSString.h"

#include "NSStringUnicode.h"

#include <QUuid>

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/ucol.h>

#include <charconv>
#include <climits>
#include <map>
#include <memory>
#include <string>
#include <tuple>

using namespace NSStringUnicode;

namespace {

// A text folded for comparison under the options, with, for each folded unit, the index of the
// original code point it came from (so a match in the folded text maps back).
struct Folded {
  std::u16string units;
  std::vector<qsizetype> origin;
};

bool foldsAnything(NSStringCompareOptions options) {
  return (options & (NSCaseInsensitiveSearch | NSDiacriticInsensitiveSearch | NSWidthInsensitiveSearch)) ||
         !(options & NSLiteralSearch);
}

void appendFolded(char32_t c, NSStringCompareOptions options, std::u16string &out) {
  if (c < 0x80) {
    char16_t u = static_cast<char16_t>(c);
    if ((options & NSCaseInsensitiveSearch) && u >= u'A' && u <= u'Z') u += 32;
    out.push_back(u);
    return;
  }
  icu::UnicodeString s(static_cast<UChar32>(c));
  UErrorCode status = U_ZERO_ERROR;
  if (!(options & NSLiteralSearch) || (options & (NSDiacriticInsensitiveSearch | NSWidthInsensitiveSearch))) {
    const icu::Normalizer2 *normalizer = (options & NSWidthInsensitiveSearch)
                                             ? icu::Normalizer2::getNFKDInstance(status)
                                             : icu::Normalizer2::getNFDInstance(status);
    if (U_SUCCESS(status)) s = normalizer->normalize(s, status);
  }
  if (options & NSCaseInsensitiveSearch) s.foldCase();
  for (int32_t i = 0; i < s.length();) {
    const UChar32 cp = s.char32At(i);
    const int32_t next = s.moveIndex32(i, 1);
    if (!((options & NSDiacriticInsensitiveSearch) && u_charType(cp) == U_NON_SPACING_MARK)) {
      for (int32_t k = i; k < next; ++k)
        out.push_back(s.charAt(k));
    }
    i = next;
  }
}

Folded fold(QStringView text, NSStringCompareOptions options, qsizetype offset) {
  Folded f;
  f.units.reserve(text.size());
  f.origin.reserve(text.size());
  for (qsizetype i = 0; i < text.size();) {
    char32_t c = text[i].unicode();
    qsizetype length = 1;
    if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
      c = QChar::surrogateToUcs4(text[i], text[i + 1]);
      length = 2;
    }
    const size_t before = f.units.size();
    appendFolded(c, options, f.units);
    f.origin.insert(f.origin.end(), f.units.size() - before, offset + i);
    i += length;
  }
  return f;
}

std::u16string foldedUnits(QStringView text, NSStringCompareOptions options) {
  if (!foldsAnything(options)) return std::u16string(reinterpret_cast<const char16_t *>(text.utf16()), text.size());
  return fold(text, options, 0).units;
}

bool isASCIIDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

NSComparisonResult compareUnits(const std::u16string &a, const std::u16string &b, bool numeric) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (numeric && isASCIIDigit(a[i]) && isASCIIDigit(b[j])) {
      size_t ei = i, ej = j;
      while (ei < a.size() && isASCIIDigit(a[ei]))
        ++ei;
      while (ej < b.size() && isASCIIDigit(b[ej]))
        ++ej;
      size_t si = i, sj = j;
      while (si + 1 < ei && a[si] == u'0')
        ++si; // leading zeros do not count
      while (sj + 1 < ej && b[sj] == u'0')
        ++sj;
      if (ei - si != ej - sj) return ei - si < ej - sj ? NSOrderedAscending : NSOrderedDescending;
      for (; si < ei; ++si, ++sj) {
        if (a[si] != b[sj]) return a[si] < b[sj] ? NSOrderedAscending : NSOrderedDescending;
      }
      i = ei;
      j = ej;
      continue;
    }
    if (a[i] != b[j]) return a[i] < b[j] ? NSOrderedAscending : NSOrderedDescending;
    ++i;
    ++j;
  }
  if (i < a.size()) return NSOrderedDescending;
  if (j < b.size()) return NSOrderedAscending;
  return NSOrderedSame;
}

QStringView clampedView(const QString &text, NSRange range) {
  const auto size = static_cast<NSUInteger>(text.size());
  const NSUInteger start = std::min(range.location, size);
  const NSUInteger length = std::min(range.length, size - start);
  return QStringView(text).mid(static_cast<qsizetype>(start), static_cast<qsizetype>(length));
}

NSRange wholeRange(const QString &text) { return NSMakeRange(0, static_cast<NSUInteger>(text.size())); }

struct CollatorDeleter {
  void operator()(UCollator *c) const { ucol_close(c); }
};

// One collator per thread, locale and options: ICU collators are not to be shared across threads.
UCollator *collatorFor(const QByteArray &locale, NSStringCompareOptions options) {
  thread_local std::map<std::pair<QByteArray, NSUInteger>, std::unique_ptr<UCollator, CollatorDeleter>> cache;
  const auto key = std::make_pair(locale, static_cast<NSUInteger>(options));
  auto it = cache.find(key);
  if (it != cache.end()) return it->second.get();
  UErrorCode status = U_ZERO_ERROR;
  UCollator *collator = ucol_open(locale.constData(), &status);
  if (U_FAILURE(status)) {
    status = U_ZERO_ERROR;
    collator = ucol_open("", &status);
  }
  const bool caseless = options & NSCaseInsensitiveSearch;
  const bool accentless = options & NSDiacriticInsensitiveSearch;
  if (accentless) {
    ucol_setStrength(collator, UCOL_PRIMARY);
    if (!caseless) ucol_setAttribute(collator, UCOL_CASE_LEVEL, UCOL_ON, &status);
  } else if (caseless) {
    ucol_setStrength(collator, UCOL_SECONDARY);
  }
  if (options & NSNumericSearch) ucol_setAttribute(collator, UCOL_NUMERIC_COLLATION, UCOL_ON, &status);
  if (!(options & NSLiteralSearch)) ucol_setAttribute(collator, UCOL_NORMALIZATION_MODE, UCOL_ON, &status);
  cache.emplace(key, std::unique_ptr<UCollator, CollatorDeleter>(collator));
  return collator;
}

bool isCombiningMark(char16_t u) {
  return u >= 0x300 && (U_MASK(u_charType(u)) & (U_GC_MN_MASK | U_GC_ME_MASK | U_GC_MC_MASK));
}

} // namespace

namespace NSString {

NSComparisonResult compare(const QString &a, const QString &b, NSStringCompareOptions options) {
  return compare(a, b, options, wholeRange(a));
}

NSComparisonResult compare(const QString &a, const QString &b, NSStringCompareOptions options, NSRange rangeOfA) {
  const QStringView left = clampedView(a, rangeOfA);
  NSComparisonResult result =
      compareUnits(foldedUnits(left, options), foldedUnits(b, options), options & NSNumericSearch);
  if (result == NSOrderedSame && (options & NSForcedOrderingSearch) && left != QStringView(b))
    result = compareUnits(foldedUnits(left, NSLiteralSearch), foldedUnits(b, NSLiteralSearch), false);
  return result;
}

NSComparisonResult compare(const QString &a, const QString &b, NSStringCompareOptions options, NSRange rangeOfA,
                           const QString &localeIdentifier) {
  UCollator *collator = collatorFor(localeName(localeIdentifier), options);
  const QStringView left = clampedView(a, rangeOfA);
  const UCollationResult r =
      ucol_strcoll(collator, reinterpret_cast<const UChar *>(left.utf16()), static_cast<int32_t>(left.size()),
                   reinterpret_cast<const UChar *>(b.utf16()), static_cast<int32_t>(b.size()));
  if (r == UCOL_EQUAL && (options & NSForcedOrderingSearch) && left != QStringView(b))
    return compare(a, b, NSLiteralSearch, rangeOfA);
  return r == UCOL_LESS ? NSOrderedAscending : (r == UCOL_GREATER ? NSOrderedDescending : NSOrderedSame);
}

NSComparisonResult localizedCompare(const QString &a, const QString &b) { return compare(a, b, {}, wholeRange(a), {}); }

NSComparisonResult localizedCaseInsensitiveCompare(const QString &a, const QString &b) {
  return compare(a, b, NSCaseInsensitiveSearch, wholeRange(a), {});
}

NSComparisonResult localizedStandardCompare(const QString &a, const QString &b) {
  return compare(a, b, NSCaseInsensitiveSearch | NSNumericSearch, wholeRange(a), {});
}

NSRange rangeOfString(const QString &text, const QString &find, NSStringCompareOptions options) {
  return rangeOfString(text, find, options, wholeRange(text));
}

NSRange rangeOfString(const QString &text, const QString &find, NSStringCompareOptions options, NSRange searchRange) {
  const QStringView haystack = clampedView(text, searchRange);
  const qsizetype base = haystack.data() ? haystack.data() - text.constData() : 0;
  if (find.isEmpty() || haystack.isEmpty()) return NSNotFoundRange();
  const bool backwards = options & NSBackwardsSearch;
  const bool anchored = options & NSAnchoredSearch;

  if (!foldsAnything(options)) {
    qsizetype at = -1;
    if (anchored) {
      if (backwards ? haystack.endsWith(find) : haystack.startsWith(find))
        at = backwards ? haystack.size() - find.size() : 0;
    } else {
      at = backwards ? haystack.lastIndexOf(find) : haystack.indexOf(find);
    }
    if (at < 0) return NSNotFoundRange();
    return NSMakeRange(static_cast<NSUInteger>(base + at), static_cast<NSUInteger>(find.size()));
  }

  const Folded folded = fold(haystack, options, base);
  const std::u16string needle = foldedUnits(find, options);
  const std::u16string &units = folded.units;
  if (needle.empty() || needle.size() > units.size()) return NSNotFoundRange();
  const qsizetype end = base + haystack.size();
  // A match must start and end on whole original characters and not leave a combining mark behind.
  auto accept = [&](size_t start) -> std::optional<NSRange> {
    const size_t stop = start + needle.size();
    if (start > 0 && folded.origin[start] == folded.origin[start - 1]) return std::nullopt;
    if (stop < units.size() && (folded.origin[stop] == folded.origin[stop - 1] || isCombiningMark(units[stop])))
      return std::nullopt;
    const qsizetype from = folded.origin[start];
    const qsizetype to = stop < units.size() ? folded.origin[stop] : end;
    return NSMakeRange(static_cast<NSUInteger>(from), static_cast<NSUInteger>(to - from));
  };
  if (anchored) {
    const size_t start = backwards ? units.size() - needle.size() : 0;
    if (units.compare(start, needle.size(), needle) != 0) return NSNotFoundRange();
    return accept(start).value_or(NSNotFoundRange());
  }
  if (backwards) {
    for (size_t at = units.rfind(needle); at != std::u16string::npos;
         at = at ? units.rfind(needle, at - 1) : std::u16string::npos) {
      if (auto r = accept(at)) return *r;
    }
  } else {
    for (size_t at = units.find(needle); at != std::u16string::npos; at = units.find(needle, at + 1)) {
      if (auto r = accept(at)) return *r;
    }
  }
  return NSNotFoundRange();
}

NSRange rangeOfCharacterFromSet(const QString &text, const NSCharacterSet &set, NSStringCompareOptions options) {
  return rangeOfCharacterFromSet(text, set, options, wholeRange(text));
}

NSRange rangeOfCharacterFromSet(const QString &text, const NSCharacterSet &set, NSStringCompareOptions options,
                                NSRange searchRange) {
  const QStringView view = clampedView(text, searchRange);
  const qsizetype base = view.data() ? view.data() - text.constData() : 0;
  const bool backwards = options & NSBackwardsSearch;
  const bool anchored = options & NSAnchoredSearch;
  qsizetype i = backwards ? view.size() : 0;
  while (backwards ? i > 0 : i < view.size()) {
    qsizetype start, length = 1;
    if (backwards) {
      start = i - 1;
      if (start > 0 && view[start].isLowSurrogate() && view[start - 1].isHighSurrogate()) --start, length = 2;
    } else {
      start = i;
      if (start + 1 < view.size() && view[start].isHighSurrogate() && view[start + 1].isLowSurrogate()) length = 2;
    }
    const char32_t c = length == 2 ? QChar::surrogateToUcs4(view[start], view[start + 1]) : view[start].unicode();
    if (set.longCharacterIsMember(c)) return NSMakeRange(base + start, length);
    if (anchored) break;
    i = backwards ? start : start + length;
  }
  return NSNotFoundRange();
}

bool localizedCaseInsensitiveContainsString(const QString &text, const QString &find) {
  return rangeOfString(text, find, NSCaseInsensitiveSearch).location != static_cast<NSUInteger>(NSNotFound);
}

QString stringByTrimmingCharactersInSet(const QString &text, const NSCharacterSet &set) {
  const NSCharacterSet keep = set.invertedSet();
  const NSRange first = rangeOfCharacterFromSet(text, keep);
  if (first.location == static_cast<NSUInteger>(NSNotFound)) return text.isNull() ? QString() : QStringLiteral("");
  const NSRange last = rangeOfCharacterFromSet(text, keep, NSBackwardsSearch);
  if (first.location == 0 && NSMaxRange(last) == static_cast<NSUInteger>(text.size())) return text;
  return text.mid(static_cast<qsizetype>(first.location), static_cast<qsizetype>(NSMaxRange(last) - first.location));
}

QStringList componentsSeparatedByCharactersInSet(const QString &text, const NSCharacterSet &set) {
  QStringList parts;
  NSUInteger start = 0;
  const auto size = static_cast<NSUInteger>(text.size());
  while (true) {
    const NSRange sep = rangeOfCharacterFromSet(text, set, {}, NSMakeRange(start, size - start));
    if (sep.location == static_cast<NSUInteger>(NSNotFound)) break;
    parts << text.mid(static_cast<qsizetype>(start), static_cast<qsizetype>(sep.location - start));
    start = NSMaxRange(sep);
  }
  parts << text.mid(static_cast<qsizetype>(start));
  return parts;
}

QString uppercaseStringWithLocale(const QString &text, const QString &localeIdentifier) {
  if (text.isNull()) return {};
  icu::UnicodeString s = toICU(text);
  return fromICU(s.toUpper(icuLocale(localeIdentifier)));
}

QString lowercaseStringWithLocale(const QString &text, const QString &localeIdentifier) {
  if (text.isNull()) return {};
  icu::UnicodeString s = toICU(text);
  return fromICU(s.toLower(icuLocale(localeIdentifier)));
}

QString capitalizedStringWithLocale(const QString &text, const QString &localeIdentifier) {
  if (text.isNull()) return {};
  const NSCharacterSet separators = NSCharacterSet::whitespaceAndNewlineCharacterSet();
  const icu::Locale locale = icuLocale(localeIdentifier);
  QString out;
  out.reserve(text.size());
  qsizetype i = 0;
  while (i < text.size()) {
    qsizetype j = i;
    while (j < text.size() && separators.characterIsMember(text[j]))
      ++j;
    out += QStringView(text).mid(i, j - i);
    i = j;
    while (j < text.size() && !separators.characterIsMember(text[j]))
      ++j;
    if (j > i) {
      icu::UnicodeString word = toICU(text.mid(i, j - i));
      out += fromICU(word.toTitle(nullptr, locale, U_TITLECASE_WHOLE_STRING));
    }
    i = j;
  }
  return out;
}

QString uppercaseStringWithLocale(const QString &text, const NSLocalePtr &locale) {
  return uppercaseStringWithLocale(text, localeIdentifier(locale));
}
QString lowercaseStringWithLocale(const QString &text, const NSLocalePtr &locale) {
  return lowercaseStringWithLocale(text, localeIdentifier(locale));
}
QString capitalizedStringWithLocale(const QString &text, const NSLocalePtr &locale) {
  return capitalizedStringWithLocale(text, localeIdentifier(locale));
}

long long longLongValue(const QString &text) {
  qsizetype i = 0;
  while (i < text.size() && text[i].isSpace())
    ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  unsigned long long magnitude = 0;
  bool overflow = false;
  for (; i < text.size() && isASCIIDigit(text[i].unicode()); ++i) {
    const unsigned digit = text[i].unicode() - u'0';
    if (magnitude > (ULLONG_MAX - digit) / 10)
      overflow = true;
    else
      magnitude = magnitude * 10 + digit;
  }
  if (negative) {
    if (overflow || magnitude > static_cast<unsigned long long>(LLONG_MAX) + 1) return LLONG_MIN;
    return static_cast<long long>(0 - magnitude);
  }
  if (overflow || magnitude > static_cast<unsigned long long>(LLONG_MAX)) return LLONG_MAX;
  return static_cast<long long>(magnitude);
}

int intValue(const QString &text) {
  const long long v = longLongValue(text);
  return v > INT_MAX ? INT_MAX : (v < INT_MIN ? INT_MIN : static_cast<int>(v));
}

double doubleValue(const QString &text) {
  qsizetype i = 0;
  while (i < text.size() && text[i].isSpace())
    ++i;
  std::string ascii;
  for (qsizetype j = i; j < text.size() && text[j].unicode() < 128 && ascii.size() < 400; ++j)
    ascii += static_cast<char>(text[j].unicode());
  const char *begin = ascii.c_str();
  if (*begin == '+') ++begin;
  double value = 0.0;
  const auto result = std::from_chars(begin, ascii.c_str() + ascii.size(), value);
  if (result.ec == std::errc::result_out_of_range) {
    const bool negative = *begin == '-';
    return negative ? -HUGE_VAL : HUGE_VAL;
  }
  return result.ec == std::errc() ? value : 0.0;
}

bool boolValue(const QString &text) {
  qsizetype i = 0;
  while (i < text.size() && text[i].isSpace())
    ++i;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) ++i;
  while (i < text.size() && text[i] == u'0')
    ++i;
  if (i >= text.size()) return false;
  const char16_t c = text[i].unicode();
  return c == u'Y' || c == u'y' || c == u'T' || c == u't' || (c >= u'1' && c <= u'9');
}

NSRange rangeOfComposedCharacterSequenceAtIndex(const QString &text, NSUInteger index) {
  if (index >= static_cast<NSUInteger>(text.size())) return NSMakeRange(index, 0);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  if (U_FAILURE(status)) return NSMakeRange(index, 1);
  const icu::UnicodeString s = toICU(text);
  it->setText(s);
  const auto i = static_cast<int32_t>(index);
  const int32_t start = it->isBoundary(i) ? i : it->preceding(i);
  const int32_t end = it->following(i);
  return NSMakeRange(static_cast<NSUInteger>(start), static_cast<NSUInteger>(end - start));
}

QString UUIDString() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); }

std::uint32_t stableHash(const QString &text) {
  std::uint32_t hash = 2166136261u;
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    hash = (hash ^ (u & 0xFF)) * 16777619u;
    hash = (hash ^ (u >> 8)) * 16777619u;
  }
  return hash;
}

} // namespace NSString
