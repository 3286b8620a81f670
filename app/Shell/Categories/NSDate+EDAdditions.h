#pragma once
// The application's date texts and the week identifier that posts, assignments and discussions
// are grouped by.

#include "Foundation/NSDate.h"
#include "Foundation/NSDateFormatter.h"

#include <QString>

namespace ED {

// When something was last updated: "Updated Just Now", "... minutes ago", "at" a time, a day name,
// "on" a date.
QString updateTimeString(const NSDate &date);
QString mailLikeDescriptionFromDate(const NSDate &date);
// "This Week", "Last Week" or "Week of" the week's first day; empty when that day has no date.
QString publishWeekStringWithDateFormatterStyle(const NSDate &date, NSDateFormatterStyle style);
// Year of the week × 1000 + week ("2015001" for 31 December 2014); "0" before 2000. The same
// identifier the stored posts and discussions carry.
QString weekIdentifier(const NSDate &date);
// QV::dateStringFromDate's text, kept per thread while the day, the locale and the zone it was
// made in last: lists format the same dates again at every reload.
QString keptDateStringFromDate(const NSDate &date, NSDateFormatterStyle dateStyle, NSDateFormatterStyle timeStyle,
                               bool relative);
QString discussionTimeString(const NSDate &date);
QString discussionReplyTimeString(const NSDate &date);
// The start of the date's day in the current calendar.
NSDate dateAsOnlyDate(const NSDate &date);

} // namespace ED
