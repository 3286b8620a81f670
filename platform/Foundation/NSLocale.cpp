#include "NSLocale.h"

#include "NSCalendar.h"
#include "NSLocale+ICU.h"
#include "NSNotificationCenter.h"

#include <QByteArray>

#include <unicode/dcfmtsym.h>
#include <unicode/ulocdata.h>

#include <mutex>

namespace {

struct LocaleState {
  std::mutex mutex;
  NSLocalePtr override;
  NSLocalePtr system;
  QStringList languages;
  // The languages last worked out from LANGUAGE and the current locale, kept while both stay.
  QByteArray derivedFromEnvironment;
  NSLocalePtr derivedFromLocale;
  QStringList derived;
};

LocaleState &state() {
  static LocaleState s;
  return s;
}

// "de_DE.UTF-8@euro" -> "de_DE"; the C and POSIX locales stand for plain US English.
QString identifierFromEnvironment() {
  for (const char *name : {"LC_ALL", "LC_TIME", "LANG"}) {
    QString value = QString::fromLocal8Bit(qgetenv(name));
    value = value.section(QLatin1Char('.'), 0, 0).section(QLatin1Char('@'), 0, 0);
    if (value.isEmpty()) continue;
    if (value == QLatin1String("C") || value == QLatin1String("POSIX")) break;
    return value;
  }
  return QStringLiteral("en_US");
}

QString languageTag(const icu::Locale &locale) {
  UErrorCode status = U_ZERO_ERROR;
  const std::string tag = locale.toLanguageTag<std::string>(status);
  return U_SUCCESS(status) ? QString::fromStdString(tag) : QString::fromLatin1(locale.getLanguage());
}

} // namespace

namespace platform::icu_bridge {

icu::Locale icuLocale(const NSLocale &locale) { return icu::Locale(locale.icuName().c_str()); }

void postFoundationNotification(const QString &name) {
  NSNotificationCenter::defaultCenter()->postNotificationName(name);
}

} // namespace platform::icu_bridge

NSLocale::NSLocale(const QString &localeIdentifier) : m_identifier(localeIdentifier) {
  UErrorCode status = U_ZERO_ERROR;
  char canonical[ULOC_FULLNAME_CAPACITY] = {};
  uloc_canonicalize(localeIdentifier.toUtf8().constData(), canonical, sizeof canonical, &status);
  m_icuName = U_SUCCESS(status) ? std::string(canonical) : std::string();
}

NSLocalePtr NSLocale::localeWithLocaleIdentifier(const QString &localeIdentifier) {
  return std::make_shared<NSLocale>(localeIdentifier);
}

NSLocalePtr NSLocale::currentLocale() {
  auto &s = state();
  std::lock_guard lock(s.mutex);
  if (s.override) return s.override;
  if (!s.system) s.system = std::make_shared<NSLocale>(identifierFromEnvironment());
  return s.system;
}

NSLocalePtr NSLocale::autoupdatingCurrentLocale() {
  static const NSLocalePtr locale = std::make_shared<NSLocale>(AutoupdatingTag{});
  return locale;
}

NSLocalePtr NSLocale::systemLocale() {
  static const NSLocalePtr locale = std::make_shared<NSLocale>(QString());
  return locale;
}

QStringList NSLocale::preferredLanguages() {
  auto &s = state();
  const QByteArray environment = qgetenv("LANGUAGE");
  const NSLocalePtr locale = currentLocale();
  {
    std::lock_guard lock(s.mutex);
    if (!s.languages.isEmpty()) return s.languages;
    if (!s.derived.isEmpty() && s.derivedFromLocale == locale && s.derivedFromEnvironment == environment)
      return s.derived;
  }
  QStringList languages;
  // LANGUAGE lists the user's languages in order, e.g. "de_DE:en".
  for (const QString &entry : QString::fromLocal8Bit(environment).split(QLatin1Char(':'), Qt::SkipEmptyParts))
    languages << languageTag(icu::Locale(entry.toUtf8().constData()));
  if (languages.isEmpty()) languages << languageTag(platform::icu_bridge::icuLocale(*locale));
  std::lock_guard lock(s.mutex);
  s.derivedFromEnvironment = environment;
  s.derivedFromLocale = locale; // held, so that no other locale takes its address
  s.derived = languages;
  return languages;
}

NSLocaleLanguageDirection NSLocale::characterDirectionForLanguage(const QString &isoLangCode) {
  if (isoLangCode.isEmpty()) return NSLocaleLanguageDirectionUnknown;
  const icu::Locale locale(isoLangCode.toUtf8().constData());
  return locale.isRightToLeft() ? NSLocaleLanguageDirectionRightToLeft : NSLocaleLanguageDirectionLeftToRight;
}

void NSLocale::setCurrentLocale(const NSLocalePtr &locale) {
  auto &s = state();
  {
    std::lock_guard lock(s.mutex);
    // Keep a snapshot: an auto-updating locale cannot stand for itself.
    s.override = locale && locale->isAutoupdating() ? nullptr : locale;
  }
  platform::icu_bridge::postFoundationNotification(NSCurrentLocaleDidChangeNotification);
}

void NSLocale::setPreferredLanguages(const QStringList &languages) {
  auto &s = state();
  std::lock_guard lock(s.mutex);
  s.languages = languages;
}

QString NSLocale::localeIdentifier() const {
  return m_autoupdating ? currentLocale()->localeIdentifier() : m_identifier;
}

std::string NSLocale::icuName() const { return m_autoupdating ? currentLocale()->icuName() : m_icuName; }

QVariant NSLocale::objectForKey(const QString &key) const {
  const icu::Locale locale = platform::icu_bridge::icuLocale(*this);
  const auto text = [](const char *value) { return *value ? QVariant(QString::fromLatin1(value)) : QVariant(); };
  if (key == NSLocaleIdentifier) return localeIdentifier();
  if (key == NSLocaleLanguageCode) return text(locale.getLanguage());
  if (key == NSLocaleCountryCode) return text(locale.getCountry());
  if (key == NSLocaleScriptCode) return text(locale.getScript());
  if (key == NSLocaleVariantCode) return text(locale.getVariant());
  if (key == NSLocaleCalendar) {
    auto calendar = platform::icu_bridge::calendarForLocale(std::make_shared<NSLocale>(*this));
    return calendar ? QVariant::fromValue(calendar) : QVariant();
  }
  UErrorCode status = U_ZERO_ERROR;
  if (key == NSLocaleUsesMetricSystem) {
    const UMeasurementSystem system = ulocdata_getMeasurementSystem(locale.getName(), &status);
    return U_SUCCESS(status) ? QVariant(system != UMS_US) : QVariant();
  }
  if (key == NSLocaleDecimalSeparator || key == NSLocaleGroupingSeparator) {
    const icu::DecimalFormatSymbols symbols(locale, status);
    if (U_FAILURE(status)) return {};
    return platform::icu_bridge::fromICU(
        symbols.getSymbol(key == NSLocaleDecimalSeparator ? icu::DecimalFormatSymbols::kDecimalSeparatorSymbol
                                                          : icu::DecimalFormatSymbols::kGroupingSeparatorSymbol));
  }
  return {};
}
