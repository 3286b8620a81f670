#pragma once
// Application string additions: CSS rules and styled HTML bodies, roman numerals, query strings,
// the part of a text around a match that fits a box, word-limited prefixes, enrollment codes and
// the person ID of a store account.

#include "Foundation/NSObjCRuntime.h"
#include "UIKit/UIFont.h"

#include <QString>
#include <QVariantMap>

namespace ED {

// "tag {key: value;key: value;}" in the dictionary's order.
QString styleStringWithTag(const QString &tag, const QVariantMap &styleAttributes);
// The upper-case standard numeral ("XIV", "MMXIV"; thousands repeat "M"); 0 gives "".
QString romanNumeralWithInteger(NSUInteger n);
// The zero-based index in capital letters, counting on past the alphabet: 0 "A", 25 "Z", 26 "AA",
// 27 "AB", 702 "AAA".
QString alphabeticNumeralWithIndex(NSUInteger index);
// "k=v&k2=v2" in the dictionary's order, keys and values percent-encoded as urlEncodedString does;
// "" for an empty dictionary.
QString queryStringFromDictionary(const QVariantMap &dictionary);

// The text as the body of an HTML document styled by the properties ("font-family", "font-size",
// "line-height", "margin-top", "margin-bottom", "margin-left", "margin-right", "color",
// "background-color", "headerExtra"), with link colours of the application. The body is not
// escaped.
QString styledHTMLBodyWithProperties(const QString &text, const QVariantMap &properties);
// The largest run of whole words around the first case-insensitive match of the search string that
// fits the size in the font; the whole text when it fits through the matched word, the whole text
// with no font. Null when the search string is absent or the matched word alone does not fit.
QString tailStringContainingSubstring(const QString &text, const QString &search, CGSize size, const UIFontPtr &font);
// The text up to just behind its (maximum + 1)-th white space or line break; "" for 0; the whole
// text when it has no more of them.
QString substringWithMaximumWordCount(const QString &text, NSUInteger maximum);
// Every ASCII letter and digit of the code, in order.
QString canonicalEnrollCode(const QString &code);
// At least 9 characters, all ASCII letters or digits.
bool isValidCanonicalCode(const QString &code);
// The person ID of a store account ID: the lower-case hexadecimal SHA-256 of its UTF-8 bytes, as
// the course directory expects, kept per distinct account ID for the process. Never logged.
QString personIDFromDSID(const QString &dsid);

} // namespace ED
