#include "NSDate+EDAdditions.h"

#include "Dates/NSDate+QVAdditions.h"
#include "Device/QVDevice.h"
#include "Library/EDDiscussionUtil.h"
#include "Text/QVLocalizedNumber.h"

#include "Foundation/NSCalendar.h"
#include "Foundation/NSLocalizedString.h"

#include <cmath>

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

QString discussionTimeString(const NSDate &date) {
  if (QVDeviceIsPadIdiom())
    return QV::dateStringFromDate(date, NSDateFormatterMediumStyle, NSDateFormatterShortStyle, true);
  if (QV::isToday(date)) return QV::dateStringFromDate(date, NSDateFormatterNoStyle, NSDateFormatterShortStyle, false);
  return QV::dateStringFromDate(date, NSDateFormatterShortStyle, NSDateFormatterNoStyle, true);
}

QString discussionReplyTimeString(const NSDate &date) {
  return QV::dateStringFromDate(date, QVDeviceIsPadIdiom() ? NSDateFormatterMediumStyle : NSDateFormatterShortStyle,
                                NSDateFormatterShortStyle, true);
}

NSDate dateAsOnlyDate(const NSDate &date) { return QV::dateForBeginningOfDay(date); }

} // namespace ED
