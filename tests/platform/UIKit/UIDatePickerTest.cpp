#include "UIPickerViewTest.h"

#include "Foundation/NSCalendar.h"
#include "Foundation/NSDateComponents.h"
#include "Foundation/NSLocale.h"
#include "Foundation/NSTimeZone.h"
#include "UIKit/UIDatePicker.h"

#include <QStringList>

using namespace lumora::test;

namespace {

using Field = UIDatePicker::Field;

class UIDatePickerTest : public PickerTouchTest {
protected:
  void SetUp() override {
    PickerTouchTest::SetUp();
    NSLocale::setCurrentLocale(NSLocale::localeWithLocaleIdentifier(QStringLiteral("en_US")));
    calendar->setTimeZone(NSTimeZone::timeZoneWithName(QStringLiteral("UTC")));
  }
  void TearDown() override {
    NSLocale::setCurrentLocale(nullptr);
    PickerTouchTest::TearDown();
  }

  void makeDatePicker() {
    datePicker = std::make_shared<UIDatePicker>(CGRectMake(0, 100, 320, 216));
    datePicker->setDatePickerMode(UIDatePickerModeDate);
    datePicker->setCalendar(calendar);
    auto counter = std::make_shared<int>(0);
    changes = counter;
    datePicker->addTargetActionForControlEvents(
        std::shared_ptr<void>(counter), QStringLiteral("count:"),
        [](const std::shared_ptr<void> &target, const UIControlPtr &, const std::shared_ptr<UIEvent> &) {
          ++*static_cast<int *>(target.get());
        },
        UIControlEventValueChanged);
    window->addSubview(datePicker);
    window->layoutIfNeeded();
    picker = std::dynamic_pointer_cast<UIPickerView>(datePicker->subviews().at(0));
  }

  NSDate day(NSInteger year, NSInteger month, NSInteger d, NSInteger hour = 12) const {
    NSDateComponents parts;
    parts.setYear(year);
    parts.setMonth(month);
    parts.setDay(d);
    parts.setHour(hour);
    return *calendar->dateFromComponents(parts);
  }

  NSInteger component(Field field) const {
    const auto order = datePicker->fieldOrder();
    return NSInteger(std::find(order.begin(), order.end(), field) - order.begin());
  }
  // The titles of the rows each wheel stands on, left to right.
  QStringList shownDate() const {
    QStringList titles;
    for (NSInteger c = 0; c < picker->numberOfComponents(); ++c)
      titles << picker->delegate()->titleForRowForComponent(picker, picker->selectedRowInComponent(c), c);
    return titles;
  }

  NSCalendarPtr calendar = std::make_shared<NSCalendar>(NSCalendarIdentifierGregorian);
  UIDatePickerPtr datePicker;
  std::shared_ptr<int> changes;
};

} // namespace

TEST_F(UIDatePickerTest, TheWheelsFollowTheLocalesOrderOfADate) {
  struct Case {
    const char *locale;
    std::vector<Field> order;
    QStringList shown;
  } cases[] = {
      {"en_US", {Field::Month, Field::Day, Field::Year}, {"March", "2", "2014"}},
      {"de_DE", {Field::Day, Field::Month, Field::Year}, {"2.", "März", "2014"}},
      {"ja_JP", {Field::Year, Field::Month, Field::Day}, {"2014年", "3月", "2日"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.locale);
    NSLocale::setCurrentLocale(NSLocale::localeWithLocaleIdentifier(QString::fromLatin1(c.locale)));
    makeDatePicker();
    datePicker->setDate(day(2014, 3, 2));
    EXPECT_EQ(datePicker->fieldOrder(), c.order);
    EXPECT_EQ(shownDate(), c.shown);
    EXPECT_EQ(picker->numberOfRowsInComponent(component(Field::Month)), 12);
    EXPECT_EQ(picker->numberOfRowsInComponent(component(Field::Day)), 31);
    // The wheels stand side by side in that order.
    EXPECT_LT(wheelFrame(0).origin.x, wheelFrame(1).origin.x);
    EXPECT_LT(wheelFrame(1).origin.x, wheelFrame(2).origin.x);
    datePicker->removeFromSuperview();
  }
  // A locale set on the picker wins over the user's.
  NSLocale::setCurrentLocale(NSLocale::localeWithLocaleIdentifier(QStringLiteral("en_US")));
  makeDatePicker();
  datePicker->setLocale(NSLocale::localeWithLocaleIdentifier(QStringLiteral("de_DE")));
  window->layoutIfNeeded();
  EXPECT_EQ(datePicker->fieldOrder().front(), Field::Day);
}

TEST_F(UIDatePickerTest, SettingTheDateTurnsTheWheelsAndSendsNothing) {
  makeDatePicker();
  datePicker->setDate(day(2014, 3, 2, 9));
  EXPECT_EQ(shownDate(), QStringList({"March", "2", "2014"}));
  datePicker->setDateAnimated(day(2015, 12, 31, 9), true);
  EXPECT_EQ(datePicker->date(), day(2015, 12, 31, 9)) << "the time of day is kept as given";
  gen.wait(1);
  EXPECT_EQ(shownDate(), QStringList({"December", "31", "2015"}));
  EXPECT_EQ(position(component(Field::Day)), 30);
  EXPECT_EQ(*changes, 0);
}

// A turn that comes to rest sends value-changed once when it changed the date; the time of day
// stays; a day the month lacks turns back to its last day; a date before the minimum turns back
// to the minimum.
TEST_F(UIDatePickerTest, TheUsersTurnChangesTheDateWithinTheMonthAndAfterTheMinimum) {
  struct Case {
    const char *name;
    NSDate start;
    std::optional<NSDate> minimum;
    Field field;
    double rows;
    NSDate expected;
    int changes;
  } cases[] = {
      {"day on by three", day(2014, 3, 2, 9), std::nullopt, Field::Day, 3, day(2014, 3, 5, 9), 1},
      {"month back by one", day(2014, 3, 2, 9), std::nullopt, Field::Month, -1, day(2014, 2, 2, 9), 1},
      {"year on by two", day(2014, 3, 2, 9), std::nullopt, Field::Year, 2, day(2016, 3, 2, 9), 1},
      {"31 February", day(2014, 2, 27, 9), std::nullopt, Field::Day, 4, day(2014, 2, 28, 9), 1},
      {"31 April from March", day(2014, 3, 31, 9), std::nullopt, Field::Month, 1, day(2014, 4, 30, 9), 1},
      {"before the minimum day", day(2014, 3, 2), day(2014, 3, 2), Field::Day, -1, day(2014, 3, 2), 0},
      {"before the minimum year", day(2014, 3, 9), day(2014, 3, 2), Field::Year, -2, day(2014, 3, 2), 1},
      {"after the minimum", day(2014, 3, 2), day(2014, 3, 2), Field::Day, 2, day(2014, 3, 4), 1},
  };
  makeDatePicker();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    datePicker->setMinimumDate(std::nullopt);
    datePicker->setDate(c.start);
    datePicker->setMinimumDate(c.minimum);
    window->layoutIfNeeded();
    *changes = 0;
    turn(component(c.field), c.rows);
    gen.wait(3);
    EXPECT_EQ(datePicker->date(), c.expected);
    EXPECT_EQ(*changes, c.changes);
    // The wheels stand on the date the picker answers.
    const auto parts = calendar->components(NSCalendarUnitYear | NSCalendarUnitMonth | NSCalendarUnitDay, c.expected);
    EXPECT_EQ(position(component(Field::Day)), double(parts->day() - 1));
    EXPECT_EQ(position(component(Field::Month)), double(parts->month() - 1));
    EXPECT_EQ(position(component(Field::Year)), double(parts->year() - UIDatePicker::kFirstYear));
  }
}

TEST_F(UIDatePickerTest, TheMinimumHoldsForDatesSetByCodeToo) {
  makeDatePicker();
  datePicker->setDate(day(2014, 3, 1));
  datePicker->setMinimumDate(day(2014, 3, 2));
  EXPECT_EQ(datePicker->date(), day(2014, 3, 2)) << "a later minimum moves the date up";
  datePicker->setDate(day(2013, 1, 1));
  EXPECT_EQ(datePicker->date(), day(2014, 3, 2));
  window->layoutIfNeeded();
  EXPECT_EQ(shownDate(), QStringList({"March", "2", "2014"}));
  datePicker->setMinimumDate(std::nullopt);
  datePicker->setDate(day(2013, 1, 1));
  EXPECT_EQ(datePicker->date(), day(2013, 1, 1));
  EXPECT_EQ(*changes, 0);
}

TEST_F(UIDatePickerTest, ANewPickerShowsNowAndSizesToAWheelsHeight) {
  auto fresh = std::make_shared<UIDatePicker>();
  EXPECT_EQ(fresh->date(), NSDate::date()) << "on the one clock";
  EXPECT_EQ(fresh->datePickerMode(), UIDatePickerModeDateAndTime);
  EXPECT_EQ(fresh->sizeThatFits({0, 0}), CGSizeMake(320, UIPickerView::kDefaultHeight));
}
