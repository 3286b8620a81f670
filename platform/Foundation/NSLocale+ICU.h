#pragma once
// Internal bridge between the date, time-zone, locale and number classes and ICU. Not for use
// outside platform/Foundation.

#include "NSDate.h"
#include "NSStringUnicode.h"

#include <QString>

#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <memory>

class NSCalendar;
class NSLocale;
class NSTimeZone;

namespace platform::icu_bridge {

using NSStringUnicode::fromICU;
using NSStringUnicode::toICU;

// ICU counts milliseconds since 1970.
inline UDate toUDate(const NSDate &date) { return date.timeIntervalSince1970() * 1000.0; }
inline NSDate fromUDate(UDate millis) { return NSDate::dateWithTimeIntervalSince1970(millis / 1000.0); }

// The ICU locale a platform locale stands for (an auto-updating locale resolves to the current one).
icu::Locale icuLocale(const NSLocale &locale);
// A fresh ICU copy of the zone (the local zone resolves to the default one).
std::unique_ptr<icu::TimeZone> icuTimeZone(const NSTimeZone &zone);

} // namespace platform::icu_bridge

namespace platform::icu_bridge {
// Posts a Foundation notification (no object, no user info) on the default centre.
void postFoundationNotification(const QString &name);
// The calendar a locale uses, with the locale's week rules and the default time zone.
std::shared_ptr<NSCalendar> calendarForLocale(const std::shared_ptr<NSLocale> &locale);
} // namespace platform::icu_bridge
