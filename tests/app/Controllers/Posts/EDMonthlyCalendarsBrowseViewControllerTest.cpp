// The Posts tab's month calendars over the posts scenario's course synced by the library, shown in
// a window and touched as a user would: the months from the first date to the last across New
// Year, marked and dotted days, the empty month, the chosen day in its own year only, touches on
// marked and unmarked days, and the place kept by year and month.

#include "../../../platform/QuartzCore/GoldenImage.h"
#include "../LaunchedScreens.h"
#include "PostsListFixture.h"

#include "Controllers/Posts/EDMonthlyCalendarsBrowseViewController.h"

#include "Model/EDAssignment.h"
#include "Model/EDPost.h"

#include "Foundation/NSCalendar.h"
#include "Foundation/NSDateComponents.h"
#include "QuartzCore/CACompositor.h"
#include "UIKit/UIEventGenerator.h"

#include <algorithm>
#include <limits>

using namespace lumora::test;

namespace {

NSDate utcDate(int y, int mo, int d, int h = 12) {
  NSDateComponents c;
  c.setYear(y);
  c.setMonth(mo);
  c.setDay(d);
  c.setHour(h);
  return *NSCalendar::currentCalendar()->dateFromComponents(c);
}

class DayFilter : public EDCourseDateFiltering {
public:
  std::vector<std::pair<std::optional<NSDate>, bool>> days;
  void filterCourseWithDate(const std::optional<NSDate> &date, bool pop) override { days.emplace_back(date, pop); }
};

} // namespace

class EDMonthlyCalendarsBrowseViewControllerTest : public PostsListTest {
protected:
  void TearDown() override {
    calendars.reset();
    PostsListTest::TearDown();
  }
  std::shared_ptr<EDPost> post(const QString &id) {
    for (const auto &p : course()->posts())
      if (p->postID() == id) return p;
    return nullptr;
  }
  std::shared_ptr<EDAssignment> assignment(const QString &id) {
    for (const auto &p : course()->posts())
      for (const auto &a : p->assignments())
        if (a->assignmentID() == id) return a;
    return nullptr;
  }
  // December 2014 to January 2016: posts on 29 December 2014, 4 March 2015 and 5 January 2016; an
  // assignment due 3 January 2015, and one with no due date.
  void show() {
    post("c1-p3")->setPublishTime(utcDate(2015, 3, 4));
    post("c1-p6")->setPublishTime(utcDate(2016, 1, 5));
    std::vector<EDPostDataSourcePtr> posts{post("c1-p1"), post("c1-p3"), post("c1-p6")};
    std::vector<EDAssignmentDataSourcePtr> assignments{assignment("c1-a3"), assignment("c1-a5")};
    calendars = EDMonthlyCalendarsBrowseViewController::make();
    calendars->setDateFilterDelegate(filter);
    showInWindow(calendars);
    calendars->setPostsAssignments(posts, assignments, post("c1-p1")->publishTime(), post("c1-p6")->publishTime());
    window->layoutIfNeeded();
    advance(1);
  }
  EDCalendarMiniMonthViewPtr month(size_t index) { return calendars->months().at(index)->calendarView(); }
  QString markedDays(size_t index) {
    QStringList days;
    const auto view = month(index);
    for (int d = 0; d < 31; ++d)
      if (view->dateIsSpecial(d))
        days << QString::number(d + 1) + (view->dayHasAnAssigment()[size_t(d)] ? "." : "");
    return days.join(',');
  }
  // A finger on a day of a month, that month brought into view first.
  void touchDay(size_t index, int day) {
    calendars->tableView()->scrollToRowAtIndexPathAtScrollPositionAnimated(
        NSIndexPath::indexPathForRow(0, NSInteger(index)), UITableViewScrollPositionTop, false);
    window->layoutIfNeeded();
    const auto view = month(index);
    const CGRect r = view->convertRectToView(view->rectForDay(day - 1), nullptr);
    UIEventGenerator(window).tap(CGPointMake(CGRectGetMidX(r), CGRectGetMidY(r)));
    advance(1);
  }

  std::shared_ptr<DayFilter> filter = std::make_shared<DayFilter>();
  EDMonthlyCalendarsBrowseViewControllerPtr calendars;
};

// A month per month across New Year, titled by the calendar year; marks and dots where the items
// are (the undated assignment nowhere); a month without items is the short notice row.
TEST_F(EDMonthlyCalendarsBrowseViewControllerTest, MonthsMarksAndTheEmptyMonth) {
  show();
  ASSERT_EQ(calendars->months().size(), 14u);
  EXPECT_EQ(calendars->months()[0]->textLabel()->text(), QStringLiteral("December 2014"));
  EXPECT_EQ(calendars->months()[1]->textLabel()->text(), QStringLiteral("January 2015"));
  EXPECT_EQ(calendars->months()[13]->textLabel()->text(), QStringLiteral("January 2016"));
  EXPECT_EQ(markedDays(0), QStringLiteral("29"));
  EXPECT_EQ(markedDays(1), QStringLiteral("3."));
  EXPECT_EQ(markedDays(2), QString());
  EXPECT_EQ(markedDays(3), QStringLiteral("4"));
  EXPECT_EQ(markedDays(13), QStringLiteral("5"));
  // What the accessibility overlays read by key.
  EXPECT_EQ(calendars->months()[1]->valueForKey("calendarView").value<NSObjectPtr>(), month(1));
  EXPECT_EQ(month(1)->valueForKey("_dayHasAnAssigment").toList().value(2), QVariant(true));
  EXPECT_EQ(month(0)->valueForKey("_postData").toList().size(), 1);

  const auto table = calendars->tableView();
  EXPECT_EQ(table->numberOfSections(), 14);
  EXPECT_EQ(*calendars->heightForRowAtIndexPath(table, NSIndexPath::indexPathForRow(0, 2)), 63);
  EXPECT_EQ(month(2)->contentSize().height, EDCalendarMiniMonthView::kNoContentHeight);
  const CGFloat rows = month(1)->rowsNeededForCurrentMonth();
  EXPECT_EQ(*calendars->heightForRowAtIndexPath(table, NSIndexPath::indexPathForRow(0, 1)), 43 + rows * 33 + 44 - 14);
}

// The chosen day is marked in its own month of its own year: not in January of the next year.
TEST_F(EDMonthlyCalendarsBrowseViewControllerTest, ChosenDayOnlyInItsOwnYearAndMonth) {
  show();
  calendars->setFilterDate(utcDate(2015, 1, 3));
  EXPECT_EQ(month(1)->selectedDay(), 3);
  EXPECT_EQ(month(13)->selectedDay(), -1);
  EXPECT_EQ(month(0)->selectedDay(), -1);
  calendars->setFilterDate(std::nullopt);
  EXPECT_EQ(month(1)->selectedDay(), -1);
}

// A marked day goes to the filter with the day at 00:01 and a pop of the stack; an unmarked day
// does nothing; a day in another month clears the mark of the month touched before.
TEST_F(EDMonthlyCalendarsBrowseViewControllerTest, TouchesOnMarkedDaysOnly) {
  show();
  touchDay(1, 4);
  EXPECT_TRUE(filter->days.empty());
  EXPECT_EQ(month(1)->selectedDay(), -1);

  touchDay(1, 3);
  ASSERT_EQ(filter->days.size(), 1u);
  ASSERT_TRUE(filter->days[0].first);
  EXPECT_EQ(*filter->days[0].first, utcDate(2015, 1, 3, 0).dateByAddingTimeInterval(60));
  EXPECT_TRUE(filter->days[0].second);
  EXPECT_EQ(month(1)->selectedDay(), 3);

  touchDay(3, 4);
  ASSERT_EQ(filter->days.size(), 2u);
  EXPECT_EQ(month(3)->selectedDay(), 4);
  EXPECT_EQ(month(1)->selectedDay(), -1);
}

// Hidden and shown again, the list is back at the month it showed at the top, by year and month
// (a month number alone would stop at a month of 2014 again).
TEST_F(EDMonthlyCalendarsBrowseViewControllerTest, PlaceKeptByYearAndMonth) {
  show();
  const auto table = calendars->tableView();
  const auto topSection = [&] {
    window->layoutIfNeeded();
    NSInteger top = std::numeric_limits<NSInteger>::max();
    for (const auto &p : table->indexPathsForVisibleRows()) top = std::min(top, p.section());
    return top;
  };
  table->scrollToRowAtIndexPathAtScrollPositionAnimated(NSIndexPath::indexPathForRow(0, 12),
                                                        UITableViewScrollPositionTop, false);
  const NSInteger before = topSection();
  ASSERT_GE(before, 2);
  calendars->viewWillDisappear(false);
  ASSERT_TRUE(calendars->firstVisibleDay());
  table->setContentOffset(CGPointZero);
  calendars->viewWillAppear(false);
  EXPECT_EQ(topSection(), before);
}

// Pictures of the calendars with a chosen day, tablet and phone.
TEST_F(EDMonthlyCalendarsBrowseViewControllerTest, CalendarPictures) {
  for (const char *device : {"tablet", "phone"}) {
    SCOPED_TRACE(device);
    useDevice(QString::fromLatin1(device));
    QV::testing::resetDeviceAnswers();
    PostsThemeIdiom::follow();
    show();
    calendars->setFilterDate(utcDate(2014, 12, 29));
    advance(1);
    EXPECT_TRUE(matchesGolden(screenPicture(*window), QStringLiteral("calendar-") + QLatin1String(device),
                              QStringLiteral("posts")));
  }
}
