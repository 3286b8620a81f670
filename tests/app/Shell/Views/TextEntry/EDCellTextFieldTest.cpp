#include "../../../../platform/QuartzCore/GoldenImage.h"
#include "TouchWindowTest.h"

#include "QuartzCore/CACompositor.h"

#include "Shell/Views/TextEntry/EDCellTextField.h"
#include "UIKit/UIEventGenerator.h"
#include "UIKit/UIKeyboard.h"
#include "UIKit/UIScreen.h"

#include <cmath>

using namespace lumora::test;

namespace {

class EDCellTextFieldTest : public TouchWindowTest {
protected:
  void TearDown() override {
    (void)window->endEditing(true);
    advance(1);
    UIKeyboard::reset();
    TouchWindowTest::TearDown();
  }
  EDCellTextFieldPtr row(const QString &title = QStringLiteral("Course Name")) {
    auto r = EDCellTextField::make(CGRectMake(0, 0, 320, 44), title, QStringLiteral("Required"));
    window->addSubview(r);
    return r;
  }
};

struct LayoutCase {
  const char *what;
  bool hideLeftLabel;
  CGFloat leftMargin, rightMargin, labelWidth;
  CGFloat labelX, labelWidthAfter, fieldX;
};

} // namespace

TEST_F(EDCellTextFieldTest, StartsWithTheRowDefaults) {
  const auto r = row();
  EXPECT_EQ(r->leftMarginLabel(), 12);
  EXPECT_EQ(r->rightMarginLabel(), 2);
  EXPECT_EQ(r->labelWidth(), 141);
  EXPECT_EQ(r->leftLabel()->text(), QStringLiteral("Course Name"));
  EXPECT_EQ(r->rightTextField()->placeholder(), QStringLiteral("Required"));
  EXPECT_TRUE(r->leftLabel()->adjustsFontSizeToFitWidth());
  EXPECT_TRUE(r->leftLabel()->clipsToBounds());
  const std::vector<UIViewPtr> order{r->leftLabel(), r->rightTextField(), r->topBorder(), r->bottomBorder()};
  EXPECT_EQ(r->subviews(), order);
  const auto plain = EDCellTextField::make(CGRectMake(0, 0, 200, 44));
  EXPECT_TRUE(plain->leftLabel()->text().isEmpty());
  EXPECT_TRUE(plain->rightTextField()->placeholder().isEmpty());
}

// The label sits at its left margin, as wide as the label width less both margins (none when
// hidden); the field follows after the right margin and runs to the row's right edge.
TEST_F(EDCellTextFieldTest, LaysOutTitleAndFieldAcrossTheRow) {
  const LayoutCase cases[] = {
      {"defaults", false, 12, 2, 141, 12, 127, 141},
      {"hidden label", true, 12, 2, 141, 12, 0, 14},
      {"wider margins", false, 20, 8, 160, 20, 132, 160},
  };
  for (const LayoutCase &c : cases) {
    const auto r = row();
    r->setHideLeftLabel(c.hideLeftLabel);
    r->setLeftMarginLabel(c.leftMargin);
    r->setRightMarginLabel(c.rightMargin);
    r->setLabelWidth(c.labelWidth);
    r->layoutIfNeeded();
    const CGRect label = r->leftLabel()->frame(), field = r->rightTextField()->frame();
    EXPECT_EQ(label.origin.x, c.labelX) << c.what;
    EXPECT_EQ(label.size.width, c.labelWidthAfter) << c.what;
    EXPECT_EQ(field.origin.x, c.fieldX) << c.what;
    EXPECT_EQ(CGRectGetMaxX(field), 320) << c.what;
    EXPECT_NEAR(CGRectGetMidY(field), 22, 1) << c.what << ": centred";
    EXPECT_NEAR(CGRectGetMidY(label), 22, 1) << c.what << ": centred";
    r->removeFromSuperview();
  }
}

// The lines are one pixel, inside the border insets; a line hidden right after creation keeps its
// zero frame, and its view is not hidden.
TEST_F(EDCellTextFieldTest, LinesFollowTheInsetsUnlessHidden) {
  const auto r = row();
  r->setTopBorderHidden(true);
  r->setBorderInsets(UIEdgeInsetsMake(0, 15, 1, 0));
  r->layoutIfNeeded();
  const CGFloat px = 1 / UIScreen::mainScreen()->scale();
  EXPECT_EQ(r->topBorder()->frame(), CGRectZero);
  EXPECT_FALSE(r->topBorder()->isHidden());
  EXPECT_EQ(r->bottomBorder()->frame(), CGRectMake(15, 44 - px - 1, 305, px));

  const auto red = UIColor::redColor();
  r->setBorderColor(red);
  EXPECT_EQ(r->topBorder()->backgroundColor(), red);
  EXPECT_EQ(r->bottomBorder()->backgroundColor(), red);
  r->setLabelColor(red);
  EXPECT_EQ(r->leftLabel()->textColor(), red) << "at once";
}

// The row answers the responder calls for its field: typing goes into the field.
TEST_F(EDCellTextFieldTest, FocusesItsTextField) {
  window->makeKeyAndVisible();
  const auto r = row();
  EXPECT_TRUE(r->canBecomeFirstResponder());
  EXPECT_FALSE(r->isFirstResponder());
  EXPECT_TRUE(r->becomeFirstResponder());
  EXPECT_TRUE(r->rightTextField()->isFirstResponder());
  EXPECT_TRUE(r->isFirstResponder());
  UIEventGenerator(window).typeText(QStringLiteral("Algebra"));
  EXPECT_EQ(r->rightTextField()->text(), QStringLiteral("Algebra"));
  EXPECT_TRUE(r->canResignFirstResponder());
  EXPECT_TRUE(r->resignFirstResponder());
  EXPECT_FALSE(r->rightTextField()->isFirstResponder());
}

class LabelledFieldGolden : public EDCellTextFieldTest, public ::testing::WithParamInterface<const char *> {};

// A titled row with text over one with a hidden title showing its placeholder, on a grey form.
TEST_P(LabelledFieldGolden, TwoRowsOfAForm) {
  useDevice(QString::fromLatin1(GetParam()));
  window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 120));
  window->setBackgroundColor(UIColor::colorWithWhite(0.93, 1));
  const auto titled =
      EDCellTextField::make(CGRectMake(0, 10, 320, 44), QStringLiteral("Course Name"), QStringLiteral("Required"));
  titled->rightTextField()->setText(QStringLiteral("Algebra I"));
  const auto bare =
      EDCellTextField::make(CGRectMake(0, 54, 320, 44), QStringLiteral("Hidden"), QStringLiteral("Author"));
  bare->setHideLeftLabel(true);
  bare->setTopBorderHidden(true);
  bare->setBorderInsets(UIEdgeInsetsMake(0, 12, 0, 0));
  window->addSubview(titled);
  window->addSubview(bare);
  window->layoutIfNeeded();
  const QImage image =
      CACompositor::renderImage(*window->layer(), window->bounds().size, UIDeviceProfile::current().scale);
  EXPECT_TRUE(matchesGolden(image, QStringLiteral("labelled-field-") + GetParam(), QStringLiteral("shell/text-entry")));
}

INSTANTIATE_TEST_SUITE_P(Devices, LabelledFieldGolden, ::testing::Values("phone", "tablet"),
                         [](const auto &info) { return std::string(info.param); });
