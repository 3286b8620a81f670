#include "NSTimeZone.h"

#include "NSLocale+ICU.h"

#include <QByteArray>

#include <unicode/basictz.h>
#include <unicode/strenum.h>
#include <unicode/tzfmt.h>
#include <unicode/tzrule.h>
#include <unicode/tztrans.h>

#include <cmath>
#include <mutex>

using namespace platform::icu_bridge;

struct NSTimeZone::Impl {
  QString name;
  std::unique_ptr<icu::TimeZone> zone;
};

namespace {

struct ZoneState {
  std::mutex mutex;
  NSTimeZonePtr system;
  NSTimeZonePtr explicitDefault;
};

ZoneState &state() {
  static ZoneState s;
  return s;
}

NSTimeZonePtr makeZone(std::unique_ptr<icu::TimeZone> zone, const QString &name = QString()) {
  icu::UnicodeString id;
  zone->getID(id);
  auto impl = std::make_shared<NSTimeZone::Impl>();
  impl->name = name.isEmpty() ? fromICU(id) : name;
  impl->zone = std::move(zone);
  return std::make_shared<NSTimeZone>(std::move(impl));
}

// An IANA name ICU knows; ICU answers "Etc/Unknown" (a GMT copy) for anything else.
NSTimeZonePtr zoneWithExactName(const QString &name) {
  if (name.isEmpty()) return nullptr;
  std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(toICU(name)));
  if (!zone) return nullptr;
  icu::UnicodeString id;
  zone->getID(id);
  if (id == icu::UnicodeString(u"Etc/Unknown")) return nullptr;
  return makeZone(std::move(zone));
}

NSTimeZonePtr detectSystemZone() {
  QString name = QString::fromLocal8Bit(qgetenv("TZ"));
  if (name.startsWith(QLatin1Char(':'))) name.remove(0, 1);
  if (auto zone = zoneWithExactName(name)) return zone;
  std::unique_ptr<icu::TimeZone> host(icu::TimeZone::detectHostTimeZone());
  if (host) {
    icu::UnicodeString id;
    host->getID(id);
    if (auto zone = zoneWithExactName(fromICU(id))) return zone;
  }
  return zoneWithExactName(QStringLiteral("GMT"));
}

// Offsets at a date, in seconds: the raw offset and the daylight-saving part.
std::pair<NSInteger, NSInteger> offsetsAt(const icu::TimeZone &zone, const NSDate &date) {
  UErrorCode status = U_ZERO_ERROR;
  int32_t raw = 0, dst = 0;
  zone.getOffset(toUDate(date), false, raw, dst, status);
  if (U_FAILURE(status)) return {0, 0};
  return {raw / 1000, dst / 1000};
}

const icu::TimeZoneFormat &englishZoneFormat() {
  static const std::unique_ptr<icu::TimeZoneFormat> format = [] {
    UErrorCode status = U_ZERO_ERROR;
    return std::unique_ptr<icu::TimeZoneFormat>(icu::TimeZoneFormat::createInstance(icu::Locale("en_US"), status));
  }();
  return *format;
}

} // namespace

namespace platform::icu_bridge {

std::unique_ptr<icu::TimeZone> icuTimeZone(const NSTimeZone &zone) {
  const auto impl = zone.resolved();
  return std::unique_ptr<icu::TimeZone>(impl->zone->clone());
}

} // namespace platform::icu_bridge

NSTimeZonePtr NSTimeZone::timeZoneWithName(const QString &name) {
  // ICU also knows some abbreviations ("PST") as old aliases; the abbreviation dictionary decides
  // those, while a zone of the database that looks like one ("CET") stays itself.
  icu::UnicodeString canonical;
  UErrorCode status = U_ZERO_ERROR;
  icu::TimeZone::getCanonicalID(toICU(name), canonical, status);
  const bool alias = U_FAILURE(status) || fromICU(canonical) != name;
  if (alias && abbreviationDictionary().contains(name)) return timeZoneWithAbbreviation(name);
  if (auto zone = zoneWithExactName(name)) return zone;
  return timeZoneWithAbbreviation(name);
}

NSTimeZonePtr NSTimeZone::timeZoneWithAbbreviation(const QString &abbreviation) {
  const auto names = abbreviationDictionary();
  const auto it = names.constFind(abbreviation);
  return it == names.cend() ? nullptr : zoneWithExactName(*it);
}

NSTimeZonePtr NSTimeZone::timeZoneForSecondsFromGMT(NSInteger seconds) {
  if (std::llabs(seconds) > 18 * 3600) return nullptr;
  const NSInteger minutes = std::llabs(seconds) / 60;
  const QString name = seconds == 0 ? QStringLiteral("GMT")
                                    : QStringLiteral("GMT%1%2%3")
                                          .arg(seconds < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                                          .arg(minutes / 60, 2, 10, QLatin1Char('0'))
                                          .arg(minutes % 60, 2, 10, QLatin1Char('0'));
  if (seconds == 0) return zoneWithExactName(name);
  return makeZone(std::unique_ptr<icu::TimeZone>(icu::TimeZone::createTimeZone(toICU(name))), name);
}

NSTimeZonePtr NSTimeZone::systemTimeZone() {
  auto &s = state();
  std::lock_guard lock(s.mutex);
  if (!s.system) s.system = detectSystemZone();
  return s.system;
}

void NSTimeZone::resetSystemTimeZone() {
  auto fresh = detectSystemZone();
  bool changed = false;
  {
    auto &s = state();
    std::lock_guard lock(s.mutex);
    changed = s.system && s.system->name() != fresh->name();
    s.system = std::move(fresh);
  }
  if (changed) platform::icu_bridge::postFoundationNotification(NSSystemTimeZoneDidChangeNotification);
}

NSTimeZonePtr NSTimeZone::defaultTimeZone() {
  {
    auto &s = state();
    std::lock_guard lock(s.mutex);
    if (s.explicitDefault) return s.explicitDefault;
  }
  return systemTimeZone();
}

void NSTimeZone::setDefaultTimeZone(const NSTimeZonePtr &zone) {
  // The local zone follows the default one, so it stands for what the default is now.
  NSTimeZonePtr fixed = zone && !zone->d ? std::make_shared<NSTimeZone>(zone->resolved()) : zone;
  auto &s = state();
  std::lock_guard lock(s.mutex);
  s.explicitDefault = std::move(fixed);
}

NSTimeZonePtr NSTimeZone::localTimeZone() {
  static const NSTimeZonePtr local = std::make_shared<NSTimeZone>(nullptr);
  return local;
}

QStringList NSTimeZone::knownTimeZoneNames() {
  QStringList names;
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::StringEnumeration> ids(
      icu::TimeZone::createTimeZoneIDEnumeration(UCAL_ZONE_TYPE_CANONICAL_LOCATION, nullptr, nullptr, status));
  if (U_FAILURE(status) || !ids) return names;
  while (const icu::UnicodeString *id = ids->snext(status))
    names << fromICU(*id);
  return names;
}

QMap<QString, QString> NSTimeZone::abbreviationDictionary() {
  static const QMap<QString, QString> names = {
      {"ADT", "America/Halifax"},
      {"AKDT", "America/Juneau"},
      {"AKST", "America/Juneau"},
      {"ART", "America/Argentina/Buenos_Aires"},
      {"AST", "America/Halifax"},
      {"BDT", "Asia/Dhaka"},
      {"BRST", "America/Sao_Paulo"},
      {"BRT", "America/Sao_Paulo"},
      {"BST", "Europe/London"},
      {"CAT", "Africa/Harare"},
      {"CDT", "America/Chicago"},
      {"CEST", "Europe/Paris"},
      {"CET", "Europe/Paris"},
      {"CLST", "America/Santiago"},
      {"CLT", "America/Santiago"},
      {"COT", "America/Bogota"},
      {"CST", "America/Chicago"},
      {"EAT", "Africa/Addis_Ababa"},
      {"EDT", "America/New_York"},
      {"EEST", "Europe/Athens"},
      {"EET", "Europe/Athens"},
      {"EST", "America/New_York"},
      {"GMT", "GMT"},
      {"GST", "Asia/Dubai"},
      {"HKT", "Asia/Hong_Kong"},
      {"HST", "Pacific/Honolulu"},
      {"ICT", "Asia/Bangkok"},
      {"IRST", "Asia/Tehran"},
      {"IST", "Asia/Kolkata"},
      {"JST", "Asia/Tokyo"},
      {"KST", "Asia/Seoul"},
      {"MDT", "America/Denver"},
      {"MSK", "Europe/Moscow"},
      {"MST", "America/Phoenix"},
      {"NZDT", "Pacific/Auckland"},
      {"NZST", "Pacific/Auckland"},
      {"PDT", "America/Los_Angeles"},
      {"PET", "America/Lima"},
      {"PHT", "Asia/Manila"},
      {"PKT", "Asia/Karachi"},
      {"PST", "America/Los_Angeles"},
      {"SGT", "Asia/Singapore"},
      {"UTC", "UTC"},
      {"WAT", "Africa/Lagos"},
      {"WEST", "Europe/Lisbon"},
      {"WET", "Europe/Lisbon"},
      {"WIT", "Asia/Jakarta"},
  };
  return names;
}

std::shared_ptr<const NSTimeZone::Impl> NSTimeZone::resolved() const { return d ? d : defaultTimeZone()->d; }

QString NSTimeZone::name() const { return resolved()->name; }

QString NSTimeZone::abbreviationForDate(const NSDate &date) const {
  const auto impl = resolved();
  static std::mutex mutex; // the zone-name data loads lazily
  std::lock_guard lock(mutex);
  icu::UnicodeString text;
  UErrorCode status = U_ZERO_ERROR;
  englishZoneFormat().format(UTZFMT_STYLE_SPECIFIC_SHORT, *impl->zone, toUDate(date), text, nullptr);
  if (text.isEmpty()) {
    const auto [raw, dst] = offsetsAt(*impl->zone, date);
    englishZoneFormat().formatOffsetShortLocalizedGMT(int32_t((raw + dst) * 1000), text, status);
  }
  return fromICU(text);
}

NSInteger NSTimeZone::secondsFromGMTForDate(const NSDate &date) const {
  const auto [raw, dst] = offsetsAt(*resolved()->zone, date);
  return raw + dst;
}

bool NSTimeZone::isDaylightSavingTimeForDate(const NSDate &date) const {
  return offsetsAt(*resolved()->zone, date).second != 0;
}

NSTimeInterval NSTimeZone::daylightSavingTimeOffsetForDate(const NSDate &date) const {
  return NSTimeInterval(offsetsAt(*resolved()->zone, date).second);
}

std::optional<NSDate> NSTimeZone::nextDaylightSavingTimeTransitionAfterDate(const NSDate &date) const {
  const auto impl = resolved();
  const auto *basic = dynamic_cast<const icu::BasicTimeZone *>(impl->zone.get());
  if (!basic) return std::nullopt;
  icu::TimeZoneTransition transition;
  UDate from = toUDate(date);
  // Skip transitions that change only the name or the raw offset with the same total.
  while (basic->getNextTransition(from, false, transition)) {
    const auto *before = transition.getFrom();
    const auto *after = transition.getTo();
    if (before && after && before->getDSTSavings() != after->getDSTSavings()) return fromUDate(transition.getTime());
    from = transition.getTime();
  }
  return std::nullopt;
}

bool NSTimeZone::isEqualToTimeZone(const NSTimeZone &other) const {
  const auto a = resolved(), b = other.resolved();
  return a == b || (a->name == b->name && *a->zone == *b->zone);
}

QString NSTimeZone::description() const {
  const QString text = QStringLiteral("%1 (%2) offset %3%4")
                           .arg(name(), abbreviation())
                           .arg(secondsFromGMT())
                           .arg(isDaylightSavingTime() ? QStringLiteral(" (Daylight)") : QString());
  return d ? text : QStringLiteral("Local Time Zone (%1)").arg(text);
}
