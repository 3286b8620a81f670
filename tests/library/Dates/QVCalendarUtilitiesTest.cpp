#include "LumoraTest.h"
#include "ServiceRegistryScope.h"

#include "CoreFoundation/CFNotificationCenter.h"
#include "Dates/QVCalendarUtilities.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSUserDefaults.h"

using namespace lumora::test;

class QVCalendarUtilitiesTest : public LumoraTest {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    NSUserDefaults::resetStandardUserDefaults();
    QV::testing::resetCalendarCaches();
  }
  void TearDown() override {
    QV::testing::resetCalendarCaches();
    LumoraTest::TearDown();
  }
  // The calendar application owns its preferences; this application only reads them.
  static void setCalendarPrefs(const QVariantMap &prefs) {
    writeManagedPreferences(QVCalendarPreferencesDomain, prefs);
  }
  static QVGregorianDate date(int y, int m, int d, int h = 0, int min = 0, double s = 0) {
    return {y, std::int8_t(m), std::int8_t(d), std::int8_t(h), std::int8_t(min), s};
  }
};

TEST_F(QVCalendarUtilitiesTest, DaysInMonth) {
  const struct {
    int year, month, days;
  } cases[] = {{2000, 2, 29}, {2100, 2, 28}, {1900, 2, 28}, {2016, 2, 29}, {2015, 4, 30}, {2015, 13, 0}, {2015, 0, 0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.year * 100 + c.month);
    EXPECT_EQ(QVDaysInMonthOfGregorianDate(date(c.year, c.month, 1)), c.days);
  }
}

TEST_F(QVCalendarUtilitiesTest, ConversionsAndWeekdaysInAZone) {
  const auto berlin = NSTimeZone::timeZoneWithName("Europe/Berlin");
  ASSERT_TRUE(berlin);
  // Sunday 2 March 2014, 12:30:15.25 in Berlin (UTC+1).
  const QVGregorianDate sunday = date(2014, 3, 2, 12, 30, 15.25);
  const CFAbsoluteTime t = QVAbsoluteTimeFromGregorianDate(sunday, berlin);
  EXPECT_DOUBLE_EQ(t, kVirtualStart - 3600 + 30 * 60 + 15.25); // 11:30:15.25 UTC
  EXPECT_TRUE(QVGregorianDateEqualToDate(QVGregorianDateFromAbsoluteTime(t, berlin), sunday));
  EXPECT_EQ(QVDayOfWeekForAbsoluteTime(t, berlin), 0);
  EXPECT_EQ(QVDayOfWeekForGregorianDate(date(2014, 3, 8), berlin), 6);
  EXPECT_FALSE(QVGregorianDateEqualToDate(sunday, date(2014, 3, 2, 12, 30, 15.251)));
  EXPECT_TRUE(QVGregorianDateEqualToDate(QVGregorianDateMakeFirstOfMonth(sunday), date(2014, 3, 1)));
}

TEST_F(QVCalendarUtilitiesTest, ViewedZoneFollowsTheCalendarPreferences) {
  setCalendarPrefs({{"ViewedTimeZoneAutomatic", true}, {"ViewedTimeZone", "Asia/Tokyo"}});
  EXPECT_TRUE(QVCopyViewedTimeZone()->isEqualToTimeZone(*QVCopySystemTimeZone()));

  QV::testing::resetCalendarCaches();
  setCalendarPrefs({{"ViewedTimeZone", "Nowhere/Atlantis"}});
  EXPECT_TRUE(QVCopyViewedTimeZone()->isEqualToTimeZone(*QVCopySystemTimeZone()));

  QV::testing::resetCalendarCaches();
  setCalendarPrefs({{"ViewedTimeZone", "Asia/Tokyo"}});
  EXPECT_EQ(QVCopyViewedTimeZone()->name(), "Asia/Tokyo");
}

TEST_F(QVCalendarUtilitiesTest, AChangeIsAnnouncedOnlyWhenTheZoneChanges) {
  setCalendarPrefs({{"ViewedTimeZone", "Asia/Tokyo"}});
  ASSERT_EQ(QVCopyViewedTimeZone()->name(), "Asia/Tokyo");
  int posts = 0;
  QVariantMap info;
  auto center = NSNotificationCenter::defaultCenter();
  center->addObserver(
      this,
      [&](const NSNotification &n) {
        ++posts;
        info = n.userInfo();
        QVCopyViewedTimeZone(); // calling back in does not deadlock
      },
      CalTimeZoneChangedNotification);
  auto darwin = CFNotificationCenterGetDarwinNotifyCenter();
  darwin->postNotificationName(QVCalendarTimeZoneChangedDarwinNotification);
  EXPECT_EQ(posts, 0);
  setCalendarPrefs({{"ViewedTimeZone", "Europe/Berlin"}});
  darwin->postNotificationName(QVCalendarTimeZoneChangedDarwinNotification);
  EXPECT_EQ(posts, 1);
  EXPECT_EQ(QVCopyViewedTimeZone()->name(), "Europe/Berlin");
  EXPECT_TRUE(info.contains("ViewedTimeZone"));
  center->removeObserver(this);
}

TEST_F(QVCalendarUtilitiesTest, FloatingTimesKeepTheirWallClock) {
  const auto plusTwo = NSTimeZone::timeZoneWithName("Africa/Johannesburg"); // UTC+2, no DST
  const auto gmt = NSTimeZone::timeZoneWithName("GMT");
  const CFAbsoluteTime nineGMT = QVAbsoluteTimeFromGregorianDate(date(2014, 5, 1, 9), gmt);
  EXPECT_DOUBLE_EQ(QVZonedTimeResolveFloating(nineGMT, "_float", plusTwo), nineGMT - 7200);
  EXPECT_DOUBLE_EQ(QVZonedTimeResolveFloating(nineGMT, "Europe/Paris", plusTwo), nineGMT);
  EXPECT_DOUBLE_EQ(QVZonedTimeResolveFloating(nineGMT, "_float", gmt), nineGMT);
  EXPECT_EQ(QVCopyTimeZoneIdentifier(nullptr, 0), "_float");
  const QVZonedTime zoned = QVZonedTimeFromGregorianDate(date(2014, 5, 1, 9), plusTwo);
  EXPECT_EQ(zoned.timeZoneName, "Africa/Johannesburg");
  EXPECT_EQ(QVGregorianDateFromZonedTime(zoned, plusTwo).hour, 9);
}

TEST_F(QVCalendarUtilitiesTest, UnknownNamesAreNotCached) {
  EXPECT_FALSE(QVCopyTimeZoneWithName("Nowhere/Atlantis"));
  EXPECT_TRUE(QVCopyTimeZoneWithName("PST"));
  EXPECT_EQ(QVCopyTimeZoneWithName("Asia/Tokyo"), QVCopyTimeZoneWithName("Asia/Tokyo")); // the cached one
}
