#include "LumoraTest.h"

#include "Dates/NSDate+QVAdditions.h"
#include "Foundation/NSLocale.h"
#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSTimeZone.h"

#include <QDateTime>

using namespace lumora::test;

namespace {

NSDate utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  return NSDate::fromQDateTime(QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC));
}

} // namespace

class DateAdditionsTest : public LumoraTest {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    m_zone = NSTimeZone::defaultTimeZone();
    m_locale = NSLocale::currentLocale();
    NSTimeZone::setDefaultTimeZone(NSTimeZone::timeZoneWithName(QStringLiteral("America/New_York")));
    NSLocale::setCurrentLocale(NSLocale::localeWithLocaleIdentifier(QStringLiteral("en_US")));
  }
  void TearDown() override {
    NSTimeZone::setDefaultTimeZone(m_zone);
    NSLocale::setCurrentLocale(m_locale);
    LumoraTest::TearDown();
  }
  NSDate now() const { return NSDate::date(); }

private:
  NSTimeZonePtr m_zone;
  NSLocalePtr m_locale;
};

TEST_F(DateAdditionsTest, DaysAndWeeksInGMT) {
  const struct {
    NSDate a, b;
    bool sameDay, sameWeek;
  } cases[] = {
      // One New York evening on both sides of midnight GMT: two GMT days.
      {utc(2014, 3, 1, 23, 30), utc(2014, 3, 2, 0, 30), false, true},
      {utc(2014, 3, 1, 0, 0), utc(2014, 3, 1, 23, 59, 59), true, true},
      // ISO weeks start on Monday.
      {utc(2014, 3, 2, 12), utc(2014, 3, 3, 12), false, false},
      // The week goes with its week-based year: 31 Dec 2013 is week 1 of 2014.
      {utc(2013, 12, 31), utc(2013, 1, 1), false, false},
      {utc(2013, 12, 31), utc(2014, 1, 1), false, true},
      {utc(2010, 1, 3), utc(2009, 12, 28), false, true}, // week 53 of 2009
  };
  for (const auto &c : cases) {
    EXPECT_EQ(QV::isEqualToDay(c.a, c.b), c.sameDay) << c.a.description().toStdString();
    EXPECT_EQ(QV::isEqualToWeek(c.a, c.b), c.sameWeek) << c.a.description().toStdString();
  }
  // Virtual now: Saturday 1 March 2014 12:00 GMT.
  EXPECT_TRUE(QV::isToday(now().dateByAddingTimeInterval(-3 * 3600)));
  EXPECT_FALSE(QV::isToday(now().dateByAddingTimeInterval(13 * 3600)));
  EXPECT_TRUE(QV::wasYesterday(now().dateByAddingTimeInterval(-86400)));
  EXPECT_TRUE(QV::isThisWeek(utc(2014, 2, 24, 1)));
  EXPECT_TRUE(QV::wasLastWeek(utc(2014, 2, 20)));
  EXPECT_TRUE(QV::isNextWeek(utc(2014, 3, 5)));
  EXPECT_TRUE(QV::isFuture(now().dateByAddingTimeInterval(1)));
  EXPECT_FALSE(QV::isFuture(now()));
  EXPECT_FALSE(QV::wasLessThanAWeekAgo(now().dateByAddingTimeInterval(-604800)));
  EXPECT_TRUE(QV::wasLessThanAWeekAgo(now().dateByAddingTimeInterval(-604799)));
  EXPECT_FALSE(QV::wasLessThanAWeekAgo(now().dateByAddingTimeInterval(60)));
}

TEST_F(DateAdditionsTest, CurrentCalendarSteps) {
  const NSDate noon = utc(2014, 3, 1, 17); // 12:00 in New York
  EXPECT_EQ(QV::dateWithDeltaDays(noon, 1), utc(2014, 3, 2, 17));
  // Across the daylight-saving change of 9 March 2014 the wall-clock time stays.
  EXPECT_EQ(QV::dateWithDeltaWeeks(noon, 2), utc(2014, 3, 15, 16));
  EXPECT_EQ(QV::dateForBeginningOfDay(noon), utc(2014, 3, 1, 5));
  EXPECT_EQ(QV::dateForEndOfDay(noon), utc(2014, 3, 2, 4, 59, 59));
  EXPECT_EQ(QV::dateForBeginningOfMonth(utc(2014, 3, 20, 17)), utc(2014, 3, 1, 5));
  EXPECT_EQ(QV::dateAtWeekStart(noon), utc(2014, 2, 23, 5)); // Sunday in en_US
  EXPECT_TRUE(QV::inSameWeekAs(noon, utc(2014, 2, 23, 6)));
  EXPECT_FALSE(QV::inSameWeekAs(noon, utc(2014, 3, 2, 6)));
  EXPECT_TRUE(QV::thisWeek(now()));
  EXPECT_TRUE(QV::lastWeek(now().dateByAddingTimeInterval(-604800)));
  EXPECT_TRUE(QV::nextWeek(now().dateByAddingTimeInterval(604800)));
}

TEST_F(DateAdditionsTest, RelativeTextsUseTheirKeys) {
  NSLocalizedStringSetMainTableForTesting({});
  EXPECT_EQ(QV::daysFromToday(now()), QStringLiteral("Today"));
  EXPECT_EQ(QV::daysFromToday(now().dateByAddingTimeInterval(-30 * 3600)), QStringLiteral("2 Days Ago"));
  EXPECT_EQ(QV::daysFromToday(now().dateByAddingTimeInterval(-13 * 3600)), QStringLiteral("1 Day Ago"));
  EXPECT_EQ(QV::daysFromToday(now().dateByAddingTimeInterval(13 * 3600)), QStringLiteral("0 Days Ago"));

  EXPECT_TRUE(QV::dateFormatterWithTemplate(QString()) == nullptr);
  EXPECT_EQ(QV::longDayStringFromDate(utc(2014, 3, 1, 17)), QStringLiteral("Saturday"));
  EXPECT_EQ(QV::monthYearFromDate(utc(2014, 3, 1, 17)), QStringLiteral("March 2014"));
  // The calendar year, not the year of the week: the last days of December stay in their year.
  for (int day = 28; day <= 31; ++day)
    EXPECT_EQ(QV::monthYearFromDate(utc(2014, 12, day, 12)), QStringLiteral("December 2014")) << day;
  EXPECT_EQ(QV::monthYearFromDate(utc(2021, 1, 1, 12)), QStringLiteral("January 2021"));
  EXPECT_EQ(QV::amPMStringFromDate(utc(2014, 3, 1, 17)), QStringLiteral("PM"));
  // A locale whose pattern starts with the marker keeps the time after it.
  NSLocale::setCurrentLocale(NSLocale::localeWithLocaleIdentifier(QStringLiteral("ko_KR")));
  EXPECT_TRUE(QV::amPMStringFromDate(utc(2014, 3, 1, 17)).contains(QStringLiteral("12:00")));
  NSLocale::setCurrentLocale(NSLocale::localeWithLocaleIdentifier(QStringLiteral("de_DE")));
  EXPECT_EQ(QV::monthYearFromDate(utc(2014, 3, 1, 17)), QStringLiteral("März 2014")); // rebuilt for the new locale
}

TEST_F(DateAdditionsTest, DurationTexts) {
  const struct {
    double seconds;
    const char *clock, *song, *spoken;
  } cases[] = {
      {3599.9, "59:59", "59:59", "59 minutes"},
      {3600, "1:00:00", "1:00", "1 hour"},
      {75.9, "1:15", "1:15", "about a minute"},
      {59, "0:59", "0:59", "less than a minute"},
      {60, "1:00", "1:00", "1 minute"},
      {104, "1:44", "1:44", "about a minute"},
      {105, "1:45", "1:45", "1 minute"},
      {3660, "1:01:00", "1:01", "1 hour, 1 minute"},
      {7320, "2:02:00", "2:02", "2 hours, 2 minutes"},
      {7260, "2:01:00", "2:01", "2 hours, 1 minute"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(QV::dateStringWithDuration(c.seconds), QString::fromUtf8(c.clock)) << c.seconds;
    EXPECT_EQ(QV::stringWithDurationSongWithHours(c.seconds), QString::fromUtf8(c.song)) << c.seconds;
    EXPECT_EQ(QV::stringWithDurationRentalDuration(c.seconds), QString::fromUtf8(c.spoken)) << c.seconds;
  }
  const struct {
    double seconds;
    bool abbreviated;
    const char *text; // null: no text
    bool warn;
  } expiry[] = {
      {0, false, nullptr, true},
      {59, false, nullptr, true},
      {90, false, "1m Left", true},
      {600, false, "10m Left", true},
      {-120, false, "1m Left", true},
      {3600 + 60, false, "Expires in 1 hour", true},
      {5 * 3600, false, "Expires in 5 hours", true},
      {86400 + 3 * 3600, false, "Expires in 1 day and 3 hours", false},
      {86400 + 3 * 3600, true, "Expires in 1 day", false},
      {2 * 86400 + 3600, false, "Expires in 2 days", false},
      {2 * 86400 + 5 * 3600, false, "Expires in 2 days and 5 hours", false},
      {2 * 86400 + 5 * 3600, true, "Expires in 2 days", false},
  };
  for (const auto &e : expiry) {
    bool warn = !e.warn;
    const QString text = QV::stringWithDurationRentalExpiration(e.seconds, &warn, e.abbreviated);
    EXPECT_EQ(text, e.text ? QString::fromUtf8(e.text) : QString()) << e.seconds;
    EXPECT_EQ(text.isNull(), e.text == nullptr) << e.seconds;
    EXPECT_EQ(warn, e.warn) << e.seconds;
  }
  EXPECT_EQ(QV::stringWithDurationLongMinutes(3599), QStringLiteral("59 minutes"));
}

TEST_F(DateAdditionsTest, HTTPDates) {
  const NSDate expected = utc(1994, 11, 6, 8, 49, 37);
  for (const char *text :
       {"Sun, 06 Nov 1994 08:49:37 GMT", "Sunday, 06-Nov-94 08:49:37 GMT", "Sun Nov 6 08:49:37 1994"}) {
    EXPECT_EQ(QV::dateFromRFC1123(QString::fromLatin1(text)), std::optional<NSDate>(expected)) << text;
  }
  EXPECT_FALSE(QV::dateFromRFC1123(QString()));
  EXPECT_FALSE(QV::dateFromRFC1123(QStringLiteral("1994-11-06T08:49:37Z")));
  EXPECT_EQ(QV::rfc1123String(expected), QStringLiteral("Sun, 06 Nov 1994 08:49:37 GMT"));
}
