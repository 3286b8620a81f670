#include "NSDate+EDAdditions.h"

#include "Dates/NSDate+QVAdditions.h"
#include "Device/QVDevice.h"
#include "Library/EDDiscussionUtil.h"
#include "Text/QVLocalizedNumber.h"

#include "Foundation/NSCalendar.h"
#include "Foundation/NSLocale.h"
#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSTimeZone.h"

#include <QHash>

#include <cmath>

namespace {

struct EDDate_TextKey {
  NSTimeInterval date;
  int dateStyle, timeStyle;
  bool relative;
  bool operator==(const EDDate_TextKey &) const = default;
};
size_t qHash(const EDDate_TextKey &k, size_t seed = 0) {
  return qHashMulti(seed, k.date, k.dateStyle, k.timeStyle, k.relative);
}

// A date's text in the locale's styles. Formatting costs far more than a look-up, and a list
// formats the same dates again at every reuse of a cell, so each text is kept while the day, the
// locale and the zone it was made in last: a relative text ("Today") turns at midnight. Per
// thread, as the formatters are.
QString EDDate_keptDateString(const NSDate &date, NSDateFormatterStyle dateStyle, NSDateFormatterStyle timeStyle,
                              bool relative) {
  struct Kept {
    NSLocalePtr locale;
    NSTimeZonePtr zone;
    NSDate dayStart, dayEnd;
    QHash<EDDate_TextKey, QString> texts;
  };
  constexpr qsizetype kKept = 1000;
  thread_local Kept kept;
  const NSDate now = NSDate::date();
  const NSLocalePtr locale = NSLocale::currentLocale();
  const NSTimeZonePtr zone = NSTimeZone::defaultTimeZone();
  if (now < kept.dayStart || now >= kept.dayEnd || locale != kept.locale || zone != kept.zone ||
      kept.texts.size() >= kKept) {
    kept.texts.clear();
    kept.locale = locale;
    kept.zone = zone;
    NSDate start = now;
    NSTimeInterval length = 0;
    // A day not found keeps nothing: every text is made afresh.
    if (!NSCalendar::currentCalendar()->rangeOfUnit(NSCalendarUnitDay, &start, &length, now)) length = 0;
    kept.dayStart = start;
    kept.dayEnd = start.dateByAddingTimeInterval(length);
  }
  const EDDate_TextKey key{date.timeIntervalSinceReferenceDate(), int(dateStyle), int(timeStyle), relative};
  if (const auto it = kept.texts.constFind(key); it != kept.texts.constEnd()) return *it;
  QString text = QV::dateStringFromDate(date, dateStyle, timeStyle, relative);
  if (now >= kept.dayStart && now < kept.dayEnd) kept.texts.insert(key, text);
  return text;
}

} // namespace

namespace ED {

QString updateTimeString(const NSDate &date) {
  const NSTimeInterval t = date.timeIntervalSinceNow();
  if (t > -120) return NSLocalizedString(QStringLiteral("Updated Just Now"));
  if (t > -360) {
    const auto minutes = qlonglong(std::floor(-t / 60));
    return NSLocalizedString(QStringLiteral("Updated %@ minutes ago"))
        .replace(QStringLiteral("%@"), QVLocalizedStringFromNumber(minutes));
  }
  if (QV::isToday(date))
    return NSLocalizedString(QStringLiteral("Updated at %@"))
        .replace(QStringLiteral("%@"), QV::shortTimeStringFromDate(date));
  if (QV::wasLessThanAWeekAgo(date)) {
    const QString day = QV::wasYesterday(date) ? QV::shortDateStringFromDate(date) : QV::dayOfWeekFromDate(date);
    return NSLocalizedString(QStringLiteral("Updated %@")).replace(QStringLiteral("%@"), day);
  }
  return NSLocalizedString(QStringLiteral("Updated on %@"))
      .replace(QStringLiteral("%@"), QV::shortDateStringFromDateNoRel(date));
}

QString mailLikeDescriptionFromDate(const NSDate &date) { return QV::mailLikeDescriptionFromDate(date); }

QString publishWeekStringWithDateFormatterStyle(const NSDate &date, NSDateFormatterStyle style) {
  if (QV::isThisWeek(date)) return NSLocalizedString(QStringLiteral("This Week"));
  if (QV::wasLastWeek(date)) return NSLocalizedString(QStringLiteral("Last Week"));
  NSDate start = date;
  NSTimeInterval length = 0;
  if (!NSCalendar::currentCalendar()->rangeOfUnit(NSCalendarUnitWeekOfYear, &start, &length, date)) return {};
  return NSLocalizedString(QStringLiteral("Week of %@"))
      .replace(QStringLiteral("%@"), QV::dateStringFromDate(start, style, NSDateFormatterNoStyle, false));
}

QString weekIdentifier(const NSDate &date) { return EDDiscussionUtil::weekIdentifierForDate(date); }

QString keptDateStringFromDate(const NSDate &date, NSDateFormatterStyle dateStyle, NSDateFormatterStyle timeStyle,
                               bool relative) {
  return EDDate_keptDateString(date, dateStyle, timeStyle, relative);
}

QString discussionTimeString(const NSDate &date) {
  if (QVDeviceIsPadIdiom()) return EDDate_keptDateString(date, NSDateFormatterMediumStyle, NSDateFormatterShortStyle, true);
  if (QV::isToday(date)) return QV::dateStringFromDate(date, NSDateFormatterNoStyle, NSDateFormatterShortStyle, false);
  return QV::dateStringFromDate(date, NSDateFormatterShortStyle, NSDateFormatterNoStyle, true);
}

QString discussionReplyTimeString(const NSDate &date) {
  return EDDate_keptDateString(date, QVDeviceIsPadIdiom() ? NSDateFormatterMediumStyle : NSDateFormatterShortStyle,
                               NSDateFormatterShortStyle, true);
}

NSDate dateAsOnlyDate(const NSDate &date) { return QV::dateForBeginningOfDay(date); }

} // namespace ED
