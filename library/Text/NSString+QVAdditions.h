#pragma once
// Additions to strings that the whole system shares: blank tests, URL pieces, query decomposition,
// duration and size texts, article-insensitive titles, token counting and truncation, quotations,
// locale-aware upper-casing and HTML handling. Null strings answer null, false or 0.

#include "Foundation/NSLocale.h"
#include "Foundation/NSNumberFormatter.h"
#include "Foundation/NSObjCRuntime.h"
#include "Foundation/NSRange.h"
#include "Foundation/NSString.h"

#include <QString>
#include <QVariantMap>

namespace QV {

QString stringValue(const QString &text);
// Empty, or only horizontal white space (space separators and tabs); a line break is content.
bool isWhitespace(const QString &text);
bool isNotWhitespace(const QString &text);
// The argument occurs in the text, compared without regard to case.
bool containsSubstring(const QString &text, const QString &substring);
// strtoull with base detection ("0x" hexadecimal, leading "0" octal); overflow gives the maximum.
NSUInteger unsignedLongLongValue(const QString &text);
bool qvIsHorizontalWritingMode(const QString &text);
bool qvIsVerticalWritingMode(const QString &text);
bool qvIsDefaultWritingMode(const QString &text);
// The text after the first "#"; null when there is none.
QString URLFragmentString(const QString &text);
QString stringByRemovingURLFragment(const QString &text);
// Percent-encoded as UTF-8, with the delimiters ! $ & ' ( ) + , / : ; = ? @ escaped too.
QString stringWithPercentEscape(const QString &text);
// Null when the escapes do not form valid UTF-8.
QString stringByRemovingPercentEscapes(const QString &text);
// "k=v&k2=v2" to a map of strings; with `urlDecode` keys (never values) are percent-decoded.
QVariantMap dictionaryByDecomposingQueryStringWithURLDecode(const QString &text, bool urlDecode);
QString stringByConvertingControlCharactersToSpace(const QString &text);
QString stringByConvertingNewlineCharacterSetToSpace(const QString &text);
// The title without one leading article ("a", "an", "the").
NSRange rangeOfSignificantSubstring(const QString &text);
QString stringByRemovingInsignificantPrefix(const QString &text);
QString corvaneSortString(const QString &text);
NSUInteger tokenCountWithEnumerationOptions(const QString &text, NSStringEnumerationOptions options,
                                            NSUInteger maxTokenCount, NSUInteger *outLimitLength);
QString stringByTruncatingToLength(const QString &text, NSUInteger length, NSStringEnumerationOptions options,
                                   const QString &truncationString);
QString stringByEnclosingInQuotes(const QString &text);
QString stringByRemovingEnclosingQuotations(const QString &text);
QString qv_uppercaseStringWithLocale(const QString &text, const QString &localeIdentifier);
// Null locale: no locale's rules.
QString qv_uppercaseStringWithLocale(const QString &text, const NSLocalePtr &locale);

// Text content of the string read as HTML (entities decoded; nothing loaded, no scripts run).
QString stringByStrippingHTML(const QString &text);
// The string looks like HTML: a tag, a numeric or a named character reference.
bool hasHTML(const QString &text);

// Class-level additions.
QString UUID();
// The calling thread's formatter for durations, made with the current locale on first use and kept
// in the thread's dictionary.
NSNumberFormatterPtr durationFormatter();
QString stringWithDuration(double seconds);
// "h:m:s", "m:s" or "s"; more than three parts is a programming error.
double durationWithHMSString(const QString &text);
QString stringWithBytesize(NSUInteger byteCount);

} // namespace QV
