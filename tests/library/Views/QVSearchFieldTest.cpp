#include "TouchWindowTest.h"

#include "UIKit/NSStringDrawing.h"
#include "UIKit/UIEventGenerator.h"
#include "UIKit/UIGraphics.h"
#include "Views/QVSearchField.h"
#include "Views/QVSearchTableHeader.h"
#include "Views/QVToolbar.h"

using namespace lumora::test;

namespace {

int redPixels(const UITextFieldPtr &field) {
  UIGraphicsBeginImageContextWithOptions(field->bounds().size, false, 1);
  field->drawRect(field->bounds());
  const QImage drawn = UIGraphicsGetImageFromCurrentImageContext()->uprightImage();
  UIGraphicsEndImageContext();
  int count = 0;
  for (int y = 0; y < drawn.height(); ++y)
    for (int x = 0; x < drawn.width(); ++x) {
      const QColor c = drawn.pixelColor(x, y);
      count += c.alpha() > 100 && c.red() > 150 && c.green() < 80 && c.blue() < 80;
    }
  return count;
}

} // namespace

using QVSearchFieldTest = TouchWindowTest;

TEST_F(QVSearchFieldTest, AClearButtonTapRefusesExactlyOneBecomingFirstResponder) {
  auto field = std::make_shared<QVSearchField>(CGRectMake(10, 10, 200, 31));
  window->addSubview(field);
  UIEventGenerator input(window);

  field->setXTapped(true);
  input.tapView(field);
  EXPECT_FALSE(field->isFirstResponder());
  EXPECT_FALSE(field->xTapped());
  input.tapView(field);
  EXPECT_TRUE(field->isFirstResponder());

  field->resignFirstResponder();
  field->setXTapped(true);
  EXPECT_FALSE(field->becomeFirstResponder());
  EXPECT_TRUE(field->becomeFirstResponder());
}

TEST_F(QVSearchFieldTest, RectanglesAreMovedFromThePlatformOnes) {
  auto field = std::make_shared<QVSearchField>(CGRectMake(0, 0, 200, 31));
  field->setLeftView(std::make_shared<UIView>(CGRectMake(0, 0, 20, 20)));
  field->setLeftViewMode(UITextFieldViewModeAlways);
  field->setFont(UIFont::systemFontOfSize(14));
  const UITextField &platform = *field;
  for (const CGRect &bounds : {CGRectMake(0, 0, 200, 31), CGRectMake(3, 4, 150, 44)}) {
    EXPECT_EQ(field->leftViewRectForBounds(bounds),
              CGRectOffset(platform.UITextField::leftViewRectForBounds(bounds), 10, 0));
    const CGFloat space = sizeWithFont(" ", field->font()).height;
    for (const bool editing : {false, true}) {
      // The platform's rectangle, beside the moved left view.
      const CGRect base = editing ? platform.UITextField::editingRectForBounds(bounds)
                                  : platform.UITextField::textRectForBounds(bounds);
      const CGRect moved = editing ? field->editingRectForBounds(bounds) : field->textRectForBounds(bounds);
      EXPECT_EQ(moved, CGRectMake(base.origin.x + 5, std::round(CGRectGetMidY(bounds) - space / 2), base.size.width - 8,
                                  base.size.height));
    }
    EXPECT_EQ(field->borderRectForBounds(bounds),
              CGRectMake(bounds.origin.x, bounds.origin.y + 1, bounds.size.width, 30));
  }
}

TEST_F(QVSearchFieldTest, ThePlaceholderTakesItsColourWhenOneIsSet) {
  auto field = std::make_shared<QVSearchField>(CGRectMake(0, 0, 200, 31));
  field->setPlaceholder("Search");
  EXPECT_EQ(redPixels(field), 0); // the platform's grey
  field->setPlaceholderTextColor(UIColor::redColor());
  EXPECT_GT(redPixels(field), 20);
  field->setPlaceholder({});
  EXPECT_EQ(redPixels(field), 0);
}

TEST_F(QVSearchFieldTest, InABarTheFieldSitsOnePointHigher) {
  auto toolbar = std::make_shared<QVToolbar>(CGRectMake(0, 0, 320, 44));
  window->addSubview(toolbar);
  auto field = std::make_shared<QVSearchField>(CGRectMake(0, 0, 150, 30));
  EXPECT_EQ(field->offsetForMiniBarState(false), CGPointMake(0, -1));
  EXPECT_EQ(field->offsetForMiniBarState(true), CGPointMake(0, -1));
  toolbar->setItems({UIBarButtonItem::flexibleSpaceItem(), std::make_shared<UIBarButtonItem>(field)});
  toolbar->layoutIfNeeded();
  ASSERT_EQ(field->superview(), toolbar);
  EXPECT_EQ(field->frame().origin.y, 7 - 1);
  toolbar->setNeedsLayout();
  toolbar->layoutIfNeeded();
  EXPECT_EQ(field->frame().origin.y, 7 - 1); // laid out again: still one point, not two

  window->addSubview(field);
  EXPECT_EQ(field->frame().origin.y, 7);
  field->setFrame(CGRectMake(0, 100, 150, 30));
  EXPECT_EQ(field->frame().origin.y, 100);
}

TEST_F(QVSearchFieldTest, TheTableHeaderCentresItsFieldBetweenHairlines) {
  auto header = std::make_shared<QVSearchTableHeader>(CGRectMake(0, 0, 320, 44));
  window->addSubview(header);
  header->searchField()->setFrame(CGRectMake(0, 0, 201, 30));
  header->setFrame(CGRectMake(0, 0, 375, 45));
  header->layoutIfNeeded();
  EXPECT_EQ(header->searchField()->superview(), header);
  EXPECT_EQ(header->searchField()->frame(), CGRectMake(std::round(187.5 - 100.5), std::round(22.5 - 15), 201, 30));
  EXPECT_EQ(header->topLineView()->frame(), CGRectMake(0, 0, 375, 1));
  EXPECT_EQ(header->bottomLineView()->frame(), CGRectMake(0, 44, 375, 1));
  CGFloat white = 0, alpha = 0;
  ASSERT_TRUE(header->bottomLineView()->backgroundColor()->getWhite(&white, &alpha));
  EXPECT_NEAR(white, 183.0 / 255, 1e-6);
  EXPECT_EQ(alpha, 1);
}
