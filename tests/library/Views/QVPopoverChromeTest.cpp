#include "../../platform/QuartzCore/GoldenImage.h"
#include "LumoraTest.h"

#include "QuartzCore/CACompositor.h"
#include "QuartzCore/CATransition.h"
#include "Themes/QVThemeGray.h"
#include "Themes/QVThemePage.h"
#include "Themes/QVThemePageNight.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIWindow.h"
#include "Views/QVNightPopoverBackgroundView.h"
#include "Views/QVPopoverBackgroundView.h"
#include "Views/QVPopoverView.h"

#include <QImage>

using namespace lumora::test;

namespace {

QVPopoverViewPtr chrome(const QString &templateName, NSUInteger direction, CGFloat arrowX, CGFloat width = 300) {
  auto view = std::make_shared<QVPopoverView>(CGRectMake(0, 0, width, 200));
  view->setTemplateName(templateName);
  view->setArrowDirection(direction);
  view->setArrowX(arrowX);
  return view;
}

} // namespace

class QVPopoverChromeTest : public LumoraTest {};

struct NameCase {
  const char *templateName;
  NSUInteger direction;
  CGFloat arrowX;
  const char *name;
};

TEST_F(QVPopoverChromeTest, PopoverViewNamesItsPictureByTemplateDirectionAndArrowPosition) {
  const NameCase cases[] = {
      {"Gray", UIPopoverArrowDirectionUp, 150, "UIPopoverViewGrayBackgroundArrowUp"},
      {"Gray", UIPopoverArrowDirectionUp, 10, "UIPopoverViewGrayBackgroundArrowUpRight"},
      {"Gray", UIPopoverArrowDirectionUp, 290, "UIPopoverViewGrayBackgroundArrowUpRight"},
      // The edges of the position classes: 25 and 275 are the last middle positions on 300.
      {"Gray", UIPopoverArrowDirectionUp, 24.5, "UIPopoverViewGrayBackgroundArrowUpRight"},
      {"Gray", UIPopoverArrowDirectionUp, 25, "UIPopoverViewGrayBackgroundArrowUp"},
      {"Gray", UIPopoverArrowDirectionUp, 275, "UIPopoverViewGrayBackgroundArrowUp"},
      {"Gray", UIPopoverArrowDirectionUp, 275.5, "UIPopoverViewGrayBackgroundArrowUpRight"},
      {"Cream", UIPopoverArrowDirectionDown, 290, "UIPopoverViewCreamBackgroundArrowDownRight"},
      {"Night", UIPopoverArrowDirectionLeft, 150, "UIPopoverViewNightBackgroundArrowSide"},
      {"Night", UIPopoverArrowDirectionRight, 150, "UIPopoverViewNightBackgroundArrowSide"},
      // The initial direction (unknown) and any other take the upward picture.
      {"Gray", UIPopoverArrowDirectionUnknown, 150, "UIPopoverViewGrayBackgroundArrowUp"},
  };
  for (const NameCase &c : cases)
    EXPECT_EQ(chrome(QString::fromLatin1(c.templateName), c.direction, c.arrowX)->backgroundImageName(),
              QString::fromLatin1(c.name))
        << c.name << " at " << c.arrowX;
  EXPECT_EQ(std::make_shared<QVPopoverView>()->arrowDirection(), UIPopoverArrowDirectionUnknown);
}

struct CropCase {
  const char *what;
  NSUInteger direction;
  CGFloat arrowX;
  bool hidden;
  CGFloat rightCropStart;
  NSInteger rightLeftCap, topCap;
  CGFloat split;
};

// The gray templates are 60 points wide (53 for the end pictures) and 70 high.
TEST_F(QVPopoverChromeTest, PopoverViewCutsTheTemplateIntoTwoSlices) {
  const CropCase cases[] = {
      {"middle", UIPopoverArrowDirectionUp, 150, false, 10, 37, 42, 131},
      {"left end", UIPopoverArrowDirectionUp, 10, false, 10, 37, 42, -9},
      {"right end", UIPopoverArrowDirectionUp, 290, false, 9, 1, 42, 256},
      {"down", UIPopoverArrowDirectionDown, 150, false, 10, 37, 24, 131},
      {"hidden", UIPopoverArrowDirectionUp, 150, true, 47, 1, 42, 131},
      {"hidden at the right end", UIPopoverArrowDirectionUp, 290, true, 46, 1, 42, 256},
  };
  for (const CropCase &c : cases) {
    SCOPED_TRACE(c.what);
    const auto view = chrome(QStringLiteral("Gray"), c.direction, c.arrowX);
    view->setArrowHidden(c.hidden);
    view->layoutIfNeeded();
    ASSERT_TRUE(view->backgroundSliceLeft() && view->backgroundSliceRight());
    const UIImagePtr template_ = UIImage::imageNamed(view->backgroundImageName());
    ASSERT_TRUE(template_);
    const UIImagePtr left = view->backgroundSliceLeft()->image(), right = view->backgroundSliceRight()->image();
    ASSERT_TRUE(left && right);
    EXPECT_EQ(left->size(), CGSizeMake(10, 70));
    EXPECT_EQ(left->leftCapWidth(), 9);
    EXPECT_EQ(left->topCapHeight(), c.topCap);
    EXPECT_EQ(right->size(), CGSizeMake(template_->size().width - c.rightCropStart, 70));
    EXPECT_EQ(right->leftCapWidth(), c.rightLeftCap);
    EXPECT_EQ(right->topCapHeight(), c.topCap);
    // A negative split (the arrow near the left end) leaves the left slice nothing to show.
    EXPECT_EQ(view->backgroundSliceLeft()->frame(), CGRectStandardize(CGRectMake(0, 0, c.split, 200)));
    EXPECT_EQ(view->backgroundSliceRight()->frame(), CGRectMake(c.split, 0, 300 - c.split, 200));
  }
}

TEST_F(QVPopoverChromeTest, PopoverViewPlacesTheContentBelowAnUpwardArrow) {
  for (const NSUInteger direction : {UIPopoverArrowDirectionUp, UIPopoverArrowDirectionDown}) {
    const auto view = chrome(QStringLiteral("Gray"), direction, 150);
    const auto content = std::make_shared<UIView>();
    view->setContentView(content);
    view->layoutIfNeeded();
    const CGFloat y = direction == UIPopoverArrowDirectionUp ? 26 : 8;
    EXPECT_EQ(content->frame(), CGRectMake(8, y, 284, 166)) << direction;
    EXPECT_EQ(view->subviews().back(), content) << "content above the slices";
    EXPECT_EQ(content->autoresizingMask(), UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  }
  // A new content view takes the old one's place.
  const auto view = chrome(QStringLiteral("Gray"), UIPopoverArrowDirectionUp, 150);
  const auto first = std::make_shared<UIView>(), second = std::make_shared<UIView>();
  view->setContentView(first);
  view->setContentView(second);
  EXPECT_EQ(first->superview(), nullptr);
  EXPECT_EQ(second->superview().get(), view.get());
}

TEST_F(QVPopoverChromeTest, PopoverViewWithoutTemplateStillLaysOutContentAndShadow) {
  const auto view = chrome(QString(), UIPopoverArrowDirectionDown, 150);
  const auto content = std::make_shared<UIView>();
  view->setContentView(content);
  view->layoutIfNeeded();
  EXPECT_TRUE(view->backgroundImageName().isEmpty());
  EXPECT_FALSE(view->backgroundSliceLeft());
  EXPECT_EQ(content->frame(), CGRectMake(8, 8, 284, 166));
  ASSERT_TRUE(view->layer()->shadowPath());
  EXPECT_EQ(view->layer()->shadowOpacity(), 1.0f);
  EXPECT_EQ(view->layer()->shadowRadius(), 23);
  EXPECT_EQ(view->layer()->shadowOffset(), CGSizeMake(0, 6));
  EXPECT_TRUE(view->layer()->animationForKey(QStringLiteral("animateShadowPath")));
}

TEST_F(QVPopoverChromeTest, PictureIsCutAgainOnlyWhenItsNameChanges) {
  const auto view = chrome(QStringLiteral("Gray"), UIPopoverArrowDirectionUp, 150);
  view->layoutIfNeeded();
  const UIImagePtr right = view->backgroundSliceRight()->image();
  view->setArrowX(200);
  view->layoutIfNeeded();
  EXPECT_EQ(view->backgroundSliceRight()->image(), right) << "same position class";
  EXPECT_EQ(view->backgroundSliceRight()->frame().origin.x, 181);
  view->setArrowX(290);
  view->layoutIfNeeded();
  EXPECT_NE(view->backgroundSliceRight()->image(), right);
  // Hiding and showing the arrow cuts again, with a fade.
  const UIImagePtr end = view->backgroundSliceRight()->image();
  view->setArrowHidden(true);
  EXPECT_TRUE(view->layer()->animationForKey(kCATransition));
  view->layoutIfNeeded();
  view->setArrowHidden(false);
  view->layoutIfNeeded();
  EXPECT_NE(view->backgroundSliceRight()->image(), end);
  EXPECT_EQ(view->backgroundSliceRight()->image()->leftCapWidth(), 1);
}

struct ShadowCase {
  NSUInteger direction;
  CGRect outline;
};

TEST_F(QVPopoverChromeTest, ShadowOutlineLeavesOutTheArrow) {
  const CGRect rect = CGRectMake(0, 0, 200, 100);
  const ShadowCase cases[] = {
      {UIPopoverArrowDirectionUp, CGRectMake(2, 26, 196, 72)},
      {UIPopoverArrowDirectionDown, CGRectMake(2, 8, 196, 72)},
      {UIPopoverArrowDirectionLeft, CGRectMake(2, 8, 178, 90)},
      {UIPopoverArrowDirectionRight, CGRectMake(2, 8, 178, 90)},
      {UIPopoverArrowDirectionUnknown, CGRectMake(2, 8, 196, 90)},
  };
  for (const ShadowCase &c : cases) {
    const QRectF box = QVPopoverView::_shadowPathForRect(rect, c.direction)->qPath().boundingRect();
    EXPECT_EQ(box, QRectF(c.outline.origin.x, c.outline.origin.y, c.outline.size.width, c.outline.size.height))
        << c.direction;
    EXPECT_EQ(QVPopoverBackgroundView::qvk_shadowPathForRect(rect, c.direction)->qPath(),
              QVPopoverView::_shadowPathForRect(rect, c.direction)->qPath());
  }
}

TEST_F(QVPopoverChromeTest, BackgroundViewNamesItsPicture) {
  auto view = std::make_shared<QVPopoverBackgroundView>(CGRectMake(0, 0, 300, 200));
  view->setTheme(std::make_shared<QVThemePage>());
  EXPECT_EQ(view->templateName(), QStringLiteral("Cream"));
  struct Case {
    UIPopoverArrowDirection direction;
    CGFloat offset;
    const char *name;
  };
  const Case cases[] = {
      {UIPopoverArrowDirectionUp, 0, "UIPopoverViewCreamBackgroundArrowUp"},
      {UIPopoverArrowDirectionUp, -140, "UIPopoverViewCreamBackgroundArrowUpRight"},
      {UIPopoverArrowDirectionDown, 140, "UIPopoverViewCreamBackgroundArrowDownRight"},
      // A side arrow never takes the end picture.
      {UIPopoverArrowDirectionLeft, -140, "UIPopoverViewCreamBackgroundArrowSide"},
      {UIPopoverArrowDirectionRight, 140, "UIPopoverViewCreamBackgroundArrowSide"},
      {UIPopoverArrowDirectionUnknown, -140, "UIPopoverViewCreamBackgroundArrowUp"},
  };
  for (const Case &c : cases) {
    view->setArrowDirection(c.direction);
    view->setArrowOffset(c.offset);
    EXPECT_EQ(view->backgroundImageName(), QString::fromLatin1(c.name));
  }
  view->layoutIfNeeded();
  EXPECT_EQ(view->subviews(), (std::vector<UIViewPtr>{view->backgroundSliceArrow(), view->backgroundSliceNoArrow()}))
      << "the arrow slice below";
  EXPECT_EQ(QVNightPopoverBackgroundView().templateName(), QStringLiteral("Night"));
  EXPECT_FALSE(QVNightPopoverBackgroundView::wantsDefaultContentAppearance());
  EXPECT_EQ(QVPopoverBackgroundView::arrowBase(), 37);
}

TEST_F(QVPopoverChromeTest, BackgroundViewSlicesAlongTheArrowEdgeAndSetsNoShadow) {
  auto view = std::make_shared<QVPopoverBackgroundView>(CGRectMake(0, 0, 300, 200));
  view->setTheme(std::make_shared<QVThemeGray>());
  view->setArrowDirection(UIPopoverArrowDirectionDown);
  view->setArrowOffset(-50); // ax = 100
  view->layoutIfNeeded();
  EXPECT_EQ(view->backgroundSliceNoArrow()->frame(), CGRectMake(0, 0, 81, 200));
  EXPECT_EQ(view->backgroundSliceArrow()->frame(), CGRectMake(81, 0, 219, 200));
  EXPECT_EQ(view->backgroundSliceNoArrow()->image()->topCapHeight(), 25);
  EXPECT_EQ(view->backgroundSliceArrow()->image()->leftCapWidth(), 37);
  EXPECT_EQ(view->layer()->shadowOpacity(), 0.0f);
  EXPECT_FALSE(view->layer()->shadowPath());

  // Side arrows divide the picture across: ay = 100 + 30.
  view->setArrowDirection(UIPopoverArrowDirectionRight);
  view->setArrowOffset(30);
  view->layoutIfNeeded();
  EXPECT_EQ(view->backgroundSliceNoArrow()->frame(), CGRectMake(0, 0, 300, 111));
  EXPECT_EQ(view->backgroundSliceArrow()->frame(), CGRectMake(0, 111, 300, 89));
  EXPECT_EQ(view->backgroundSliceArrow()->image()->topCapHeight(), 37);
  EXPECT_EQ(view->backgroundSliceArrow()->image()->leftCapWidth(), 8);
}

// The left-arrow background is the right-arrow picture mirrored, pixel for pixel.
TEST_F(QVPopoverChromeTest, LeftArrowIsTheRightArrowPictureMirrored) {
  const auto slicesFor = [](UIPopoverArrowDirection direction) {
    auto view = std::make_shared<QVNightPopoverBackgroundView>(CGRectMake(0, 0, 200, 150));
    view->setArrowDirection(direction);
    view->layoutIfNeeded();
    return std::pair{view->backgroundSliceNoArrow()->image(), view->backgroundSliceArrow()->image()};
  };
  const auto [rightTop, rightArrow] = slicesFor(UIPopoverArrowDirectionRight);
  const auto [leftTop, leftArrow] = slicesFor(UIPopoverArrowDirectionLeft);
  ASSERT_TRUE(rightTop && rightArrow && leftTop && leftArrow);
  EXPECT_EQ(leftArrow->imageOrientation(), UIImageOrientationUpMirrored);
  EXPECT_EQ(leftArrow->scale(), rightArrow->scale());
  EXPECT_EQ(leftArrow->uprightImage(), rightArrow->uprightImage().mirrored(true, false));
  EXPECT_EQ(leftTop->uprightImage(), rightTop->uprightImage().mirrored(true, false));
  // The stretching column moves with the picture, so the arrow keeps its shape.
  EXPECT_EQ(leftArrow->capInsets().right, rightArrow->capInsets().left);
}

class QVPopoverChromeGolden : public LumoraTest, public ::testing::WithParamInterface<const char *> {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    useDevice(GetParam());
  }
};

// The night background, a left arrow pointing at the anchor on its left.
TEST_P(QVPopoverChromeGolden, NightBackgroundWithLeftArrow) {
  auto window = std::make_shared<UIWindow>(CGRectMake(0, 0, 240, 180));
  window->setBackgroundColor(UIColor::colorWithWhite(0.85, 1));
  auto view = std::make_shared<QVNightPopoverBackgroundView>(CGRectMake(20, 20, 200, 140));
  view->setArrowDirection(UIPopoverArrowDirectionLeft);
  view->setArrowOffset(-20);
  window->addSubview(view);
  window->layoutIfNeeded();
  const QImage image =
      CACompositor::renderImage(*window->layer(), window->bounds().size, UIDeviceProfile::current().scale);
  EXPECT_TRUE(matchesGolden(image, QStringLiteral("night-left-arrow-") + GetParam(), QStringLiteral("popovers")));
}

INSTANTIATE_TEST_SUITE_P(Devices, QVPopoverChromeGolden, ::testing::Values("phone", "tablet"),
                         [](const auto &info) { return std::string(info.param); });
