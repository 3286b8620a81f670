#include "../../../../platform/QuartzCore/GoldenImage.h"
#include "../../../../platform/UIKit/UIPickerViewTest.h"

#include "Controllers/Teacher/Info/EDDateTimePickerViewController.h"

#include "Foundation/NSLocale.h"
#include "QuartzCore/CACompositor.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIDeviceProfile.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIViewController.h"

using namespace lumora::test;

namespace {

class Reports : public EDDateTimePickerViewControllerDelegate {
public:
  void dateTimePickerViewControllerDidSelectDate(const EDDateTimePickerViewControllerPtr &,
                                                 const std::optional<NSDate> &date) override {
    dates.push_back(date);
  }
  void dateTimePickerViewControllerDidSelectStartTimeEndTime(const EDDateTimePickerViewControllerPtr &, double start,
                                                             double end) override {
    times.emplace_back(start, end);
  }
  std::vector<std::optional<NSDate>> dates;
  std::vector<std::pair<double, double>> times;
};

class EDDateTimePickerTest : public PickerTouchTest {
protected:
  void SetUp() override {
    PickerTouchTest::SetUp();
    useDevice(QStringLiteral("tablet"));
    window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    root = std::make_shared<UIViewController>();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    root->view()->setBackgroundColor(UIColor::colorWithWhite(0.93, 1));
    gen = UIEventGenerator(window);
  }
  void TearDown() override {
    if (controller && controller->popover()->isPopoverVisible()) controller->popover()->dismissPopoverAnimated(false);
    advance(1);
    window->setRootViewController(nullptr);
    NSLocale::setCurrentLocale(nullptr);
    PickerTouchTest::TearDown();
  }

  // The caller's set-up: title, values, delegate, then the popover from a rectangle.
  void present(int mode, bool removable, const std::function<void(EDDateTimePickerViewController &)> &values) {
    controller = std::make_shared<EDDateTimePickerViewController>(mode);
    controller->setTitle(mode == EDDateTimePickerViewController::ModeDate ? QStringLiteral("Due Date")
                                                                          : QStringLiteral("Start/End Times"));
    values(*controller);
    controller->setShowDeleteButton(removable);
    controller->setDelegate(reports);
    controller->popover()->presentPopoverFromRectInViewPermittedArrowDirectionsAnimated(
        CGRectMake(40, 200, 60, 30), root->view(), UIPopoverArrowDirectionLeft, false);
    advance(1);
    window->layoutIfNeeded();
  }
  EDDateTimePickerTableViewCellPtr cell(NSInteger row, NSInteger section = 0) {
    controller->tableView()->layoutIfNeeded();
    return std::dynamic_pointer_cast<EDDateTimePickerTableViewCell>(
        controller->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(row, section)));
  }
  CGFloat rowHeight(NSInteger row) {
    return controller->tableView()->rectForRowAtIndexPath(NSIndexPath::indexPathForRow(row, 0)).size.height;
  }
  void tapBarItem(const std::shared_ptr<UIBarButtonItem> &item) {
    ASSERT_TRUE(item);
    ASSERT_TRUE(controller->performActionWithSenderForEvent(item->action(), item, nullptr));
    advance(1);
  }
  void tapRow(NSInteger row, NSInteger section = 0) {
    const auto c = cell(row, section);
    ASSERT_TRUE(c) << "row " << row << " shows";
    gen.tapView(section == 1 ? std::static_pointer_cast<UIView>(c->button()) : std::static_pointer_cast<UIView>(c));
    advance(1);
    window->layoutIfNeeded();
  }
  // Turns a wheel of a time row by whole rows, as a user would.
  void turnTimeWheel(NSInteger row, NSInteger component, double rows) {
    picker = cell(row)->timePicker();
    turn(component, rows);
    advance(2);
    window->layoutIfNeeded();
  }
  QString value(NSInteger row) { return cell(row)->detailLabel()->text(); }
  bool drawnInTint(NSInteger row) {
    CGFloat r1, g1, b1, a1, r2, g2, b2, a2;
    cell(row)->detailLabel()->textColor()->getRed(&r1, &g1, &b1, &a1);
    controller->view()->tintColor()->getRed(&r2, &g2, &b2, &a2);
    return std::tie(r1, g1, b1) == std::tie(r2, g2, b2);
  }
  QImage popoverPicture() {
    const CGFloat scale = UIDeviceProfile::current().scale;
    return CACompositor::renderImage(*window->layer(), window->bounds().size, scale)
        .copy(QRect(0, 0, int(480 * scale), int(700 * scale)));
  }

  UIViewControllerPtr root;
  EDDateTimePickerViewControllerPtr controller;
  std::shared_ptr<Reports> reports = std::make_shared<Reports>();
};

} // namespace

// A due date: the wheel offers no day before it was made, a turn changes the date, and only Done
// reports it; Cancel reports nothing, the remove row reports no date.
TEST_F(EDDateTimePickerTest, DateModeReportsOnlyThroughDoneOrRemove) {
  const NSDate opened = NSDate::date();
  present(EDDateTimePickerViewController::ModeDate, true, [&](auto &p) { p.setDate(opened); });
  EXPECT_EQ(controller->tableView()->numberOfSections(), 2);
  EXPECT_EQ(rowHeight(0), 180);
  EXPECT_EQ(controller->popover()->popoverContentSize().width, 340);
  ASSERT_TRUE(cell(0)->datePicker()->minimumDate());
  EXPECT_EQ(cell(0)->datePicker()->minimumDate()->timeIntervalSinceReferenceDate(),
            opened.timeIntervalSinceReferenceDate());
  EXPECT_EQ(cell(0, 1)->button()->titleForState(UIControlStateNormal), QStringLiteral("Remove Due Date"));

  // The day wheel (month, day, year in the test locale) one day on.
  picker = std::dynamic_pointer_cast<UIPickerView>(cell(0)->datePicker()->subviews().at(0));
  ASSERT_TRUE(picker);
  turn(1, 1);
  advance(2);
  const double moved = controller->date()->timeIntervalSinceReferenceDate() - opened.timeIntervalSinceReferenceDate();
  EXPECT_NEAR(moved, 86400, 3600) << "one day later";
  EXPECT_TRUE(reports->dates.empty()) << "nothing reported while the wheel turns";

  const auto navigation = controller->navigationItem();
  tapBarItem(navigation->leftBarButtonItem());
  EXPECT_TRUE(reports->dates.empty()) << "Cancel reports nothing";
  EXPECT_FALSE(controller->popover()->isPopoverVisible());

  present(EDDateTimePickerViewController::ModeDate, true, [&](auto &p) { p.setDate(opened); });
  tapBarItem(controller->navigationItem()->rightBarButtonItem());
  ASSERT_EQ(reports->dates.size(), 1u);
  EXPECT_EQ(reports->dates[0]->timeIntervalSinceReferenceDate(), opened.timeIntervalSinceReferenceDate());
  EXPECT_FALSE(controller->popover()->isPopoverVisible());

  present(EDDateTimePickerViewController::ModeDate, true, [&](auto &p) { p.setDate(opened); });
  tapRow(0, 1);
  ASSERT_EQ(reports->dates.size(), 2u);
  EXPECT_FALSE(reports->dates[1]) << "remove asks for no date";
  EXPECT_FALSE(controller->popover()->isPopoverVisible());
}

// A past due date stays as it was unless the wheel moves; without the remove row there is one
// section.
TEST_F(EDDateTimePickerTest, PastDateComesBackUnchanged) {
  const NSDate past = NSDate::dateWithTimeIntervalSinceNow(-10 * 86400);
  present(EDDateTimePickerViewController::ModeDate, false, [&](auto &p) { p.setDate(past); });
  EXPECT_EQ(controller->tableView()->numberOfSections(), 1);
  tapBarItem(controller->navigationItem()->rightBarButtonItem());
  ASSERT_EQ(reports->dates.size(), 1u);
  EXPECT_EQ(reports->dates[0]->timeIntervalSinceReferenceDate(), past.timeIntervalSinceReferenceDate());
}

// The hours wheel offers the whole hours of the maximum; a turn past the maximum clamps to it,
// and the minutes and seconds wheels come back to their middle run.
TEST_F(EDDateTimePickerTest, EndWheelOffersTheMaterialsHoursAndClamps) {
  struct Case {
    double max;
    NSInteger hourRows;
  } cases[] = {{3599, 1}, {7200, 3}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.max);
    present(EDDateTimePickerViewController::ModeStartEnd, true, [&](auto &p) {
      p.setStartTime(0);
      p.setEndTime(0);
      p.setMaxEndTime(c.max);
    });
    tapRow(2);
    EXPECT_EQ(cell(3)->timePicker()->numberOfRowsInComponent(0), c.hourRows);
    controller->popover()->dismissPopoverAnimated(false);
    advance(1);
  }

  // 7200 from 0:30:00: two hours on would be 2:30:00, which clamps to the maximum.
  present(EDDateTimePickerViewController::ModeStartEnd, true, [&](auto &p) {
    p.setStartTime(0);
    p.setEndTime(1800);
    p.setMaxEndTime(7200);
  });
  tapRow(2);
  turnTimeWheel(3, 0, 2);
  EXPECT_EQ(controller->endTime(), 7200);
  EXPECT_EQ(value(2), QStringLiteral("02:00:00"));
  const auto wheels = cell(3)->timePicker();
  EXPECT_EQ(wheels->selectedRowInComponent(1), 600) << "the minutes wheel follows the clamp";

  // Seconds turned back out of the middle run return into it with the same value.
  turnTimeWheel(3, 0, -2);
  turnTimeWheel(3, 2, -5);
  EXPECT_EQ(controller->endTime(), 55);
  EXPECT_EQ(wheels->selectedRowInComponent(2), 655);
  EXPECT_EQ(value(2), QStringLiteral("00:00:55"));
  for (const NSInteger component : {1, 2}) {
    const NSInteger row = wheels->selectedRowInComponent(component);
    EXPECT_GE(row, 600) << component;
    EXPECT_LT(row, 660) << component;
  }
}

// Opening a wheel closes the other; the open row's value is drawn in the tint colour. An end
// moved before the start pulls the start down with it; Done reports both, remove −1 and −1.
TEST_F(EDDateTimePickerTest, StartAndEndWheels) {
  present(EDDateTimePickerViewController::ModeStartEnd, true, [&](auto &p) {
    p.setStartTime(600);
    p.setEndTime(900);
    p.setMaxEndTime(3600);
  });
  EXPECT_EQ(controller->visibleElements(), 1);
  EXPECT_EQ(std::make_tuple(rowHeight(0), rowHeight(1), rowHeight(2), rowHeight(3)),
            std::make_tuple(CGFloat(44), CGFloat(180), CGFloat(44), CGFloat(0)));
  EXPECT_TRUE(drawnInTint(0));
  EXPECT_FALSE(drawnInTint(2));
  EXPECT_EQ(cell(1)->timePicker()->numberOfRowsInComponent(0), 1) << "the start wheel's maximum is the end";
  EXPECT_EQ(value(0), QStringLiteral("00:10:00"));
  EXPECT_EQ(cell(0, 1)->button()->titleForState(UIControlStateNormal), QStringLiteral("Remove Start/End Times"));

  tapRow(2);
  EXPECT_EQ(controller->visibleElements(), 2);
  EXPECT_EQ(std::make_tuple(rowHeight(1), rowHeight(3)), std::make_tuple(CGFloat(0), CGFloat(180)));
  EXPECT_FALSE(drawnInTint(0));
  EXPECT_TRUE(drawnInTint(2));
  EXPECT_FALSE(controller->tableView()->indexPathForSelectedRow()) << "deselected";

  // Eight minutes back to 0:07:00, before the start.
  turnTimeWheel(3, 1, -8);
  EXPECT_EQ(controller->endTime(), 420);
  EXPECT_EQ(controller->startTime(), 420);
  EXPECT_EQ(value(0), QStringLiteral("00:07:00"));
  EXPECT_EQ(value(2), QStringLiteral("00:07:00"));
  EXPECT_TRUE(reports->times.empty());

  tapBarItem(controller->navigationItem()->rightBarButtonItem());
  ASSERT_EQ(reports->times.size(), 1u);
  EXPECT_EQ(reports->times[0], std::make_pair(420.0, 420.0));

  present(EDDateTimePickerViewController::ModeStartEnd, true, [&](auto &p) { p.setMaxEndTime(60); });
  tapRow(0, 1);
  ASSERT_EQ(reports->times.size(), 2u);
  EXPECT_EQ(reports->times[1], std::make_pair(-1.0, -1.0));
  EXPECT_FALSE(controller->popover()->isPopoverVisible());
}

// The wheels and the value rows write numbers in the user's locale.
TEST_F(EDDateTimePickerTest, WheelTitlesInTheUsersLocale) {
  struct Case {
    const char *locale;
    const char16_t *hour, *minute, *value;
  } cases[] = {{"ar_EG", u"٠١", u"٠٢", u"٠١:٠٢:٠٥"}, {"de_DE", u"01", u"02", u"01:02:05"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.locale);
    NSLocale::setCurrentLocale(NSLocale::localeWithLocaleIdentifier(QString::fromLatin1(c.locale)));
    present(EDDateTimePickerViewController::ModeStartEnd, false, [&](auto &p) {
      p.setStartTime(3725);
      p.setEndTime(7200);
      p.setMaxEndTime(7200);
    });
    picker = cell(1)->timePicker();
    EXPECT_TRUE(shownTitles(0).contains(QString::fromUtf16(c.hour))) << shownTitles(0).join(' ').toStdString();
    EXPECT_TRUE(shownTitles(1).contains(QString::fromUtf16(c.minute))) << shownTitles(1).join(' ').toStdString();
    EXPECT_EQ(value(0), QString::fromUtf16(c.value));
    controller->popover()->dismissPopoverAnimated(false);
    advance(1);
  }
}

TEST_F(EDDateTimePickerTest, Goldens) {
  NSLocale::setCurrentLocale(NSLocale::localeWithLocaleIdentifier(QStringLiteral("en_US")));
  present(EDDateTimePickerViewController::ModeDate, true,
          [&](auto &p) { p.setDate(NSDate::dateWithTimeIntervalSinceNow(3 * 86400)); });
  EXPECT_TRUE(matchesGolden(popoverPicture(), QStringLiteral("date-picker-due-date"), QStringLiteral("teacher")));
  controller->popover()->dismissPopoverAnimated(false);
  advance(1);
  present(EDDateTimePickerViewController::ModeStartEnd, true, [&](auto &p) {
    p.setStartTime(75);
    p.setEndTime(3725);
    p.setMaxEndTime(7200);
  });
  tapRow(2);
  EXPECT_TRUE(matchesGolden(popoverPicture(), QStringLiteral("date-picker-start-end"), QStringLiteral("teacher")));
}
