#pragma once
// What the platform's string class does beyond QString, as free functions named after its
// selectors, the receiver first: NSString::compare(a, b, NSNumericSearch),
// NSString::rangeOfString(text, "x", NSCaseInsensitiveSearch | NSBackwardsSearch). Indices and
// lengths are UTF-16 code units, as on the platform. A null QString stands for nil.
//
// Locale identifiers are the platform's ("en_US", "tr"); an empty one means the current locale
// (NSLocale::currentLocale), "root" the locale-independent rules.

#include "NSCharacterSet.h"
#include "NSObjCRuntime.h"
#include "NSRange.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

class NSLocale;
using NSLocalePtr = std::shared_ptr<NSLocale>;

enum NSStringCompareOptions : NSUInteger {
  NSCaseInsensitiveSearch = 1,
  NSLiteralSearch = 2,
  NSBackwardsSearch = 4,
  NSAnchoredSearch = 8,
  NSNumericSearch = 64,
  NSDiacriticInsensitiveSearch = 128,
  NSWidthInsensitiveSearch = 256,
  NSForcedOrderingSearch = 512,
};
NS_OPTIONS_OPERATORS(NSStringCompareOptions)

enum NSStringEnumerationOptions : NSUInteger {
  NSStringEnumerationByLines = 0,
  NSStringEnumerationByParagraphs = 1,
  NSStringEnumerationByComposedCharacterSequences = 2,
  NSStringEnumerationByWords = 3,
  NSStringEnumerationBySentences = 4,
  NSStringEnumerationReverse = 1ull << 8,
  NSStringEnumerationSubstringNotRequired = 1ull << 9,
  NSStringEnumerationLocalized = 1ull << 10,
};
NS_OPTIONS_OPERATORS(NSStringEnumerationOptions)

enum NSStringEncoding : NSUInteger {
  NSASCIIStringEncoding = 1,
  NSUTF8StringEncoding = 4,
  NSISOLatin1StringEncoding = 5,
};

namespace NSString {

// --- Comparing and searching ---

// Non-literal comparison treats canonically equivalent texts as equal; NSNumericSearch compares
// runs of digits by value ("8.0.2" < "8.1", "10.0" > "9.0"). Without a locale the order is that
// of the UTF-16 code units of the folded texts.
NSComparisonResult compare(const QString &a, const QString &b, NSStringCompareOptions options = {});
NSComparisonResult compare(const QString &a, const QString &b, NSStringCompareOptions options, NSRange rangeOfA);
// The same, ordered by the locale's collation (ICU).
NSComparisonResult compare(const QString &a, const QString &b, NSStringCompareOptions options, NSRange rangeOfA,
                           const QString &localeIdentifier);
inline NSComparisonResult caseInsensitiveCompare(const QString &a, const QString &b) {
  return compare(a, b, NSCaseInsensitiveSearch);
}
NSComparisonResult localizedCompare(const QString &a, const QString &b);
NSComparisonResult localizedCaseInsensitiveCompare(const QString &a, const QString &b);
// Case-insensitive and numeric, in the current locale: the order file browsers show.
NSComparisonResult localizedStandardCompare(const QString &a, const QString &b);

// {NSNotFound, 0} when absent or when `find` is empty. NSAnchoredSearch matches only at the start
// (at the end with NSBackwardsSearch); NSBackwardsSearch finds the last occurrence.
NSRange rangeOfString(const QString &text, const QString &find, NSStringCompareOptions options = {});
NSRange rangeOfString(const QString &text, const QString &find, NSStringCompareOptions options, NSRange searchRange);
NSRange rangeOfCharacterFromSet(const QString &text, const NSCharacterSet &set, NSStringCompareOptions options = {});
NSRange rangeOfCharacterFromSet(const QString &text, const NSCharacterSet &set, NSStringCompareOptions options,
                                NSRange searchRange);
// Case-insensitive containment, as the platform's localizedCaseInsensitiveContainsString.
bool localizedCaseInsensitiveContainsString(const QString &text, const QString &find);

// The range of the composed character sequence (base and combining marks, surrogate pair,
// grapheme cluster) holding `index`.
NSRange rangeOfComposedCharacterSequenceAtIndex(const QString &text, NSUInteger index);

// --- Character sets ---

QString stringByTrimmingCharactersInSet(const QString &text, const NSCharacterSet &set);
QStringList componentsSeparatedByCharactersInSet(const QString &text, const NSCharacterSet &set);

// --- Case ---

// An empty locale identifier is the current locale; NSString::uppercaseString etc. use no locale
// (root rules: "i" gives "I" everywhere).
QString uppercaseStringWithLocale(const QString &text, const QString &localeIdentifier);
QString lowercaseStringWithLocale(const QString &text, const QString &localeIdentifier);
// Each word (a run delimited by white space and line breaks) with its first letter in title case
// and the rest in lower case.
QString capitalizedStringWithLocale(const QString &text, const QString &localeIdentifier);
// The same with a locale object; a null locale uses the locale-independent rules.
QString uppercaseStringWithLocale(const QString &text, const NSLocalePtr &locale);
QString lowercaseStringWithLocale(const QString &text, const NSLocalePtr &locale);
QString capitalizedStringWithLocale(const QString &text, const NSLocalePtr &locale);
inline QString uppercaseString(const QString &text) { return uppercaseStringWithLocale(text, QStringLiteral("root")); }
inline QString lowercaseString(const QString &text) { return lowercaseStringWithLocale(text, QStringLiteral("root")); }
inline QString capitalizedString(const QString &text) {
  return capitalizedStringWithLocale(text, QStringLiteral("root"));
}

// --- Enumeration (ICU break iterators) ---

// substring is null with NSStringEnumerationSubstringNotRequired. enclosingRange adds the
// separators that follow the substring (and, for the first one, those before it); set *stop to
// end the walk.
using NSStringEnumerationBlock =
    std::function<void(const QString &substring, NSRange substringRange, NSRange enclosingRange, bool *stop)>;
void enumerateSubstringsInRange(const QString &text, NSRange range, NSStringEnumerationOptions options,
                                const NSStringEnumerationBlock &block);
void enumerateLinesUsingBlock(const QString &text, const std::function<void(const QString &line, bool *stop)> &block);

// --- Reading numbers from text ---

// Leading white space skipped, optional sign, decimal digits; reading stops at the first other
// character; 0 when there is no number; overflow gives the largest (or smallest) value.
long long longLongValue(const QString &text);
inline NSInteger integerValue(const QString &text) { return longLongValue(text); }
int intValue(const QString &text);       // clamped to the 32-bit range
double doubleValue(const QString &text); // the leading decimal floating-point number, 0.0 without one
inline float floatValue(const QString &text) { return static_cast<float>(doubleValue(text)); }
// YES for a text whose first non-blank character (after an optional sign and leading zeros) is
// one of "YyTt" or a digit 1–9.
bool boolValue(const QString &text);

// --- Percent escapes ---

// Escapes every character that is not legal in a URL (legal: ASCII letters and digits and
// "-_.!~*'();/?:@&=+$,"), keeping those in `leaveUnescaped` and escaping the legal ones in
// `legalToEscape` too. Null when a character cannot be written in the encoding (ISO Latin-1).
QString stringByAddingPercentEscapes(const QString &text, const QString &leaveUnescaped, const QString &legalToEscape,
                                     NSStringEncoding encoding);
inline QString stringByAddingPercentEscapesUsingEncoding(const QString &text, NSStringEncoding encoding) {
  return stringByAddingPercentEscapes(text, {}, {}, encoding);
}
// Decodes every escape; null when an escape is malformed or the bytes are not valid text in the
// encoding.
QString stringByReplacingPercentEscapesUsingEncoding(const QString &text, NSStringEncoding encoding);
// UTF-8; characters in `allowed` stay, every other one is escaped. Null for an unpaired surrogate.
QString stringByAddingPercentEncodingWithAllowedCharacters(const QString &text, const NSCharacterSet &allowed);
inline QString stringByRemovingPercentEncoding(const QString &text) {
  return stringByReplacingPercentEscapesUsingEncoding(text, NSUTF8StringEncoding);
}

// --- Identity ---

// A new random UUID, "E621E1F8-C36C-495A-93FC-0C247A3E6E5F".
QString UUIDString();

// A 32-bit hash that is the same in every run and every release (qHash is seeded per process).
// Algorithm: FNV-1a, 32-bit (offset basis 2166136261, prime 16777619), over the UTF-16 code units,
// each fed as two bytes, low byte first. Stored identifiers depend on it: never change it.
std::uint32_t stableHash(const QString &text);

} // namespace NSString
