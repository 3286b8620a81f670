#include "../../platform/QuartzCore/GoldenImage.h"
#include "ServiceRegistryScope.h"
#include "TouchWindowTest.h"

#include "Dates/QVCalendarDates.h"
#include "Foundation/NSLocale.h"
#include "Foundation/NSUserDefaults.h"
#include "QuartzCore/CACompositor.h"
#include "UIKit/UIEventGenerator.h"
#include "Views/QVCalendarMiniMonthView.h"
#include "Views/QVFadeView.h"

#include <QImage>

#include <vector>

using namespace lumora::test;

namespace {

QVGregorianDate date(int y, int m, int d, int h = 0, int min = 0, double s = 0) {
  return {y, std::int8_t(m), std::int8_t(d), std::int8_t(h), std::int8_t(min), s};
}

struct Recorder : QVCalendarMiniMonthViewDelegate {
  std::vector<QVGregorianDate> dates;
  void didTouchDate(const QVCalendarMiniMonthViewPtr &, const QVGregorianDate &d) override { dates.push_back(d); }
  std::vector<int> days() const {
    std::vector<int> out;
    for (const auto &d : dates)
      out.push_back(d.day);
    return out;
  }
};

QImage render(const UIViewPtr &view, CGFloat scale = 1) {
  view->layoutIfNeeded();
  return CACompositor::renderImage(*view->layer(), view->bounds().size, scale).convertToFormat(QImage::Format_ARGB32);
}

// How many pixels inside the rectangle are close to the colour.
int pixelsOfColour(const QImage &image, const CGRect &rect, const UIColorPtr &colour) {
  const QColor c = colour->CGColor()->toQColor();
  int count = 0;
  for (int y = int(rect.origin.y); y < int(CGRectGetMaxY(rect)); ++y)
    for (int x = std::max(0, int(rect.origin.x)); x < int(CGRectGetMaxX(rect)); ++x) {
      const QRgb p = image.pixel(x, y);
      if (qAlpha(p) > 200 && std::abs(qRed(p) - c.red()) < 12 && std::abs(qGreen(p) - c.green()) < 12 &&
          std::abs(qBlue(p) - c.blue()) < 12)
        ++count;
    }
  return count;
}

} // namespace

class QVCalendarMiniMonthViewTest : public TouchWindowTest {
protected:
  void SetUp() override {
    TouchWindowTest::SetUp();
    m_locale = NSLocale::currentLocale();
    NSUserDefaults::resetStandardUserDefaults();
    useWeekStart("1");
  }
  void TearDown() override {
    NSLocale::setCurrentLocale(m_locale);
    QV::testing::resetCalendarDates();
    TouchWindowTest::TearDown();
  }
  // English names; "1" starts weeks on Sunday, "2" on Monday.
  static void useWeekStart(const char *weekStart) {
    NSLocale::setCurrentLocale(NSLocale::localeWithLocaleIdentifier(QStringLiteral("en_US")));
    writeManagedPreferences(QVCalendarPreferencesDomain, {{"WeekStart", QString::fromLatin1(weekStart)}});
    QV::testing::resetCalendarDates();
  }
  QVCalendarMiniMonthViewPtr makeView(const QVGregorianDate &shown) {
    auto view = std::make_shared<QVCalendarMiniMonthView>(CGRectMake(20, 40, 266, 232));
    view->setDisplayedDate(shown);
    window->addSubview(view);
    view->setDelegate(recorder);
    return view;
  }
  // A window point over the day cell's number.
  static CGPoint overDay(const QVCalendarMiniMonthViewPtr &view, int day) {
    const CGRect box = view->highlightRectForDayRect(view->rectForDay(day - 1));
    return view->convertPointToView(CGPointMake(CGRectGetMidX(box), CGRectGetMidY(box)), nullptr);
  }

  std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();

private:
  NSLocalePtr m_locale;
};

TEST_F(QVCalendarMiniMonthViewTest, MonthsLayOutFromTheFirstWeekday) {
  const struct {
    const char *name, *weekStart;
    QVGregorianDate month;
    int startIndex, rows;
  } cases[] = {
      // 1 March 2014 was a Saturday, 1 February 2015 and 1 March 2015 Sundays, 1 February 2021 a Monday.
      {"31 days from a Saturday, Sunday start", "1", date(2014, 3, 15), 6, 6},
      {"28 days from the first weekday, Sunday start", "1", date(2015, 2, 9), 0, 4},
      {"31 days from a Sunday, Monday start", "2", date(2015, 3, 31), 6, 6},
      {"30 days from a Sunday, Monday start", "2", date(2014, 6, 1), 6, 6},
      {"28 days from the first weekday, Monday start", "2", date(2021, 2, 28), 0, 4},
      {"29 days of a leap year, Sunday start", "1", date(2016, 2, 1), 1, 5},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    useWeekStart(c.weekStart);
    EXPECT_EQ(QVCalendarMiniMonthView::RowsNeededForMiniMonth(c.month), c.rows);
    const auto view = std::make_shared<QVCalendarMiniMonthView>(CGRectMake(0, 0, 266, 232));
    view->setDisplayedDate(c.month);
    EXPECT_EQ(view->rowsNeededForCurrentMonth(), c.rows);
    EXPECT_EQ(view->currentStartIndex(), c.startIndex) << "known before the first drawing";
    EXPECT_EQ(view->rectForDay(0), CGRectMake(38 * c.startIndex - 8, 30, 38, 33));
    EXPECT_EQ(view->displayedMonth().day, 1);
    EXPECT_EQ(view->displayedMonth().hour, 0);
  }
}

TEST_F(QVCalendarMiniMonthViewTest, PointsHitTheDaysOfTheOffsetGrid) {
  const auto firstColumn = std::make_shared<QVCalendarMiniMonthView>(); // February 2015: 1 to 28 in 4 rows
  firstColumn->setDisplayedDate(date(2015, 2, 1));
  const auto lastColumn = std::make_shared<QVCalendarMiniMonthView>(); // March 2014: day 1 in column 6, 6 rows
  lastColumn->setDisplayedDate(date(2014, 3, 1));
  const struct {
    const char *name;
    QVCalendarMiniMonthViewPtr view;
    CGPoint point;
    int day;
  } cases[] = {
      {"first cell", firstColumn, {6, 30}, 1},
      {"left of the hit grid's first column still counts", firstColumn, {2, 30}, 1},
      {"column 7", firstColumn, {300, 30}, -1},
      {"left of the view", firstColumn, {-1, 30}, -1},
      {"above the day rows", firstColumn, {6, 23}, -1},
      {"second column", firstColumn, {44, 30}, 2},
      {"last day", firstColumn, {6 + 38 * 6, 24 + 33 * 3}, 28},
      {"row past the month's rows", firstColumn, {6, 24 + 33 * 4}, -1},
      {"blank cell before day 1", lastColumn, {6, 30}, -5},
      {"day 1 in the last column", lastColumn, {6 + 38 * 6, 30}, 1},
      {"day 31", lastColumn, {6 + 38, 24 + 33 * 5}, 31},
      {"cell after day 31", lastColumn, {6 + 38 * 2, 24 + 33 * 5}, -1},
  };
  for (const auto &c : cases)
    EXPECT_EQ(c.view->dayForPoint(c.point), c.day) << c.name;
}

TEST_F(QVCalendarMiniMonthViewTest, TheDelegateHearsEachNewDayTheFingerEntersOnce) {
  const auto view = makeView(date(2014, 3, 2));
  UIEventGenerator touches(window);
  touches.touchDown(overDay(view, 4));
  for (const CGFloat dx : {1.0, 3.0, -2.0})
    touches.touchMove(CGPointMake(overDay(view, 4).x + dx, overDay(view, 4).y + 1));
  EXPECT_EQ(view->touchDate(), 4);
  touches.touchMove(overDay(view, 5));
  touches.touchMove(overDay(view, 6));
  touches.touchMove(overDay(view, 6));
  // Into the blank cells before day 1: the box goes, nothing is sent.
  touches.touchMove(view->convertPointToView(CGPointMake(6, 30), nullptr));
  EXPECT_LE(view->touchDate(), 0);
  touches.touchMove(overDay(view, 6));
  touches.touchUp(overDay(view, 6));
  EXPECT_EQ(recorder->days(), (std::vector<int>{4, 5, 6, 6}));
  EXPECT_LE(view->touchDate(), 0) << "the feedback goes when the finger lifts";
  for (const auto &d : recorder->dates) {
    EXPECT_EQ(d.year, 2014);
    EXPECT_EQ(d.month, 3);
    EXPECT_EQ(d.hour, 1);
    EXPECT_EQ(d.minute, 1);
    EXPECT_EQ(d.second, 1);
  }

  // A cancelled touch hides the box too; without a delegate the box still follows.
  recorder->dates.clear();
  touches.touchDown(overDay(view, 20));
  EXPECT_EQ(view->touchDate(), 20);
  touches.touchCancel(overDay(view, 20));
  EXPECT_LE(view->touchDate(), 0);
  view->setDelegate({});
  touches.touchDown(overDay(view, 21));
  EXPECT_EQ(view->touchDate(), 21);
  touches.touchUp(overDay(view, 21));
  EXPECT_EQ(recorder->days(), (std::vector<int>{20}));
}

// Today (Sunday 2 March 2014 in the virtual clock) is drawn in the today colour only when the
// displayed date sits at midnight; another day never is.
TEST_F(QVCalendarMiniMonthViewTest, TodayIsDrawnInItsColourOnlyForADisplayedDateAtMidnight) {
  const QVGregorianDate today = QVTodayGregorianDate();
  const int otherDay = today.day == 20 ? 21 : 20;
  const struct {
    const char *name;
    QVGregorianDate shown;
    bool todayColoured;
  } cases[] = {
      {"today at midnight", today, true},
      {"another day of the month at midnight", date(today.year, today.month, otherDay), true},
      {"today at ten", date(today.year, today.month, today.day, 10), false},
      {"one second past midnight", date(today.year, today.month, today.day, 0, 0, 1), false},
      {"the same day a year later", date(today.year + 1, today.month, today.day), false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const auto view = std::make_shared<QVCalendarMiniMonthView>(CGRectMake(0, 0, 266, 232));
    view->setDisplayedDate(c.shown);
    const QImage picture = render(view);
    const auto todayColour = QVCalendarMiniMonthView::todayTextColor();
    EXPECT_EQ(pixelsOfColour(picture, view->rectForDay(today.day - 1), todayColour) > 0, c.todayColoured);
    EXPECT_EQ(pixelsOfColour(picture, view->rectForDay(otherDay - 1), todayColour), 0);
    EXPECT_GT(pixelsOfColour(picture, view->rectForDay(otherDay - 1), QVCalendarMiniMonthView::defaultTextColor()), 0);
  }
}

class QVCalendarMiniMonthPicture : public QVCalendarMiniMonthViewTest,
                                   public ::testing::WithParamInterface<const char *> {};

// March 2014 with a finger on the 12th: weeks from Sunday on the phone, from Monday on the tablet;
// today, the 2nd, is the displayed date.
TEST_P(QVCalendarMiniMonthPicture, MiniMonthGolden) {
  const bool pad = QString::fromLatin1(GetParam()) == QStringLiteral("tablet");
  useDevice(QString::fromLatin1(GetParam()));
  useWeekStart(pad ? "2" : "1");
  window->setBackgroundColor(UIColor::whiteColor());
  const auto view = makeView(QVTodayGregorianDate());
  UIEventGenerator touches(window);
  touches.touchDown(overDay(view, 12));
  // The window's picture around the view: its own picture would not show where it sits.
  const CGFloat scale = UIDeviceProfile::current().scale;
  window->layoutIfNeeded();
  const QImage picture = CACompositor::renderImage(*window->layer(), window->bounds().size, scale)
                             .copy(QRect(QPoint(20, 40) * scale, QSize(266, 232) * scale));
  touches.touchUp(overDay(view, 12));
  EXPECT_TRUE(matchesGolden(picture, QStringLiteral("mini-month-") + GetParam(), QStringLiteral("calendar")));
}

INSTANTIATE_TEST_SUITE_P(Devices, QVCalendarMiniMonthPicture, ::testing::Values("phone", "tablet"),
                         [](const auto &info) { return std::string(info.param); });

TEST_F(QVCalendarMiniMonthViewTest, AFadeRunsFromItsColourToClearInFourDirections) {
  auto fade = std::make_shared<QVFadeView>(CGRectMake(0, 0, 40, 40));
  EXPECT_FALSE(fade->isUserInteractionEnabled());
  fade->setBackgroundColor(UIColor::redColor());
  EXPECT_FALSE(fade->backgroundColor()) << "the view's own background stays clear";
  const auto &colours = fade->gradientLayer()->colors();
  ASSERT_EQ(colours.size(), 2u);
  EXPECT_EQ(colours[0]->toQColor(), QColor(255, 0, 0, 255));
  EXPECT_EQ(colours[1]->toQColor(), QColor(255, 0, 0, 0));

  const struct {
    int direction;
    QPoint opaque, clear; // pixels near the coloured and the faded edge
  } cases[] = {{0, {20, 1}, {20, 38}}, {1, {20, 38}, {20, 1}}, {2, {1, 20}, {38, 20}}, {3, {38, 20}, {1, 20}}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.direction);
    fade->setDirection(c.direction);
    const QImage picture = render(fade);
    EXPECT_GT(qAlpha(picture.pixel(c.opaque)), 230);
    EXPECT_LT(qAlpha(picture.pixel(c.clear)), 25);
  }
  // Out of range: the last direction stays.
  for (const int direction : {4, -1}) {
    fade->setDirection(direction);
    EXPECT_EQ(fade->gradientLayer()->startPoint(), CGPointMake(1, 0));
    EXPECT_EQ(fade->gradientLayer()->endPoint(), CGPointMake(0, 0));
  }
}
