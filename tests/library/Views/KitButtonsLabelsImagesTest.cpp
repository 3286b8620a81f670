#include "LumoraTest.h"
#include "TestImages.h"

#include "QuartzCore/CACompositor.h"
#include "QuartzCore/CAGradientLayer.h"
#include "UIKit/UIScreen.h"
#include "Views/QVCroppedBackgroundButton.h"
#include "Views/QVForegroundTouchHighlightedButton.h"
#include "Views/QVGradientView.h"
#include "Views/QVImage.h"
#include "Views/QVImageView.h"
#include "Views/QVLabel.h"
#include "Views/QVTouchInsetsButton.h"

#include <QImage>

using namespace lumora::test;

namespace {

QImage render(const UIViewPtr &view) {
  view->layoutIfNeeded();
  return CACompositor::renderImage(*view->layer(), view->bounds().size, 1).convertToFormat(QImage::Format_ARGB32);
}

// The first row, from the top, with a dark pixel.
int firstDarkRow(const QImage &image) {
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qAlpha(image.pixel(x, y)) > 128 && qRed(image.pixel(x, y)) < 100) return y;
  return -1;
}

} // namespace

class KitButtonsLabelsImagesTest : public LumoraTest {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    useDevice("phone");
  }
};

TEST_F(KitButtonsLabelsImagesTest, CroppedBackgroundKeepsTheCapsAndTilesTheMiddle) {
  const UIImagePtr image = columnsImage(60, 4);
  auto button = std::make_shared<QVCroppedBackgroundButton>(CGRectMake(0, 0, 100, 4));
  button->setCapInsets(UIEdgeInsetsMake(0, 10, 0, 10));
  button->setBackgroundImageForState(image, UIControlStateNormal);
  button->setBackgroundImageForState(image, UIControlStateSelected);
  EXPECT_EQ(button->normalImage(), image);
  EXPECT_TRUE(columnsCameFrom(button->backgroundImageForState(UIControlStateNormal), 100, widenedTo100FromColumn));
  EXPECT_TRUE(columnsCameFrom(button->backgroundImageForState(UIControlStateSelected), 100, widenedTo100FromColumn));
  button->setFrame(CGRectMake(0, 0, 50, 4)); // a new width cuts the images again
  EXPECT_TRUE(columnsCameFrom(button->backgroundImageForState(UIControlStateNormal), 50, narrowedTo50FromColumn));
  EXPECT_TRUE(columnsCameFrom(button->backgroundImageForState(UIControlStateSelected), 50, narrowedTo50FromColumn));
  // So does a new width of the bounds, at the next layout.
  button->setBounds(CGRectMake(0, 0, 100, 4));
  button->layoutIfNeeded();
  EXPECT_TRUE(columnsCameFrom(button->backgroundImageForState(UIControlStateNormal), 100, widenedTo100FromColumn));

  // A change of the top or bottom alone is ignored; both side caps 0 leave the images unchanged.
  button->setCapInsets(UIEdgeInsetsMake(3, 10, 3, 10));
  EXPECT_EQ(button->capInsets().top, 0);
  auto plain = std::make_shared<QVCroppedBackgroundButton>(CGRectMake(0, 0, 100, 4));
  plain->setBackgroundImageForState(image, UIControlStateNormal);
  EXPECT_EQ(plain->backgroundImageForState(UIControlStateNormal), image);
}

TEST_F(KitButtonsLabelsImagesTest, TouchInsetsMoveTheTouchArea) {
  auto button = QVTouchInsetsButton::buttonWithType(UIButtonTypeCustom);
  button->setFrame(CGRectMake(0, 0, 44, 44));
  EXPECT_EQ(button->touchInsets(), UIEdgeInsetsMake(0, 0, 0, 0));
  EXPECT_FALSE(button->pointInsideWithEvent(CGPointMake(-1, 10), nullptr));
  button->setTouchInsets(UIEdgeInsetsMake(-16, -16, -16, -16));
  struct Case {
    CGPoint point;
    bool inside;
  };
  for (const Case &c : {Case{{-15, 59}, true}, Case{{-17, 22}, false}, Case{{20, 60}, false}, Case{{22, 22}, true}}) {
    SCOPED_TRACE(testing::Message() << c.point.x << ", " << c.point.y);
    EXPECT_EQ(button->pointInsideWithEvent(c.point, nullptr), c.inside);
  }
  // Positive insets shrink it.
  button->setTouchInsets(UIEdgeInsetsMake(10, 10, 10, 10));
  EXPECT_FALSE(button->pointInsideWithEvent(CGPointMake(5, 22), nullptr));
}

TEST_F(KitButtonsLabelsImagesTest, LabelOffsetShiftsTheTextAndGrowsTheFit) {
  auto plain = std::make_shared<UILabel>(CGRectMake(0, 0, 100, 30));
  auto shifted = std::make_shared<QVLabel>(CGRectMake(0, 0, 100, 30));
  for (const UILabelPtr &label : {plain, std::static_pointer_cast<UILabel>(shifted)}) {
    label->setText(QStringLiteral("Hello"));
    label->setTextColor(UIColor::blackColor());
    label->setBackgroundColor(UIColor::whiteColor());
  }
  shifted->setOffset(UIOffsetMake(0, 1));
  const CGSize fits = plain->sizeThatFits(CGSizeMake(100, 20));
  EXPECT_EQ(shifted->sizeThatFits(CGSizeMake(100, 20)), CGSizeMake(fits.width, fits.height + 2));

  shifted->setOffset(UIOffsetMake(0, 5));
  shifted->setNeedsDisplay(); // setting the offset does not redraw by itself
  const int plainTop = firstDarkRow(render(plain)), shiftedTop = firstDarkRow(render(shifted));
  ASSERT_GE(plainTop, 0);
  EXPECT_EQ(shiftedTop, plainTop + 5);
}

TEST_F(KitButtonsLabelsImagesTest, ForegroundTouchShowsAtOnceAndFadesOverAQuarterSecond) {
  auto button = std::make_shared<QVForegroundTouchHighlightedButton>(CGRectMake(0, 0, 80, 40));
  const UIImageViewPtr indicator = button->foregroundTouch();
  ASSERT_TRUE(indicator->image());
  EXPECT_EQ(indicator->alpha(), 0);
  EXPECT_FALSE(indicator->isUserInteractionEnabled());
  button->addSubview(std::make_shared<UIView>(CGRectMake(0, 0, 10, 10)));
  button->layoutIfNeeded();
  EXPECT_EQ(button->subviews().back(), indicator); // in front of the content
  EXPECT_EQ(indicator->center(), CGPointMake(40, 20));

  button->setShowsTouchWhenHighlighted(true);
  EXPECT_FALSE(button->showsTouchWhenHighlighted());

  button->setHighlighted(true);
  EXPECT_EQ(indicator->alpha(), 1);
  button->setHighlighted(false);
  EXPECT_EQ(indicator->alpha(), 0);
  advance(0.125);
  EXPECT_NEAR(indicator->layer()->presentationLayer()->opacity(), 0.5, 0.1);
  advance(0.15);
  EXPECT_NEAR(indicator->layer()->presentationLayer()->opacity(), 0, 0.01);
}

TEST_F(KitButtonsLabelsImagesTest, GradientViewImageAndImageView) {
  auto gradient = std::make_shared<QVGradientView>(CGRectMake(0, 0, 10, 10));
  ASSERT_TRUE(std::dynamic_pointer_cast<CAGradientLayer>(gradient->layer()));
  EXPECT_EQ(gradient->gradientLayer(), gradient->layer());

  const QVImagePtr named = QVImage::imageNamed(QStringLiteral("nav-button-done"));
  ASSERT_TRUE(named);
  const UIImagePtr platform = UIImage::imageNamed(QStringLiteral("nav-button-done"));
  EXPECT_EQ(named->CGImage(), platform->CGImage());
  EXPECT_EQ(named->scale(), platform->scale());
  EXPECT_FALSE(QVImage::imageNamed(QStringLiteral("no-such-image")));
  const UIImagePtr stretchable = named->stretchableImageWithLeftCapWidth(5, 7);
  EXPECT_EQ(stretchable->capInsets(), UIEdgeInsetsMake(7, 5, 7, 5));

  QImage red(4, 4, QImage::Format_ARGB32);
  red.fill(0xFFFF0000);
  auto view = std::make_shared<QVImageView>(CGRectMake(0, 0, 20, 20));
  view->setImage(UIImage::imageWithCGImage(std::make_shared<CGImage>(red)));
  view->setNeedsDisplay();
  const QImage drawn = render(view);
  EXPECT_EQ(drawn.pixel(2, 2), 0xFFFF0000);
  EXPECT_EQ(drawn.pixel(17, 17), 0xFFFF0000);
}
