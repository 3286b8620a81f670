#pragma once
// Reading the course directory's payload: a missing key and a JSON null are alike, texts are JSON
// strings, "blank" is empty or only spaces and tabs, dates are "yyyy-MM-dd'T'HH:mm:ss.SSS ZZZ"
// (en_US; another layout counts as missing), booleans are JSON true or false (missing: false).

#include "Foundation/NSDate.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

class EDCoursePayload {
public:
  EDCoursePayload() = delete;

  // The value under the key; nil for a missing key or a JSON null.
  static QVariant value(const QVariantMap &record, const QString &key);
  // The JSON string under the key; null for anything else.
  static QString string(const QVariantMap &record, const QString &key);
  // The string trimmed of spaces, tabs and line breaks (null stays null).
  static QString trimmedString(const QVariantMap &record, const QString &key) {
    return trimmedOfWhitespaceAndNewlines(string(record, key));
  }
  static QString trimmedOfWhitespaceAndNewlines(const QString &text);
  static QString trimmedOfSpacesAndTabs(const QString &text);
  // Null, empty, or only spaces and tabs.
  static bool isBlank(const QString &text);
  // JSON true; anything else (false, missing, another type) is NO.
  static bool boolean(const QVariantMap &record, const QString &key);
  static bool isBoolean(const QVariantMap &record, const QString &key);
  // A JSON number; none for anything else.
  static std::optional<double> number(const QVariantMap &record, const QString &key);
  // A JSON number's integer value (fractions cut off); with `digitsAccepted` also a text of
  // decimal digits.
  static std::optional<qint64> integer(const QVariantMap &record, const QString &key, bool digitsAccepted = false);
  // A parsed server date; none when missing or in another layout.
  static std::optional<NSDate> date(const QVariantMap &record, const QString &key);
  static std::optional<NSDate> dateForString(const QString &text);
  // The object or array under the key; empty for anything else.
  static QVariantMap object(const QVariantMap &record, const QString &key);
  static QVariantList array(const QVariantMap &record, const QString &key);
  // The strings of the array (other elements left out).
  static QStringList stringList(const QVariantMap &record, const QString &key);
  // The text as an unsigned 64-bit decimal number; 0 when it is not one.
  static quint64 unsigned64FromDecimalText(const QString &text);
};
