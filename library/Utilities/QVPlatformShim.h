#pragma once
// PRIVATE SHIM: stands in for platform facilities that are not built yet (string ranges and
// substring enumeration, the main string table, the format engine). Each piece goes once the
// platform offers it; nothing outside the kit may include this header.

#include "Foundation/NSObjCRuntime.h"

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <optional>

namespace QV::shim {

struct Range {
  NSInteger location = NSNotFound;
  NSInteger length = 0;
  NSInteger end() const { return location + length; }
  friend bool operator==(const Range &, const Range &) = default;
};

// The platform's substring enumeration kinds (same numbering).
enum EnumerationOptions : unsigned {
  ByLines = 0,
  ByParagraphs = 1,
  ByComposedCharacterSequences = 2,
  ByWords = 3,
  BySentences = 4,
};

// Calls `block(substringRange, enclosingRange, stop)` for every substring of the kind named by
// `options`, in order. The enclosing range runs up to the next substring (separators included).
void enumerateSubstrings(const QString &text, unsigned options,
                         const std::function<void(Range substring, Range enclosing, bool &stop)> &block);

// The main string table: the translation of `key`, else `fallback`, else the key itself.
QString localizedString(const QString &key, const QString &fallback = {});
// Tests: entries of the main string table (empty clears it).
void setLocalizedStringsForTesting(const QVariantMap &table);

// The platform's integer reading of a text (leading white space, optional sign, digits; 0 when
// there are none; clamped on overflow).
long long longLongValue(const QString &text);

// Date parsing with an ICU pattern in a fixed locale and time zone (what the platform's date
// formatter will do); nothing when the text does not parse. Formats are kept per thread.
std::optional<double> dateFromString(const QString &text, const QString &pattern, const char *locale,
                                     const char *timeZone);

// printf-style formatting of "%@", "%d", "%ld", "%lu", "%llu" (with flags and width), "%.Nf" and
// "%%"; arguments are taken in order. A missing argument formats as nothing.
QString format(const QString &format, const QVariantList &arguments);

} // namespace QV::shim
