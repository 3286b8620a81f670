#include "NSDateFormatter.h"

#include "NSLocale+ICU.h"

#include <unicode/calendar.h>
#include <unicode/dtfmtsym.h>
#include <unicode/dtptngen.h>
#include <unicode/reldatefmt.h>
#include <unicode/smpdtfmt.h>

#include <QHash>

#include <atomic>
#include <bit>
#include <cmath>
#include <map>
#include <mutex>
#include <string>
#include <tuple>

using namespace platform::icu_bridge;

namespace {

std::atomic<NSDateFormatterBehavior> g_defaultBehavior{NSDateFormatterBehavior10_4};

// The locale data puts a narrow no-break space before "AM"/"PM"; texts and parsers of the system
// expect the ordinary space.
QString withPlainSpaces(QString pattern) { return pattern.replace(QChar(0x202F), QLatin1Char(' ')); }

icu::DateFormat::EStyle icuStyle(NSDateFormatterStyle style) {
  switch (style) {
  case NSDateFormatterShortStyle: return icu::DateFormat::kShort;
  case NSDateFormatterMediumStyle: return icu::DateFormat::kMedium;
  case NSDateFormatterLongStyle: return icu::DateFormat::kLong;
  case NSDateFormatterFullStyle: return icu::DateFormat::kFull;
  default: return icu::DateFormat::kNone;
  }
}

QString stylePattern(NSDateFormatterStyle dateStyle, NSDateFormatterStyle timeStyle, const icu::Locale &locale) {
  if (dateStyle == NSDateFormatterNoStyle && timeStyle == NSDateFormatterNoStyle) return QString();
  // Asked on every use of a styled formatter; building ICU's format to read it loads the locale's
  // calendar data, so each locale's answer is kept.
  static std::mutex mutex;
  static std::map<std::tuple<std::string, int, int>, QString> kept;
  const std::tuple<std::string, int, int> key{locale.getName(), int(dateStyle), int(timeStyle)};
  {
    std::lock_guard lock(mutex);
    if (const auto found = kept.find(key); found != kept.end()) return found->second;
  }
  std::unique_ptr<icu::DateFormat> format(
      icu::DateFormat::createDateTimeInstance(icuStyle(dateStyle), icuStyle(timeStyle), locale));
  auto *simple = dynamic_cast<icu::SimpleDateFormat *>(format.get());
  if (!simple) return QString();
  icu::UnicodeString pattern;
  simple->toPattern(pattern);
  const QString answer = withPlainSpaces(fromICU(pattern));
  std::lock_guard lock(mutex);
  kept.emplace(key, answer);
  return answer;
}

// The literal text of a pattern fragment without fields ("'at'" -> "at", "''" -> "'").
QString unquote(const QString &fragment) {
  QString text;
  bool quoted = false;
  for (qsizetype i = 0; i < fragment.size(); ++i) {
    const QChar c = fragment[i];
    if (c != QLatin1Char('\''))
      text += c;
    else if (i + 1 < fragment.size() && fragment[i + 1] == QLatin1Char('\''))
      text += fragment[++i];
    else
      quoted = !quoted;
  }
  return text;
}

// Day words ("Today") in the locale's sentence-start form; nil where the locale has none.
QString relativeDayWord(const icu::Locale &locale, int days) {
  static std::mutex mutex;
  static std::map<std::string, std::unique_ptr<icu::RelativeDateTimeFormatter>> cache;
  UDateDirection direction;
  switch (days) {
  case -2: direction = UDAT_DIRECTION_LAST_2; break;
  case -1: direction = UDAT_DIRECTION_LAST; break;
  case 0: direction = UDAT_DIRECTION_THIS; break;
  case 1: direction = UDAT_DIRECTION_NEXT; break;
  case 2: direction = UDAT_DIRECTION_NEXT_2; break;
  default: return QString();
  }
  std::lock_guard lock(mutex);
  auto &formatter = cache[locale.getName()];
  UErrorCode status = U_ZERO_ERROR;
  if (!formatter) {
    formatter = std::make_unique<icu::RelativeDateTimeFormatter>(
        locale, nullptr, UDAT_STYLE_LONG, UDISPCTX_CAPITALIZATION_FOR_BEGINNING_OF_SENTENCE, status);
    if (U_FAILURE(status)) {
      formatter.reset();
      return QString();
    }
  }
  icu::UnicodeString word;
  formatter->format(direction, UDAT_ABSOLUTE_DAY, word, status);
  return U_SUCCESS(status) ? fromICU(word) : QString();
}

} // namespace

struct NSDateFormatter::Impl {
  mutable std::mutex mutex;
  QString format; // set explicitly; empty when the styles decide
  NSDateFormatterStyle dateStyle = NSDateFormatterNoStyle;
  NSDateFormatterStyle timeStyle = NSDateFormatterNoStyle;
  NSLocalePtr locale;
  NSTimeZonePtr zone;
  bool relative = false;
  bool lenient = false;

  // The ICU formatter for the settings as they are now, rebuilt when they (or what an
  // auto-updating locale or the local zone stands for) changed.
  mutable std::unique_ptr<icu::SimpleDateFormat> icu;
  mutable std::unique_ptr<icu::SimpleDateFormat> parser; // the same pattern, "dd" read as "d"
  mutable std::string builtLocale;
  mutable QString builtZone;
  mutable QString builtPattern;
  // What the formatter above was last asked with: an unchanged ask skips making an ICU locale
  // and looking up the pattern again.
  mutable std::string askedLocale;
  mutable QString askedFormat;
  mutable NSDateFormatterStyle askedDateStyle = NSDateFormatterNoStyle;
  mutable NSDateFormatterStyle askedTimeStyle = NSDateFormatterNoStyle;
  // Texts the ICU formatter above made, by the date's bits: a list formats the same few dates
  // row after row. Dropped with the formatter it came from, and bounded.
  mutable QHash<quint64, QString> texts;
  // Relative texts the formatter above made, by the date's bits, for one day as today and one
  // pair of styles: each makes a time format of its own.
  mutable QHash<quint64, QString> relativeTexts;
  mutable std::tuple<int32_t, int, int> relativeFor{0, -1, -1};

  QString pattern(const icu::Locale &icuLocale) const {
    return format.isEmpty() ? stylePattern(dateStyle, timeStyle, icuLocale) : format;
  }

  icu::SimpleDateFormat *formatter() const {
    std::string name = locale->icuName();
    const QString zoneName = zone->name();
    // An empty name stands for ICU's default locale, which may have changed since.
    if (icu && !name.empty() && builtZone == zoneName && askedLocale == name && askedFormat == format &&
        askedDateStyle == dateStyle && askedTimeStyle == timeStyle)
      return icu.get();
    const icu::Locale icuLocale(name.c_str());
    const QString wanted = pattern(icuLocale);
    const auto asked = [&] {
      askedLocale = std::move(name);
      askedFormat = format;
      askedDateStyle = dateStyle;
      askedTimeStyle = timeStyle;
      return icu.get();
    };
    if (icu && builtLocale == icuLocale.getName() && builtZone == zoneName && builtPattern == wanted) return asked();
    auto fresh = make(wanted, icuLocale);
    auto freshParser = make(relaxedDays(wanted), icuLocale);
    if (!fresh || !freshParser) return nullptr;
    icu = std::move(fresh);
    parser = std::move(freshParser);
    texts.clear();
    relativeTexts.clear();
    builtLocale = icuLocale.getName();
    builtZone = zoneName;
    builtPattern = wanted;
    return asked();
  }

  std::unique_ptr<icu::SimpleDateFormat> make(const QString &text, const icu::Locale &icuLocale) const {
    UErrorCode status = U_ZERO_ERROR;
    auto made = std::make_unique<icu::SimpleDateFormat>(toICU(text), icuLocale, status);
    if (U_FAILURE(status)) return nullptr;
    made->adoptTimeZone(icuTimeZone(*zone).release());
    return made;
  }

  // ICU's strict reading wants two digits for "dd"; texts such as "Sat, 1 Mar 2014" have one.
  static QString relaxedDays(const QString &text) {
    QString relaxed;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
      if (text[i] == QLatin1Char('\'')) quoted = !quoted;
      const bool pair = !quoted && text[i] == QLatin1Char('d') && i + 1 < text.size() &&
                        text[i + 1] == QLatin1Char('d') && (i + 2 >= text.size() || text[i + 2] != QLatin1Char('d')) &&
                        (i == 0 || text[i - 1] != QLatin1Char('d'));
      relaxed += text[i];
      if (pair) ++i;
    }
    return relaxed;
  }

  // "Today", "Yesterday", ... with the time where a time style asks for it; nil when the date is
  // not next to today.
  QString relativeText(icu::SimpleDateFormat &f, const NSDate &date) const {
    // Five days apart are three days apart in any zone (offsets differ by at most 26 hours):
    // no calendar needs to be made to know that such a date has no word.
    const UDate when = toUDate(date), now = toUDate(NSDate::date());
    if (std::fabs(when - now) >= 5 * 86400000.0) return QString();
    std::unique_ptr<icu::Calendar> calendar(f.getCalendar()->clone());
    UErrorCode status = U_ZERO_ERROR;
    calendar->setTime(when, status);
    const int32_t day = calendar->get(UCAL_JULIAN_DAY, status);
    calendar->setTime(now, status);
    const int32_t today = calendar->get(UCAL_JULIAN_DAY, status);
    if (U_FAILURE(status)) return QString();
    // Only the days next to today have words: the others need no locale data.
    if (day - today < -2 || day - today > 2) return QString();
    const std::tuple<int32_t, int, int> asked{today, int(dateStyle), int(timeStyle)};
    if (relativeFor != asked) {
      relativeTexts.clear();
      relativeFor = asked;
    }
    const auto key = std::bit_cast<quint64>(when);
    if (const auto known = relativeTexts.constFind(key); known != relativeTexts.cend()) return *known;
    if (relativeTexts.size() >= 1024) relativeTexts.clear();
    return *relativeTexts.insert(key, composedRelativeText(f, date, day - today));
  }

  QString composedRelativeText(icu::SimpleDateFormat &f, const NSDate &date, int days) const {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale icuLocale = platform::icu_bridge::icuLocale(*locale);
    const QString word = relativeDayWord(icuLocale, days);
    if (word.isEmpty() || timeStyle == NSDateFormatterNoStyle) return word;

    const QString both = stylePattern(dateStyle, timeStyle, icuLocale);
    const QString datePart = stylePattern(dateStyle, NSDateFormatterNoStyle, icuLocale);
    const QString timePart = stylePattern(NSDateFormatterNoStyle, timeStyle, icuLocale);
    icu::SimpleDateFormat timeFormat(toICU(timePart), icuLocale, status);
    if (U_FAILURE(status)) return QString();
    timeFormat.setTimeZone(f.getTimeZone());
    icu::UnicodeString timeText;
    timeFormat.format(toUDate(date), timeText);
    const QString time = fromICU(timeText);
    // The glue between date and time is what the combined pattern holds between the two.
    const qsizetype glueLength = both.size() - datePart.size() - timePart.size();
    if (glueLength >= 0 && both.startsWith(datePart) && both.endsWith(timePart))
      return word + unquote(both.mid(datePart.size(), glueLength)) + time;
    if (glueLength >= 0 && both.startsWith(timePart) && both.endsWith(datePart))
      return time + unquote(both.mid(timePart.size(), glueLength)) + word;
    return word + QStringLiteral(", ") + time;
  }

  // `names` answers one of the symbol lists of the locale's data and its length.
  template <class Names> QStringList symbols(Names names, int first) const {
    std::lock_guard lock(mutex);
    const icu::SimpleDateFormat *f = formatter();
    QStringList list;
    if (!f) return list;
    int32_t count = 0;
    const icu::UnicodeString *items = names(*f->getDateFormatSymbols(), count);
    for (int32_t i = first; i < count; ++i)
      list << fromICU(items[i]);
    return list;
  }
};

NSDateFormatter::NSDateFormatter() : d(std::make_unique<Impl>()) {
  d->locale = NSLocale::currentLocale();
  d->zone = NSTimeZone::defaultTimeZone();
}

NSDateFormatter::~NSDateFormatter() = default;

NSDateFormatterBehavior NSDateFormatter::defaultFormatterBehavior() { return g_defaultBehavior; }

void NSDateFormatter::setDefaultFormatterBehavior(NSDateFormatterBehavior behavior) { g_defaultBehavior = behavior; }

QString NSDateFormatter::dateFormatFromTemplate(const QString &dateTemplate, NSUInteger, const NSLocalePtr &locale) {
  if (dateTemplate.isNull()) return QString();
  const icu::Locale icuLocale = platform::icu_bridge::icuLocale(locale ? *locale : *NSLocale::currentLocale());
  // Building a generator loads a lot of locale data: one per locale, kept.
  static std::mutex mutex;
  static std::map<std::string, std::unique_ptr<icu::DateTimePatternGenerator>> generators;
  std::lock_guard lock(mutex);
  auto &generator = generators[icuLocale.getName()];
  UErrorCode status = U_ZERO_ERROR;
  if (!generator) generator.reset(icu::DateTimePatternGenerator::createInstance(icuLocale, status));
  if (U_FAILURE(status) || !generator) {
    generator.reset();
    return QString();
  }
  const icu::UnicodeString pattern = generator->getBestPattern(toICU(dateTemplate), status);
  return U_SUCCESS(status) ? withPlainSpaces(fromICU(pattern)) : QString();
}

QString NSDateFormatter::localizedStringFromDate(const NSDate &date, NSDateFormatterStyle dateStyle,
                                                 NSDateFormatterStyle timeStyle) {
  NSDateFormatter formatter;
  formatter.setDateStyle(dateStyle);
  formatter.setTimeStyle(timeStyle);
  return formatter.stringFromDate(date);
}

QString NSDateFormatter::dateFormat() const {
  std::lock_guard lock(d->mutex);
  return d->pattern(icuLocale(*d->locale));
}

void NSDateFormatter::setDateFormat(const QString &format) {
  std::lock_guard lock(d->mutex);
  d->format = format;
}

void NSDateFormatter::setLocalizedDateFormatFromTemplate(const QString &dateTemplate) {
  const QString format = dateFormatFromTemplate(dateTemplate, 0, locale());
  std::lock_guard lock(d->mutex);
  d->format = format;
}

NSDateFormatterStyle NSDateFormatter::dateStyle() const {
  std::lock_guard lock(d->mutex);
  return d->dateStyle;
}

void NSDateFormatter::setDateStyle(NSDateFormatterStyle style) {
  std::lock_guard lock(d->mutex);
  d->dateStyle = style;
  d->format.clear();
}

NSDateFormatterStyle NSDateFormatter::timeStyle() const {
  std::lock_guard lock(d->mutex);
  return d->timeStyle;
}

void NSDateFormatter::setTimeStyle(NSDateFormatterStyle style) {
  std::lock_guard lock(d->mutex);
  d->timeStyle = style;
  d->format.clear();
}

NSLocalePtr NSDateFormatter::locale() const {
  std::lock_guard lock(d->mutex);
  return d->locale;
}

void NSDateFormatter::setLocale(const NSLocalePtr &locale) {
  NSLocalePtr chosen = locale ? locale : NSLocale::currentLocale();
  std::lock_guard lock(d->mutex);
  d->locale = std::move(chosen);
}

NSTimeZonePtr NSDateFormatter::timeZone() const {
  std::lock_guard lock(d->mutex);
  return d->zone;
}

void NSDateFormatter::setTimeZone(const NSTimeZonePtr &zone) {
  NSTimeZonePtr chosen = zone ? zone : NSTimeZone::defaultTimeZone();
  std::lock_guard lock(d->mutex);
  d->zone = std::move(chosen);
}

bool NSDateFormatter::doesRelativeDateFormatting() const {
  std::lock_guard lock(d->mutex);
  return d->relative;
}

void NSDateFormatter::setDoesRelativeDateFormatting(bool relative) {
  std::lock_guard lock(d->mutex);
  d->relative = relative;
}

bool NSDateFormatter::isLenient() const {
  std::lock_guard lock(d->mutex);
  return d->lenient;
}

void NSDateFormatter::setLenient(bool lenient) {
  std::lock_guard lock(d->mutex);
  d->lenient = lenient;
}

QString NSDateFormatter::stringFromDate(const NSDate &date) const {
  std::lock_guard lock(d->mutex);
  icu::SimpleDateFormat *f = d->formatter();
  if (!f || d->builtPattern.isEmpty()) return QString(QLatin1String(""));
  if (d->relative && d->format.isEmpty() && d->dateStyle != NSDateFormatterNoStyle) {
    const QString text = d->relativeText(*f, date);
    if (!text.isEmpty()) return text;
  }
  const UDate when = toUDate(date);
  const auto key = std::bit_cast<quint64>(when);
  if (const auto known = d->texts.constFind(key); known != d->texts.cend()) return *known;
  icu::UnicodeString text;
  f->format(when, text);
  if (d->texts.size() >= 1024) d->texts.clear();
  return *d->texts.insert(key, fromICU(text));
}

std::optional<NSDate> NSDateFormatter::dateFromString(const QString &text) const {
  if (text.isEmpty()) return std::nullopt;
  std::lock_guard lock(d->mutex);
  icu::SimpleDateFormat *f = d->formatter();
  if (!f || d->builtPattern.isEmpty()) return std::nullopt;
  icu::SimpleDateFormat &p = *d->parser;
  p.setLenient(d->lenient);
  UErrorCode status = U_ZERO_ERROR;
  // Two-digit years are read relative to the one clock, not the machine's.
  std::unique_ptr<icu::Calendar> calendar(p.getCalendar()->clone());
  calendar->setTime(toUDate(NSDate::date()), status);
  calendar->add(UCAL_YEAR, -80, status);
  p.set2DigitYearStart(calendar->getTime(status), status);
  calendar->clear();
  calendar->set(2000, UCAL_JANUARY, 1);
  const icu::UnicodeString source = toICU(text);
  icu::ParsePosition position(0);
  p.parse(source, *calendar, position);
  if (position.getErrorIndex() >= 0 || position.getIndex() != source.length()) return std::nullopt;
  const UDate millis = calendar->getTime(status);
  if (U_FAILURE(status)) return std::nullopt;
  return fromUDate(millis);
}

QStringList NSDateFormatter::weekdaySymbols() const {
  return d->symbols([](const icu::DateFormatSymbols &s, int32_t &n) { return s.getWeekdays(n); }, 1);
}

QStringList NSDateFormatter::shortWeekdaySymbols() const {
  return d->symbols([](const icu::DateFormatSymbols &s, int32_t &n) { return s.getShortWeekdays(n); }, 1);
}

QStringList NSDateFormatter::standaloneWeekdaySymbols() const {
  return d->symbols(
      [](const icu::DateFormatSymbols &s, int32_t &n) {
        return s.getWeekdays(n, icu::DateFormatSymbols::STANDALONE, icu::DateFormatSymbols::WIDE);
      },
      1);
}

QStringList NSDateFormatter::monthSymbols() const {
  return d->symbols([](const icu::DateFormatSymbols &s, int32_t &n) { return s.getMonths(n); }, 0);
}

QStringList NSDateFormatter::shortMonthSymbols() const {
  return d->symbols([](const icu::DateFormatSymbols &s, int32_t &n) { return s.getShortMonths(n); }, 0);
}

QString NSDateFormatter::AMSymbol() const {
  return d->symbols([](const icu::DateFormatSymbols &s, int32_t &n) { return s.getAmPmStrings(n); }, 0).value(0);
}

QString NSDateFormatter::PMSymbol() const {
  return d->symbols([](const icu::DateFormatSymbols &s, int32_t &n) { return s.getAmPmStrings(n); }, 0).value(1);
}
