#include "LumoraTest.h"
#include "ServiceRegistryScope.h"

#include "Dates/QVCalendarDates.h"
#include "Foundation/NSLocale.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSUserDefaults.h"

using namespace lumora::test;

class QVCalendarDatesTest : public LumoraTest {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    m_locale = NSLocale::currentLocale();
    m_tz = qgetenv("TZ");
    m_hadTZ = qEnvironmentVariableIsSet("TZ");
    NSUserDefaults::resetStandardUserDefaults();
    useLocale("en_US");
    useSystemZone("Europe/Berlin");
    NSNotificationCenter::defaultCenter()->addObserver(
        this, [this](const NSNotification &) { ++weekStartPosts; }, CalWeekStartChangedNotification);
  }
  void TearDown() override {
    NSNotificationCenter::defaultCenter()->removeObserver(this);
    if (m_hadTZ)
      qputenv("TZ", m_tz);
    else
      qunsetenv("TZ");
    NSTimeZone::resetSystemTimeZone();
    NSLocale::setCurrentLocale(m_locale);
    QV::testing::resetCalendarDates();
    QV::testing::resetCalendarCaches();
    LumoraTest::TearDown();
  }
  // A new process in that locale: the helpers read everything again.
  static void useLocale(const char *identifier) {
    NSLocale::setCurrentLocale(NSLocale::localeWithLocaleIdentifier(QString::fromLatin1(identifier)));
    QV::testing::resetCalendarDates();
  }
  static void useSystemZone(const char *name) {
    qputenv("TZ", name);
    NSTimeZone::resetSystemTimeZone();
  }
  static QVGregorianDate date(int y, int m, int d, int h = 0, int min = 0, double s = 0) {
    return {y, std::int8_t(m), std::int8_t(d), std::int8_t(h), std::int8_t(min), s};
  }
  static void expectDate(const QVGregorianDate &actual, const QVGregorianDate &expected) {
    EXPECT_TRUE(QVGregorianDateEqualToDate(actual, expected))
        << actual.year << "-" << int(actual.month) << "-" << int(actual.day) << " " << int(actual.hour) << ":"
        << int(actual.minute) << ":" << actual.second;
  }

  int weekStartPosts = 0;

private:
  NSLocalePtr m_locale;
  QByteArray m_tz;
  bool m_hadTZ = false;
};

TEST_F(QVCalendarDatesTest, WeekStartComesFromTheCalendarPreferenceOrTheLocale) {
  const struct {
    const char *name;
    QVariant stored;
    int firstWeekday; // en_US starts on Sunday
    int posts;
  } cases[] = {
      {"Monday chosen", QStringLiteral("2"), 1, 1}, {"Saturday chosen", QStringLiteral("7"), 6, 1},
      {"Sunday chosen", QStringLiteral("1"), 0, 0}, {"zero", QStringLiteral("0"), 0, 0},
      {"eight", QStringLiteral("8"), 0, 0},         {"not a number", QStringLiteral("Mon"), 0, 0},
      {"a number, not a string", 2, 0, 0},          {"nothing stored", QVariant(), 0, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    useLocale("en_US");
    weekStartPosts = 0;
    writeManagedPreferences(QVCalendarPreferencesDomain,
                            c.stored.isValid() ? QVariantMap{{"WeekStart", c.stored}} : QVariantMap{});
    EXPECT_EQ(QVCalendarFirstWeekday(), c.firstWeekday);
    EXPECT_EQ(QVCalendarFirstWeekday(), c.firstWeekday);
    EXPECT_EQ(weekStartPosts, c.posts);
  }

  // Read once: a later change of the preference is not picked up.
  writeManagedPreferences(QVCalendarPreferencesDomain, {{"WeekStart", QStringLiteral("3")}});
  EXPECT_EQ(QVCalendarFirstWeekday(), 0);
}

TEST_F(QVCalendarDatesTest, LocalesGiveTheirFirstWeekdayAndSymbols) {
  const struct {
    const char *locale;
    int firstWeekday;
    QString shortSunday, standaloneSaturday, january, december, monthDay, withoutCommas;
  } cases[] = {
      {"en_US", 0, "Sun", "Saturday", "January", "December", "Mar 2", "Sun Mar 2 2014"},
      {"de_DE", 1, "So.", "Samstag", "Januar", "Dezember", "2. März", "So. 2. März 2014"},
      {"ar_EG", 6, "الأحد", "السبت", "يناير", "ديسمبر", "٢ مارس", "الأحد ٢ مارس ٢٠١٤"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.locale);
    useLocale(c.locale);
    EXPECT_EQ(QVCalendarFirstWeekday(), c.firstWeekday);
    EXPECT_EQ(weekStartPosts > 0, c.firstWeekday != 0);
    weekStartPosts = 0;
    EXPECT_EQ(QVShortWeekdaySymbol(0), c.shortSunday);
    EXPECT_EQ(QVStandaloneWeekdaySymbol(6), c.standaloneSaturday);
    EXPECT_EQ(QVMonthSymbol(1), c.january);
    EXPECT_EQ(QVMonthSymbol(12), c.december);
    EXPECT_TRUE(QVShortWeekdaySymbol(7).isNull());
    EXPECT_TRUE(QVStandaloneWeekdaySymbol(7).isNull());
    EXPECT_TRUE(QVMonthSymbol(0).isNull());
    EXPECT_TRUE(QVMonthSymbol(13).isNull());
    const QString monthDay = QVAbbreviatedDateStringForGregorianDate(date(2014, 3, 2), false);
    const QString withoutCommas = QVAbbreviatedDateStringForGregorianDate(date(2014, 3, 2), true);
    EXPECT_FALSE(withoutCommas.contains(QLatin1Char(',')) || withoutCommas.contains(QChar(0x060C)));
    EXPECT_EQ(monthDay, c.monthDay);
    EXPECT_EQ(withoutCommas, c.withoutCommas);
  }
  EXPECT_EQ(QVSharedGregorianCalendar()->calendarIdentifier(), NSCalendarIdentifierGregorian);
  EXPECT_EQ(QVSharedGregorianCalendar(), QVSharedGregorianCalendar());
}

TEST_F(QVCalendarDatesTest, WeekStartStepsWholeDaysKeepingTheTimeOfDay) {
  const auto newYork = NSTimeZone::timeZoneWithName("America/New_York");
  const auto apia = NSTimeZone::timeZoneWithName("Pacific/Apia");
  ASSERT_TRUE(newYork && apia);
  const struct {
    const char *name;
    const char *weekStart;
    QVGregorianDate from, to;
    NSTimeZonePtr zone;
  } cases[] = {
      {"Sunday to Monday start", "2", date(2014, 3, 2, 9, 15), date(2014, 2, 24, 9, 15), newYork},
      {"Monday stays", "2", date(2014, 3, 3, 9, 15), date(2014, 3, 3, 9, 15), newYork},
      {"across the month and year", "1", date(2015, 1, 2, 23, 59, 59.5), date(2014, 12, 28, 23, 59, 59.5), newYork},
      // Daylight time began on 9 March 2014 at 02:00; stepping back in hours would land at 00:30.
      {"into standard time", "1", date(2014, 3, 11, 1, 30), date(2014, 3, 9, 1, 30), newYork},
      {"out of standard time", "1", date(2014, 11, 8, 23, 0), date(2014, 11, 2, 23, 0), newYork},
      // Apia skipped Friday 30 December 2011.
      {"over a skipped day", "1", date(2011, 12, 31, 12, 0), date(2011, 12, 25, 12, 0), apia},
      {"over a skipped day, Monday start", "2", date(2012, 1, 1, 8, 0), date(2011, 12, 26, 8, 0), apia},
      {"Saturday start", "7", date(2014, 3, 7, 6, 0), date(2014, 3, 1, 6, 0), newYork},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    useLocale("en_US");
    writeManagedPreferences(QVCalendarPreferencesDomain, {{"WeekStart", QString::fromLatin1(c.weekStart)}});
    expectDate(QVStartOfWeekForGregorianDate(c.from, c.zone), c.to);
  }
}

TEST_F(QVCalendarDatesTest, TodayRollsOverAtMidnightAndFollowsTheSystemZone) {
  // 13:00 on Sunday 2 March 2014 in Berlin.
  expectDate(QVTodayGregorianDate(), date(2014, 3, 2));
  advance(11 * 3600 - 1); // 23:59:59 Berlin
  expectDate(QVTodayGregorianDate(), date(2014, 3, 2));
  advance(1);
  expectDate(QVTodayGregorianDate(), date(2014, 3, 3));

  // Midnight in Berlin is 15:00 the day before in Los Angeles.
  useSystemZone("America/Los_Angeles");
  expectDate(QVTodayGregorianDate(), date(2014, 3, 2));

  // In Apia, Thursday 29 December 2011 was followed by Saturday 31 December.
  useSystemZone("Pacific/Apia");
  NSClock::useVirtualClock(346931999.0); // 23:59:59 on the 29th
  expectDate(QVTodayGregorianDate(), date(2011, 12, 29));
  advance(1);
  expectDate(QVTodayGregorianDate(), date(2011, 12, 31));
  advance(24 * 3600 - 1);
  expectDate(QVTodayGregorianDate(), date(2011, 12, 31));
  advance(1);
  expectDate(QVTodayGregorianDate(), date(2012, 1, 1));
}
