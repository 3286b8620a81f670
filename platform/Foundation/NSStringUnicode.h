#pragma once
// Bridges between QString and ICU for the string functions (private to platform/Foundation).

#include "NSLocale.h"

#include <QString>

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace NSStringUnicode {

inline icu::UnicodeString toICU(const QString &text) {
  return icu::UnicodeString(reinterpret_cast<const UChar *>(text.utf16()), static_cast<int32_t>(text.size()));
}

inline QString fromICU(const icu::UnicodeString &text) {
  return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

// "" is the current locale (NSLocale::currentLocale), "root" the locale-independent rules, anything
// else a locale name.
inline QByteArray localeName(const QString &identifier) {
  if (identifier == QLatin1String("root")) return QByteArray("");
  if (identifier.isEmpty()) return QByteArray::fromStdString(NSLocale::currentLocale()->icuName());
  return identifier.toLatin1();
}

// A null locale means the locale-independent rules, as a nil locale does on the platform.
inline QString localeIdentifier(const NSLocalePtr &locale) {
  return locale ? QString::fromStdString(locale->icuName()) : QStringLiteral("root");
}

inline icu::Locale icuLocale(const QString &identifier) {
  const QByteArray name = localeName(identifier);
  return name.isEmpty() ? icu::Locale::getRoot() : icu::Locale(name.constData());
}

} // namespace NSStringUnicode
