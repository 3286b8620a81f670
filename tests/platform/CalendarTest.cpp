#include "DateTestSupport.h"

#include "Foundation/NSCalendar.h"
#include "Foundation/NSLocale.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSTimeZone.h"

using namespace lumora::test;

namespace {

NSTimeZonePtr zone(const char *name) {
  auto z = NSTimeZone::timeZoneWithName(QString::fromLatin1(name));
  EXPECT_TRUE(z) << name;
  return z;
}

NSCalendarPtr calendarFor(const char *locale, const char *zoneName = "UTC") {
  auto calendar = NSCalendar::calendarWithIdentifier(NSCalendarIdentifierGregorian);
  calendar->setLocale(NSLocale::localeWithLocaleIdentifier(QString::fromLatin1(locale)));
  calendar->setTimeZone(zone(zoneName));
  return calendar;
}

} // namespace

class CalendarTest : public UserSettingsTest {};

TEST_F(CalendarTest, WeekRulesComeFromTheLocaleAndCanBeSet) {
  const struct {
    const char *locale;
    NSUInteger firstWeekday, minimumDays;
  } cases[] = {{"en_US", 1, 1}, {"de_DE", 2, 4}, {"en_GB", 2, 4}, {"fr_FR", 2, 4}};
  for (const auto &c : cases) {
    const auto calendar = calendarFor(c.locale);
    EXPECT_EQ(calendar->firstWeekday(), c.firstWeekday) << c.locale;
    EXPECT_EQ(calendar->minimumDaysInFirstWeek(), c.minimumDays) << c.locale;
  }
  const auto calendar = calendarFor("en_US");
  calendar->setFirstWeekday(2);
  calendar->setMinimumDaysInFirstWeek(4);
  // Explicit rules survive a change of locale.
  calendar->setLocale(NSLocale::localeWithLocaleIdentifier(QStringLiteral("en_US_POSIX")));
  EXPECT_EQ(calendar->firstWeekday(), 2u);
  EXPECT_EQ(calendar->component(NSCalendarUnitWeekOfYear, utc(2016, 1, 1)), 53);
}

TEST_F(CalendarTest, WeekOfYearAndWeekBasedYearAtNewYear) {
  const struct {
    const char *locale;
    NSDate date;
    NSInteger year, weekOfYear, yearForWeekOfYear, weekday;
  } cases[] = {
      // Sunday start, one day is enough for week 1.
      {"en_US", utc(2014, 12, 27), 2014, 52, 2014, 7},
      {"en_US", utc(2014, 12, 28), 2014, 1, 2015, 1},
      {"en_US", utc(2014, 12, 29), 2014, 1, 2015, 2},
      {"en_US", utc(2016, 1, 1), 2016, 1, 2016, 6},
      {"en_US", utc(2016, 12, 31), 2016, 53, 2016, 7},
      // Monday start, four days for week 1 (ISO 8601).
      {"de_DE", utc(2014, 12, 29), 2014, 1, 2015, 2},
      {"de_DE", utc(2016, 1, 1), 2016, 53, 2015, 6},
      {"de_DE", utc(2016, 1, 3), 2016, 53, 2015, 1},
      {"de_DE", utc(2016, 1, 4), 2016, 1, 2016, 2},
      {"en_GB", utc(2010, 1, 3), 2010, 53, 2009, 1},
      {"en_GB", utc(2013, 12, 31), 2013, 1, 2014, 3},
  };
  const NSCalendarUnit units =
      NSCalendarUnitYear | NSCalendarUnitWeekOfYear | NSCalendarUnitYearForWeekOfYear | NSCalendarUnitWeekday;
  for (const auto &c : cases) {
    const auto calendar = calendarFor(c.locale);
    const auto parts = calendar->components(units, c.date);
    ASSERT_TRUE(parts);
    const QString where = QStringLiteral("%1 %2").arg(QString::fromLatin1(c.locale), c.date.description());
    EXPECT_EQ(parts->year(), c.year) << where.toStdString();
    EXPECT_EQ(parts->weekOfYear(), c.weekOfYear) << where.toStdString();
    EXPECT_EQ(parts->yearForWeekOfYear(), c.yearForWeekOfYear) << where.toStdString();
    EXPECT_EQ(parts->weekday(), c.weekday) << where.toStdString();
    EXPECT_EQ(parts->month(), NSDateComponentUndefined);

    // The week fields alone lead back to the same day.
    NSDateComponents week;
    week.setYearForWeekOfYear(c.yearForWeekOfYear);
    week.setWeekOfYear(c.weekOfYear);
    week.setWeekday(c.weekday);
    EXPECT_EQ(calendar->dateFromComponents(week), c.date) << where.toStdString();
  }
}

TEST_F(CalendarTest, ComponentsRoundTripInAZone) {
  const auto calendar = calendarFor("en_US", "America/Los_Angeles");
  const NSDate date = utc(2014, 3, 1, 20, 30, 15).dateByAddingTimeInterval(0.25);
  const auto parts =
      calendar->components(NSCalendarUnitEra | NSCalendarUnitYear | NSCalendarUnitMonth | NSCalendarUnitDay |
                               NSCalendarUnitHour | NSCalendarUnitMinute | NSCalendarUnitSecond |
                               NSCalendarUnitNanosecond | NSCalendarUnitWeekdayOrdinal | NSCalendarUnitWeekOfMonth,
                           date);
  EXPECT_EQ(parts->era(), 1);
  EXPECT_EQ(parts->year(), 2014);
  EXPECT_EQ(parts->month(), 3);
  EXPECT_EQ(parts->day(), 1);
  EXPECT_EQ(parts->hour(), 12);
  EXPECT_EQ(parts->minute(), 30);
  EXPECT_EQ(parts->second(), 15);
  EXPECT_EQ(parts->nanosecond(), 250000000);
  EXPECT_EQ(parts->weekdayOrdinal(), 1);
  EXPECT_EQ(parts->weekOfMonth(), 1);
  EXPECT_EQ(calendar->dateFromComponents(*parts), date);

  // Missing fields take their first values; out-of-range ones carry over.
  NSDateComponents loose;
  loose.setYear(2014);
  loose.setMonth(13);
  loose.setDay(0);
  EXPECT_EQ(calendar->dateFromComponents(loose), utc(2014, 12, 31, 8));
  NSDateComponents zoned;
  zoned.setYear(2014);
  zoned.setTimeZone(zone("Europe/Berlin"));
  EXPECT_EQ(calendar->dateFromComponents(zoned), utc(2013, 12, 31, 23));
  NSDateComponents huge;
  huge.setYear(NSInteger(1) << 40);
  EXPECT_FALSE(calendar->dateFromComponents(huge));
}

TEST_F(CalendarTest, AddingComponentsAcrossDaylightSavingChanges) {
  const struct {
    const char *zone;
    NSDate from;
    NSDateComponents::Field field;
    NSInteger amount;
    NSDate expected;
  } cases[] = {
      // Days keep the wall-clock time, hours are exact.
      {"America/Los_Angeles", utc(2014, 3, 8, 20), NSDateComponents::Day, 1, utc(2014, 3, 9, 19)},
      {"America/Los_Angeles", utc(2014, 3, 8, 20), NSDateComponents::Hour, 24, utc(2014, 3, 9, 20)},
      {"America/Los_Angeles", utc(2014, 11, 1, 19), NSDateComponents::Week, 1, utc(2014, 11, 8, 20)},
      {"America/Los_Angeles", utc(2014, 3, 9, 19), NSDateComponents::Day, -1, utc(2014, 3, 8, 20)},
      {"Europe/Berlin", utc(2014, 10, 25, 10), NSDateComponents::Day, 1, utc(2014, 10, 26, 11)},
      {"Europe/Berlin", utc(2014, 10, 25, 10), NSDateComponents::Minute, 24 * 60, utc(2014, 10, 26, 10)},
      {"Europe/Berlin", utc(2014, 3, 1, 11), NSDateComponents::Month, 1, utc(2014, 4, 1, 10)},
      // A month that is too short clamps the day.
      {"Europe/Berlin", utc(2014, 1, 31, 11), NSDateComponents::Month, 1, utc(2014, 2, 28, 11)},
      {"UTC", utc(2016, 2, 29), NSDateComponents::Year, 1, utc(2017, 2, 28)},
      {"UTC", utc(2014, 1, 1), NSDateComponents::Second, NSInteger(1) << 33,
       utc(2014, 1, 1).dateByAddingTimeInterval(double(NSInteger(1) << 33))},
  };
  for (const auto &c : cases) {
    const auto calendar = calendarFor("en_US", c.zone);
    NSDateComponents delta;
    delta.setValueForField(c.field, c.amount);
    EXPECT_EQ(calendar->dateByAddingComponents(delta, c.from, 0), c.expected)
        << c.zone << " " << c.from.description().toStdString() << " field " << c.field;
  }

  const auto calendar = calendarFor("en_US", "America/Los_Angeles");
  NSDateComponents wrap;
  wrap.setHour(5);
  EXPECT_EQ(calendar->dateByAddingComponents(wrap, utc(2014, 1, 2, 6), NSCalendarWrapComponents),
            utc(2014, 1, 1, 11)); // 22:00 + 5 hours wraps to 03:00 of the same day
}

TEST_F(CalendarTest, DifferencesBetweenDates) {
  const auto calendar = calendarFor("en_US", "America/Los_Angeles");
  const auto across =
      calendar->components(NSCalendarUnitDay | NSCalendarUnitHour, utc(2014, 3, 8, 20), utc(2014, 3, 9, 19), 0);
  EXPECT_EQ(across->day(), 1);
  EXPECT_EQ(across->hour(), 0);
  const auto mixed = calendar->components(NSCalendarUnitYear | NSCalendarUnitMonth | NSCalendarUnitDay |
                                              NSCalendarUnitMinute | NSCalendarUnitSecond,
                                          utc(2012, 2, 29, 12), utc(2014, 4, 1, 13, 1, 30), 0);
  EXPECT_EQ(mixed->year(), 2);
  EXPECT_EQ(mixed->month(), 1);
  EXPECT_EQ(mixed->day(), 4); // 29 February + 2 years is 28 February
  EXPECT_EQ(mixed->minute(), 121);
  EXPECT_EQ(mixed->second(), 30);
  const auto backwards =
      calendar->components(NSCalendarUnitQuarter | NSCalendarUnitDay, utc(2014, 8, 1, 12), utc(2014, 1, 1, 12), 0);
  EXPECT_EQ(backwards->quarter(), -2);
  EXPECT_EQ(backwards->day(), -31);
}

TEST_F(CalendarTest, RangeOfUnitFindsStartAndLength) {
  const struct {
    const char *locale;
    const char *zone;
    NSCalendarUnit unit;
    NSDate date;
    NSDate start;
    NSTimeInterval interval;
  } cases[] = {
      {"en_US", "America/Los_Angeles", NSCalendarUnitDay, utc(2014, 3, 9, 20), utc(2014, 3, 9, 8), 23 * 3600},
      {"de_DE", "Europe/Berlin", NSCalendarUnitDay, utc(2014, 10, 26, 12), utc(2014, 10, 25, 22), 25 * 3600},
      {"en_US", "UTC", NSCalendarUnitWeekOfYear, utc(2014, 3, 5, 9), utc(2014, 3, 2), 7 * 86400},
      {"de_DE", "UTC", NSCalendarUnitWeekOfYear, utc(2014, 3, 5, 9), utc(2014, 3, 3), 7 * 86400},
      {"de_DE", "UTC", NSCalendarUnitWeekOfYear, utc(2014, 3, 2, 9), utc(2014, 2, 24), 7 * 86400},
      {"en_US", "UTC", NSCalendarUnitMonth, utc(2016, 2, 10), utc(2016, 2, 1), 29 * 86400},
      {"en_US", "UTC", NSCalendarUnitYear, utc(2016, 7, 10), utc(2016, 1, 1), 366 * 86400},
      {"de_DE", "UTC", NSCalendarUnitYearForWeekOfYear, utc(2016, 1, 2), utc(2014, 12, 29), 53 * 7 * 86400},
      {"en_US", "America/Los_Angeles", NSCalendarUnitHour, utc(2014, 3, 9, 10, 30, 5), utc(2014, 3, 9, 10), 3600},
  };
  for (const auto &c : cases) {
    const auto calendar = calendarFor(c.locale, c.zone);
    NSDate start;
    NSTimeInterval interval = 0;
    ASSERT_TRUE(calendar->rangeOfUnit(c.unit, &start, &interval, c.date));
    EXPECT_EQ(start, c.start) << c.locale << " unit " << c.unit << " " << start.description().toStdString();
    EXPECT_EQ(interval, c.interval) << c.locale << " unit " << c.unit;
  }
  const auto calendar = calendarFor("en_US", "America/Los_Angeles");
  EXPECT_EQ(calendar->startOfDayForDate(utc(2014, 3, 2, 7)), utc(2014, 3, 1, 8));
  EXPECT_FALSE(calendar->rangeOfUnit(NSCalendarUnitEra, nullptr, nullptr, utc(2014, 1, 1)));
}

TEST_F(CalendarTest, RangeOfASmallerUnitInALargerOne) {
  const struct {
    NSCalendarUnit smaller, larger;
    NSDate date;
    NSRange expected;
  } cases[] = {
      {NSCalendarUnitDay, NSCalendarUnitMonth, utc(2016, 2, 10), {1, 29}},
      {NSCalendarUnitDay, NSCalendarUnitMonth, utc(2014, 2, 10), {1, 28}},
      {NSCalendarUnitDay, NSCalendarUnitMonth, utc(2014, 7, 31, 23), {1, 31}},
      {NSCalendarUnitDay, NSCalendarUnitYear, utc(2016, 2, 10), {1, 366}},
      {NSCalendarUnitMonth, NSCalendarUnitYear, utc(2016, 2, 10), {1, 12}},
      {NSCalendarUnitWeekday, NSCalendarUnitWeekOfYear, utc(2016, 2, 10), {1, 7}},
      {NSCalendarUnitHour, NSCalendarUnitDay, utc(2016, 2, 10), {0, 24}},
      {NSCalendarUnitWeekOfYear, NSCalendarUnitYear, utc(2015, 6, 1), {1, 52}},
      {NSCalendarUnitYear, NSCalendarUnitDay, utc(2016, 2, 10), NSNotFoundRange()},
  };
  const auto calendar = calendarFor("en_US");
  for (const auto &c : cases)
    EXPECT_EQ(calendar->rangeOfUnit(c.smaller, c.larger, c.date), c.expected)
        << c.smaller << " in " << c.larger << " " << NSStringFromRange(c.expected).toStdString();
}

TEST_F(CalendarTest, CurrentCalendarFollowsTheUserSettings) {
  NSLocale::setCurrentLocale(NSLocale::localeWithLocaleIdentifier(QStringLiteral("de_DE")));
  NSTimeZone::setDefaultTimeZone(zone("Europe/Berlin"));
  const auto calendar = NSCalendar::currentCalendar();
  EXPECT_EQ(calendar->calendarIdentifier(), NSCalendarIdentifierGregorian);
  EXPECT_EQ(calendar->firstWeekday(), 2u);
  EXPECT_EQ(calendar->timeZone()->name(), QStringLiteral("Europe/Berlin"));
  EXPECT_EQ(calendar->component(NSCalendarUnitHour, utc(2014, 7, 1, 12)), 14);
  // Each answer is the caller's own.
  calendar->setFirstWeekday(5);
  EXPECT_EQ(NSCalendar::currentCalendar()->firstWeekday(), 2u);
  NSTimeZone::setDefaultTimeZone(zone("Asia/Tokyo"));
  EXPECT_EQ(NSCalendar::currentCalendar()->component(NSCalendarUnitHour, utc(2014, 7, 1, 12)), 21);
  EXPECT_EQ(calendar->copy()->firstWeekday(), 5u);
  EXPECT_FALSE(NSCalendar::calendarWithIdentifier(QStringLiteral("no-such-calendar")));
}

TEST_F(CalendarTest, TimeZonesByNameAbbreviationAndOffset) {
  const struct {
    const char *lookup;
    const char *name;
    NSDate date;
    NSInteger offset;
    const char *abbreviation;
    bool dst;
  } cases[] = {
      {"America/Los_Angeles", "America/Los_Angeles", utc(2014, 1, 15), -8 * 3600, "PST", false},
      {"America/Los_Angeles", "America/Los_Angeles", utc(2014, 7, 15), -7 * 3600, "PDT", true},
      {"PST", "America/Los_Angeles", utc(2014, 7, 15), -7 * 3600, "PDT", true},
      {"Europe/Berlin", "Europe/Berlin", utc(2014, 1, 15), 3600, "GMT+1", false},
      {"Europe/Berlin", "Europe/Berlin", utc(2014, 7, 15), 7200, "GMT+2", true},
      {"CET", "CET", utc(2014, 1, 15), 3600, "GMT+1", false},
      {"GMT", "GMT", utc(2014, 7, 15), 0, "GMT", false},
      {"Asia/Kolkata", "Asia/Kolkata", utc(2014, 7, 15), 19800, "GMT+5:30", false},
  };
  for (const auto &c : cases) {
    const auto z = NSTimeZone::timeZoneWithName(QString::fromLatin1(c.lookup));
    ASSERT_TRUE(z) << c.lookup;
    EXPECT_EQ(z->name(), QString::fromLatin1(c.name));
    EXPECT_EQ(z->secondsFromGMTForDate(c.date), c.offset) << c.lookup;
    EXPECT_EQ(z->abbreviationForDate(c.date), QString::fromLatin1(c.abbreviation)) << c.lookup;
    EXPECT_EQ(z->isDaylightSavingTimeForDate(c.date), c.dst) << c.lookup;
    EXPECT_EQ(z->daylightSavingTimeOffsetForDate(c.date), c.dst ? 3600.0 : 0.0) << c.lookup;
  }
  EXPECT_FALSE(NSTimeZone::timeZoneWithName(QStringLiteral("Nowhere/Special")));
  EXPECT_FALSE(NSTimeZone::timeZoneWithName(QString()));
  EXPECT_FALSE(NSTimeZone::timeZoneWithAbbreviation(QStringLiteral("XYZ")));
  EXPECT_EQ(NSTimeZone::timeZoneWithAbbreviation(QStringLiteral("EST"))->name(), QStringLiteral("America/New_York"));
  EXPECT_EQ(NSTimeZone::timeZoneWithAbbreviation(QStringLiteral("CET"))->name(), QStringLiteral("Europe/Paris"));

  const auto fixed = NSTimeZone::timeZoneForSecondsFromGMT(-(3 * 3600 + 1800));
  ASSERT_TRUE(fixed);
  EXPECT_EQ(fixed->name(), QStringLiteral("GMT-0330"));
  EXPECT_EQ(fixed->secondsFromGMTForDate(utc(2014, 7, 1)), -(3 * 3600 + 1800));
  EXPECT_FALSE(NSTimeZone::timeZoneForSecondsFromGMT(19 * 3600));

  EXPECT_EQ(zone("America/Los_Angeles")->nextDaylightSavingTimeTransitionAfterDate(utc(2014, 1, 1)),
            utc(2014, 3, 9, 10));
  EXPECT_FALSE(zone("Asia/Tokyo")->nextDaylightSavingTimeTransitionAfterDate(utc(2014, 1, 1)));
  EXPECT_TRUE(NSTimeZone::knownTimeZoneNames().contains(QStringLiteral("Europe/Berlin")));
  EXPECT_TRUE(zone("Europe/Berlin")->isEqualToTimeZone(*zone("Europe/Berlin")));
  EXPECT_FALSE(zone("Europe/Berlin")->isEqualToTimeZone(*zone("Europe/Paris")));
}

TEST_F(CalendarTest, DefaultLocalAndSystemZones) {
  int changes = 0;
  const auto token = NSNotificationCenter::defaultCenter()->addObserverForName(
      NSSystemTimeZoneDidChangeNotification, {}, nullptr, [&](const NSNotification &) { ++changes; });
  const QByteArray savedTZ = qgetenv("TZ");
  qputenv("TZ", "Europe/Lisbon");
  NSTimeZone::resetSystemTimeZone();
  changes = 0;
  qputenv("TZ", "Asia/Tokyo");
  NSTimeZone::resetSystemTimeZone();
  EXPECT_EQ(NSTimeZone::systemTimeZone()->name(), QStringLiteral("Asia/Tokyo"));
  EXPECT_EQ(changes, 1);
  NSTimeZone::resetSystemTimeZone(); // unchanged: no notification
  EXPECT_EQ(changes, 1);
  NSNotificationCenter::defaultCenter()->removeObserver(token);
  EXPECT_EQ(NSTimeZone::defaultTimeZone()->name(), QStringLiteral("Asia/Tokyo"));

  const auto local = NSTimeZone::localTimeZone();
  EXPECT_EQ(local->secondsFromGMT(), 9 * 3600);
  NSTimeZone::setDefaultTimeZone(zone("Europe/Berlin"));
  EXPECT_EQ(local->name(), QStringLiteral("Europe/Berlin")); // follows the default
  EXPECT_TRUE(local->description().startsWith(QStringLiteral("Local Time Zone")));
  EXPECT_EQ(NSTimeZone::systemTimeZone()->name(), QStringLiteral("Asia/Tokyo"));
  // The local zone as default stands for the zone it answers for now.
  NSTimeZone::setDefaultTimeZone(local);
  NSTimeZone::setDefaultTimeZone(zone("UTC"));
  EXPECT_EQ(local->name(), QStringLiteral("UTC"));
  NSTimeZone::setDefaultTimeZone(nullptr);
  EXPECT_EQ(NSTimeZone::defaultTimeZone()->name(), QStringLiteral("Asia/Tokyo"));

  if (savedTZ.isNull())
    qunsetenv("TZ");
  else
    qputenv("TZ", savedTZ);
  NSTimeZone::resetSystemTimeZone();
  EXPECT_NE(NSTimeZone::systemTimeZone()->name(), QStringLiteral("Asia/Tokyo"));
}

TEST_F(CalendarTest, CurrentLocaleIsSettableAndAutoupdatingFollows) {
  int changes = 0;
  const auto token = NSNotificationCenter::defaultCenter()->addObserverForName(
      NSCurrentLocaleDidChangeNotification, {}, nullptr, [&](const NSNotification &) { ++changes; });
  NSLocale::setCurrentLocale(NSLocale::localeWithLocaleIdentifier(QStringLiteral("de_DE")));
  EXPECT_EQ(changes, 1);
  NSNotificationCenter::defaultCenter()->removeObserver(token);
  const auto snapshot = NSLocale::currentLocale();
  const auto live = NSLocale::autoupdatingCurrentLocale();
  EXPECT_EQ(snapshot->localeIdentifier(), QStringLiteral("de_DE"));
  EXPECT_EQ(live->localeIdentifier(), QStringLiteral("de_DE"));

  const struct {
    const QString &key;
    QVariant expected;
  } keys[] = {
      {NSLocaleIdentifier, QStringLiteral("de_DE")},
      {NSLocaleLanguageCode, QStringLiteral("de")},
      {NSLocaleCountryCode, QStringLiteral("DE")},
      {NSLocaleScriptCode, QVariant()},
      {NSLocaleDecimalSeparator, QStringLiteral(",")},
      {NSLocaleGroupingSeparator, QStringLiteral(".")},
      {NSLocaleUsesMetricSystem, true},
  };
  for (const auto &k : keys)
    EXPECT_EQ(live->objectForKey(k.key), k.expected) << k.key.toStdString();
  const auto calendar = live->objectForKey(NSLocaleCalendar).value<NSCalendarPtr>();
  ASSERT_TRUE(calendar);
  EXPECT_EQ(calendar->firstWeekday(), 2u);

  NSLocale::setCurrentLocale(NSLocale::localeWithLocaleIdentifier(QStringLiteral("en_US")));
  EXPECT_EQ(snapshot->localeIdentifier(), QStringLiteral("de_DE"));
  EXPECT_EQ(live->localeIdentifier(), QStringLiteral("en_US"));
  EXPECT_EQ(live->objectForKey(NSLocaleUsesMetricSystem), QVariant(false));

  EXPECT_FALSE(NSLocale::preferredLanguages().isEmpty());
  NSLocale::setPreferredLanguages({QStringLiteral("fr-FR"), QStringLiteral("en")});
  EXPECT_EQ(NSLocale::preferredLanguages(), QStringList({QStringLiteral("fr-FR"), QStringLiteral("en")}));
  EXPECT_EQ(NSLocale::characterDirectionForLanguage(QStringLiteral("ar")), NSLocaleLanguageDirectionRightToLeft);
  EXPECT_EQ(NSLocale::characterDirectionForLanguage(QStringLiteral("en")), NSLocaleLanguageDirectionLeftToRight);
}
