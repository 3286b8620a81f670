#pragma once
// A locale: the language and region conventions that calendars and formatters follow.

#include "NSObjCRuntime.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <string>

class NSLocale;
using NSLocalePtr = std::shared_ptr<NSLocale>;

// Keys of objectForKey().
inline const QString NSLocaleIdentifier = QStringLiteral("locale:id");
inline const QString NSLocaleLanguageCode = QStringLiteral("locale:language code");
inline const QString NSLocaleCountryCode = QStringLiteral("locale:country code");
inline const QString NSLocaleScriptCode = QStringLiteral("locale:script code");
inline const QString NSLocaleVariantCode = QStringLiteral("locale:variant code");
inline const QString NSLocaleCalendar = QStringLiteral("locale:calendar");                   // an NSCalendarPtr
inline const QString NSLocaleUsesMetricSystem = QStringLiteral("locale:uses metric system"); // bool
inline const QString NSLocaleDecimalSeparator = QStringLiteral("locale:decimal separator");
inline const QString NSLocaleGroupingSeparator = QStringLiteral("locale:grouping separator");

inline const QString NSCurrentLocaleDidChangeNotification =
    QStringLiteral("kCFLocaleCurrentLocaleDidChangeNotification");

enum NSLocaleLanguageDirection : NSUInteger {
  NSLocaleLanguageDirectionUnknown = 0,
  NSLocaleLanguageDirectionLeftToRight = 1,
  NSLocaleLanguageDirectionRightToLeft = 2,
  NSLocaleLanguageDirectionTopToBottom = 3,
  NSLocaleLanguageDirectionBottomToTop = 4,
};

class NSLocale {
public:
  explicit NSLocale(const QString &localeIdentifier);
  static NSLocalePtr localeWithLocaleIdentifier(const QString &localeIdentifier);

  // The user's locale at the time of the call; later changes do not reach it.
  static NSLocalePtr currentLocale();
  // A locale that always answers as the user's locale does now.
  static NSLocalePtr autoupdatingCurrentLocale();
  // The neutral locale.
  static NSLocalePtr systemLocale();
  // The user's languages, most preferred first, as language tags ("en-US", "de").
  static QStringList preferredLanguages();
  static NSLocaleLanguageDirection characterDirectionForLanguage(const QString &isoLangCode);

  // The user's region setting. The system's comes from the environment (LC_ALL, LC_TIME, LANG;
  // the C and POSIX locales count as "en_US"). Tests and the settings emulation replace it; a
  // null locale returns to the system's. Announced with NSCurrentLocaleDidChangeNotification.
  static void setCurrentLocale(const NSLocalePtr &locale);
  // Replaces the preferred languages; an empty list returns to the system's.
  static void setPreferredLanguages(const QStringList &languages);

  QString localeIdentifier() const;
  // The value for one of the NSLocale... keys; an invalid value where the locale has none.
  QVariant objectForKey(const QString &key) const;
  bool isAutoupdating() const { return m_autoupdating; }

  // The ICU name of the locale, e.g. "de_DE" (resolved now for the auto-updating locale).
  std::string icuName() const;

private:
  struct AutoupdatingTag {};

public:
  explicit NSLocale(AutoupdatingTag) : m_autoupdating(true) {}

private:
  QString m_identifier;
  std::string m_icuName;
  bool m_autoupdating = false;
};
