/*
 * Checks what accessibility helpers return for speech: texts, numbers, and the elements that stand
 * for a calendar day or a widget's text. Elements are built on views placed in a window, because
 * the frames and points they report are compared in that window's coordinates. Two small view
 * doubles answer by key, so the code under test can read them as it reads its own widgets. The
 * string lookup outlives a test, so the fixture drops it after each one.
 */
#include "LumoraTest.h"

#include "Accessibility/EDAccessibilityLocalizedString.h"
#include "Accessibility/EDAccessibilityUtilities.h"
#include "Accessibility/EDCalendarMiniDateElement.h"
#include "Accessibility/QVAccessibilityUtilities.h"
#include "Accessibility/UITextDelegateAccessibilityElement.h"
#include "Dates/QVCalendarDates.h"
#include "UIKit/UIAccessibilityElement.h"
#include "UIKit/UITableViewCell.h"
#include "UIKit/UITableViewCellAccessibilityElement.h"
#include "UIKit/UIView.h"
#include "UIKit/UIWindow.h"

using namespace lumora::test;

namespace {

// Stands for an assignment widget: the members its text element reads by key.
class AxWidgetDouble : public UIView {
public:
  using UIView::UIView;
  // Flipped after the text element is built; the element has to see the change at its next frame
  // request.
  bool accessory = false;
  std::shared_ptr<UIView> title;
};
NS_READABLE_KEYS(AxWidgetDouble, {"_hasAccessoryView", [](const AxWidgetDouble &w) { return w.accessory; }},
                 {"_titleLabel", [](const AxWidgetDouble &w) { return w.title; }});

// Stands for an outline row: its number label and name by key.
class AxOutlineRowDouble : public UIView {
public:
  std::shared_ptr<UIView> number = std::make_shared<UIView>();
};
NS_READABLE_KEYS(AxOutlineRowDouble, {"outlineNumberLabel", [](const AxOutlineRowDouble &r) { return r.number; }},
                 {"name", [](const AxOutlineRowDouble &) { return QStringLiteral("Week one"); }});

} // namespace

class EDAccessibilityUtilitiesTest : public LumoraTest {
protected:
  // Without this, a lookup installed by one test would go on answering in the next, and
  // "next.item" would no longer give "Next".
  void TearDown() override {
    ED::setAccessibilityStringLookup(nullptr);
    LumoraTest::TearDown();
  }
};

TEST_F(EDAccessibilityUtilitiesTest, TableTextsAndNumbersForSpeech) {
  EXPECT_EQ(EDAccessibilityLocalizedString(QStringLiteral("next.item")), QStringLiteral("Next"));
  // isNull is stricter than isEmpty: an unknown key gives a null string, which callers can tell
  // from a text that is present but empty.
  EXPECT_TRUE(EDAccessibilityLocalizedString(QStringLiteral("no.such.key")).isNull());
  EXPECT_TRUE(EDAccessibilityLocalizedFormat(QStringLiteral("no.such.key"), {QStringLiteral("1")}).isNull());

  // For -0.25 with one digit, -0.2 and -0.3 are equally near and the even digit 2 wins. With
  // percent the value is multiplied by 100 before the digits apply: 0.125 becomes 12.5 and keeps
  // its one decimal.
  const struct {
    double value;
    unsigned digits;
    bool percent;
    const char *spoken;
  } numbers[] = {
      {0.5, 2, false, "0.5"},      // decimal style below 1
      {-0.25, 1, false, "-0.2"},   // rounded half to even
      {5, 0, false, "5"},          // no style
      {1234, 0, false, "1234"},    // no grouping without a style
      {0.5, 0, true, "50%"},       // percent
      {0.125, 1, true, "12.5%"},
  };
  for (const auto &n : numbers)
    EXPECT_EQ(EDAccessibilityStringFromNumber(n.value, n.digits, n.percent), QString::fromUtf8(n.spoken))
        << n.value << " " << n.digits << " " << n.percent;
}

TEST_F(EDAccessibilityUtilitiesTest, CalendarDayElementSpeaksItsDateAndMarks) {
  const auto window = std::make_shared<UIWindow>(CGRectMake(0, 0, 768, 1024));
  const auto month = std::make_shared<UIView>(CGRectMake(100, 200, 266, 200));
  window->addSubview(month);
  const auto day = std::make_shared<EDCalendarMiniDateElement>(month);
  QVGregorianDate date;
  date.year = 2014;
  date.month = 3;
  date.day = 4;
  day->setDate(date);
  // The rect is in the month view's coordinates. The frame checked below adds the month's origin:
  // 100 + 38 = 138 and 200 + 20 = 220, with the size unchanged.
  day->setRect(CGRectMake(38, 20, 38, 30));
  const QString spokenDate = QVAbbreviatedDateStringForGregorianDate(date, false);
  // Two empty strings would compare equal, so the date must have a text before the label is
  // compared with it.
  ASSERT_FALSE(spokenDate.isEmpty());
  EXPECT_EQ(day->accessibilityLabel(), spokenDate);
  day->setIsToday(true);
  day->setHasAssignment(true);
  day->setHasPost(true);
  EXPECT_EQ(day->accessibilityLabel(), spokenDate + QStringLiteral(", Today, assignment due, has post"));
  // A text the table lacks is left out with its separator.
  ED::setAccessibilityStringLookup([](const QString &key) {
    return key == QLatin1String("today") ? QString() : QStringLiteral("<%1>").arg(key);
  });
  // No setter ran since the lookup changed, so the label is put together anew at each reading.
  EXPECT_EQ(day->accessibilityLabel(), spokenDate + QStringLiteral(", <has.assignment>, <has.post>"));
  EXPECT_EQ(day->accessibilityFrame(), CGRectMake(138, 220, 38, 30));

  // A table cell's wrapper is not taken as container.
  const auto cell = std::make_shared<UITableViewCell>(UITableViewCellStyleDefault, QStringLiteral("day"));
  const auto wrapper = std::make_shared<UITableViewCellAccessibilityElement>(cell);
  day->setAccessibilityContainer(wrapper);
  // The refused wrapper leaves the earlier container in place instead of clearing it.
  EXPECT_EQ(day->accessibilityContainer(), month);
  day->setAccessibilityContainer(window);
  EXPECT_EQ(day->accessibilityContainer(), window);
}

TEST_F(EDAccessibilityUtilitiesTest, AssignmentTextElementCoversTheWidgetsText) {
  useDevice(QStringLiteral("tablet"));
  const auto window = std::make_shared<UIWindow>(CGRectMake(0, 0, 768, 1024));
  const auto widget = std::make_shared<AxWidgetDouble>(CGRectMake(10, 100, 400, 120));
  widget->setAccessibilityLabel(QStringLiteral("Read chapter 2"));
  widget->setAccessibilityHint(QStringLiteral("Opens the assignment"));
  window->addSubview(widget);
  const auto text = std::make_shared<UITextDelegateAccessibilityElement>(widget);
  EXPECT_EQ(text->accessibilityLabel(), QStringLiteral("Read chapter 2"));
  EXPECT_EQ(text->accessibilityHint(), QStringLiteral("Opens the assignment"));
  // The collapsed widget's height replaces the bounds' height; an accessory takes 53 points.
  EXPECT_EQ(text->accessibilityFrame(), CGRectMake(10, 100, 400, 44));
  widget->accessory = true;
  // 400 - 53 = 347; origin and height stay as they were.
  EXPECT_EQ(text->accessibilityFrame(), CGRectMake(10, 100, 347, 44));

  // With no title to aim at, the point is zero. Once there is one, it is the title's centre in the
  // window: 10 + 50 + 100 / 2 = 110 across and 100 + 10 + 20 / 2 = 120 down.
  EXPECT_EQ(text->accessibilityActivationPoint(), CGPointZero);
  widget->title = std::make_shared<UIView>(CGRectMake(50, 10, 100, 20));
  widget->addSubview(widget->title);
  EXPECT_EQ(text->accessibilityActivationPoint(), CGPointMake(110, 120));
}

TEST_F(EDAccessibilityUtilitiesTest, SuperviewSearchAndOutlineRowDescription) {
  const auto row = std::make_shared<AxOutlineRowDouble>();
  const auto middle = std::make_shared<UIView>();
  const auto grabber = std::make_shared<UIView>();
  row->addSubview(middle);
  middle->addSubview(grabber);
  EXPECT_EQ(ED::_axFindSuperviewOfClass(*grabber, QStringLiteral("AxOutlineRowDouble")), row);
  // The search begins at the superview, so the grabber is not its own answer although it is a
  // UIView, and the nearest match wins over the row further up. The row has no superview and finds
  // nothing.
  EXPECT_EQ(ED::_axFindSuperviewOfClass(*grabber, QStringLiteral("UIView")), middle);
  EXPECT_EQ(ED::_axFindSuperviewOfClass(*row, QStringLiteral("UIView")), nullptr);
  EXPECT_EQ(ED::_accessibilityAncestorIsKindOf(*grabber, QStringLiteral("AxOutlineRowDouble")), row);

  row->number->setAccessibilityLabel(QStringLiteral("1.2"));
  // The number's spoken label comes first, then the name, with one space between.
  EXPECT_EQ(ED::_axOutlineEditorCellDescription(*row), QStringLiteral("1.2 Week one"));
}
