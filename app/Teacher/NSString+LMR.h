#pragma once
// Text helpers of the web-API layer: digests, escaping and trimming for requests, random names for
// caches, and the texts of the teacher screens.

#include "Foundation/NSObjCRuntime.h"

#include <QString>
#include <QVariant>

namespace LMR {

// 32 lower-case hexadecimal digits of the MD5 of the UTF-8 bytes before the first NUL.
QString MD5(const QString &text);
// The UTF-8 bytes before the first NUL: A-Z a-z 0-9 - . _ ~ kept, a space as "+", every other byte
// as "%XX" (upper case).
QString urlEncodedString(const QString &text);
// Literal, case-sensitive.
bool contains(const QString &text, const QString &part);

// That many characters of "1234567890abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXZY0123456789"
// (digits twice as likely as letters), each drawn without bias from the system's cryptographic
// source; "" below 1.
QString randomAlphanumericStringWithLength(NSInteger length);
// Absent, the null object, or only white space and line breaks.
bool isEmptyString(const QVariant &value);
bool isEmptyString(const QString &text);
// Without leading and trailing white space and line breaks; null for null.
QString trim(const QString &text);
// "HH:MM:SS" of whole seconds (cut toward zero), each part at least two digits in the current
// locale's digits.
QString stringFromTimeInterval(double seconds);
// Trimmed, then every "\n" as "<br>".
QString stringByReplacingNewLineCharactersWithHTMLBreakTags(const QString &text);
// Trimmed, then every "<br>" as "\n".
QString stringByReplacingHTMLBreakTagsWithNewLineCharacters(const QString &text);
// A material description as the teacher edits it: every "<br>" as "\n", character references
// (named, decimal, hexadecimal) decoded (an unknown or malformed one stays as written), trimmed.
QString stringByDecodingMaterialDescriptionHTML(const QString &html);
// The reverse: trimmed, "&", "<", ">" and quotes escaped, then every "\n" as "<br>".
QString stringByEncodingMaterialDescriptionHTML(const QString &text);
// Trimmed, then every U+0020 removed.
QString stringByRemovingSpaces(const QString &text);
// The first character capitalised, the rest unchanged; "" for "".
QString stringWithFirstLetterCapitalized(const QString &text);
// Both null, or equal; a null and a non-null string differ.
bool isEqualStrings(const QString &first, const QString &second);

} // namespace LMR
