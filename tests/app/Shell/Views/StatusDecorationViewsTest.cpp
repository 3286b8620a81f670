#include "Shell/Views/EDAccessDeniedView.h"
#include "Shell/Views/EDBadgeView.h"
#include "Shell/Views/EDContainerView.h"
#include "Shell/Views/EDProgressView.h"
#include "Shell/Views/EDTriangleView.h"

#include "../../../platform/QuartzCore/GoldenImage.h"
#include "ShellViewsPictures.h"
#include "TouchWindowTest.h"

#include "Foundation/NSLocale.h"
#include "UIKit/UIButton.h"
#include "UIKit/UITextField.h"

#include <cmath>

using namespace lumora::test;
using namespace shell_views_test;

class StatusDecorationViewsTest : public TouchWindowTest {
protected:
  void TearDown() override {
    NSLocale::setCurrentLocale(nullptr);
    TouchWindowTest::TearDown();
  }
};

// Spinner and text stay one group centred in the view, also once the text grows.
TEST_F(StatusDecorationViewsTest, ProgressViewCentresSpinnerAndTextAsOneGroup) {
  auto progress = EDProgressView::viewWithFrameProgressText(CGRectMake(0, 0, 320, 200), QStringLiteral("Publishing"));
  EXPECT_TRUE(progress->spinner()->isAnimating());
  EXPECT_EQ(progress->spinner()->activityIndicatorViewStyle(), UIActivityIndicatorViewStyleGray);
  EXPECT_TRUE(progress->labelColor()->isEqual(UIColor::colorWithWhite(0.4, 1)));
  EXPECT_EQ(progress->labelFont()->pointSize(), 17);
  const auto check = [&] {
    const CGRect spinner = progress->spinner()->frame(), label = progress->checkingIdLabel()->frame(),
                 group = progress->spinnerLabelContainer()->frame();
    EXPECT_EQ(spinner.origin.x, progress->leftMargin());
    EXPECT_EQ(label.origin.x, std::floor(CGRectGetMaxX(spinner) + 8));
    EXPECT_NEAR(group.size.width, CGRectGetMaxX(label), 1); // cut at the text's end
    EXPECT_EQ(group.origin.x, std::floor(group.origin.x));
    EXPECT_NEAR(CGRectGetMidX(group), 160, 1);
    EXPECT_NEAR(CGRectGetMidY(label) + group.origin.y, 100, 1);
  };
  check();
  const CGFloat shortWidth = progress->spinnerLabelContainer()->frame().size.width;
  progress->checkingIdLabel()->setText(QStringLiteral("Publishing your course to the catalogue"));
  progress->setNeedsLayout();
  progress->layoutIfNeeded();
  check();
  EXPECT_GT(progress->spinnerLabelContainer()->frame().size.width, shortWidth);
  progress->setLeftMargin(12);
  progress->layoutIfNeeded();
  check();

  // Colour and font reach the label.
  progress->setLabelColor(UIColor::redColor());
  progress->setLabelFont(UIFont::boldSystemFontOfSize(12));
  EXPECT_TRUE(progress->checkingIdLabel()->textColor()->isEqual(UIColor::redColor()));
  EXPECT_EQ(progress->checkingIdLabel()->font()->pointSize(), 12);
}

TEST_F(StatusDecorationViewsTest, BadgeShowsLocalisedCountsAndLetsTouchesThrough) {
  NSLocale::setCurrentLocale(NSLocale::localeWithLocaleIdentifier(QStringLiteral("en_US")));
  auto badge = EDBadgeView::viewWithFrameBadgeCount(CGRectMake(0, 0, 30, 20), QVariant(1234));
  EXPECT_EQ(badge->badgeLabel()->text(), QStringLiteral("1,234"));
  EXPECT_TRUE(badge->badgeLabel()->adjustsFontSizeToFitWidth());
  EXPECT_DOUBLE_EQ(badge->badgeLabel()->minimumScaleFactor() * 14, 8);
  ASSERT_TRUE(badge->badgeImage());
  EXPECT_EQ(badge->badgeView()->frame(), badge->bounds());
  const UIEdgeInsets caps = badge->badgeView()->image()->capInsets();
  // Half the width each, but one pixel column is left to stretch.
  const CGFloat width = badge->badgeImage()->size().width;
  EXPECT_LE(caps.left, std::floor(width / 2));
  EXPECT_GT(caps.left, std::floor(width / 2) - 1);
  EXPECT_LT(caps.left + caps.right, width);
  EXPECT_EQ(caps.left, caps.right);
  EXPECT_EQ(caps.top + caps.bottom, 0);

  for (const QString &text : {QString(), QStringLiteral(""), QStringLiteral("3")}) {
    badge->setBadgeText(text);
    EXPECT_EQ(badge->badgeView()->isHidden(), text.isNull());
    EXPECT_EQ(badge->badgeLabel()->isHidden(), text.isNull());
  }

  // A tap on the badge reaches the button under it.
  auto button = std::make_shared<UIButton>(CGRectMake(0, 0, 100, 100));
  window->addSubview(button);
  badge->setFrame(CGRectMake(20, 20, 30, 20));
  window->addSubview(badge);
  EXPECT_EQ(window->hitTestWithEvent(CGPointMake(30, 30), nullptr), button);
}

TEST_F(StatusDecorationViewsTest, ContainerStacksItsSubviewsAndAnswersForTheirResponders) {
  auto container = EDContainerView::viewWithFrame(CGRectMake(10, 10, 300, 10));
  EXPECT_TRUE(container->clipsToBounds());
  EXPECT_EQ(container->layer()->cornerRadius(), kEDFormCornerRadius);
  auto field = std::make_shared<UITextField>(CGRectMake(5, 7, 100, 44));
  for (const UIViewPtr &row : {UIViewPtr(field), std::make_shared<UIView>(CGRectMake(3, 3, 10, 1)),
                               std::make_shared<UIView>(CGRectMake(0, 0, 20, 44))})
    container->addSubview(row);
  container->layoutIfNeeded();
  const CGFloat tops[] = {0, 44, 45};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(container->subviews()[i]->frame().origin.y, tops[i]);
    EXPECT_EQ(container->subviews()[i]->frame().origin.x, 0);
    EXPECT_EQ(container->subviews()[i]->frame().size.width, 300);
  }
  EXPECT_EQ(container->intrinsicContentSize(), CGSizeMake(UIViewNoIntrinsicMetric, 89));

  window->addSubview(container);
  window->makeKeyAndVisible();
  EXPECT_FALSE(container->isFirstResponder());
  ASSERT_TRUE(field->becomeFirstResponder());
  EXPECT_TRUE(container->isFirstResponder());
  EXPECT_TRUE(container->resignFirstResponder());
  EXPECT_FALSE(field->isFirstResponder());
  EXPECT_FALSE(container->isFirstResponder());
}

TEST_F(StatusDecorationViewsTest, TriangleFillsFromTheTopMiddleToTheBottomCorners) {
  auto triangle = EDTriangleView::viewWithFrame(CGRectMake(0, 0, 40, 20));
  EXPECT_TRUE(triangle->backgroundColor()->isEqual(UIColor::clearColor()));
  struct Case {
    UIColorPtr colour;
    QColor expected;
  };
  for (const Case &c : {Case{nullptr, Qt::black}, Case{UIColor::redColor(), Qt::red}}) {
    triangle->setTriangleColor(c.colour);
    const QImage picture = drawnOnWhite(*triangle);
    EXPECT_EQ(picture.pixelColor(20, 18), c.expected);  // bottom middle
    EXPECT_EQ(picture.pixelColor(4, 18), c.expected);   // near the bottom-left corner
    EXPECT_EQ(picture.pixelColor(20, 1), c.expected);   // under the apex
    EXPECT_EQ(picture.pixelColor(2, 2), QColor(Qt::white));
    EXPECT_EQ(picture.pixelColor(37, 2), QColor(Qt::white));
  }
}

class StatusDecorationViewsGoldenTest : public DeviceGoldenTest {
protected:
  void SetUp() override {
    DeviceGoldenTest::SetUp();
    NSLocale::setCurrentLocale(NSLocale::localeWithLocaleIdentifier(QStringLiteral("en_US")));
  }
  void TearDown() override {
    NSLocale::setCurrentLocale(nullptr);
    DeviceGoldenTest::TearDown();
  }
};

// A progress line, badges with "3" and "1,234", the access-denied notice, a container of three rows
// and triangles with and without a colour.
TEST_P(StatusDecorationViewsGoldenTest, StatusViewsSheet) {
  const bool pad = isPad();
  const CGFloat width = pad ? 420 : 320;
  auto window = std::make_shared<UIWindow>(CGRectMake(0, 0, width, 470));
  window->setBackgroundColor(UIColor::colorWithWhite(0.93, 1));

  auto progress = EDProgressView::viewWithFrameProgressText(CGRectMake(0, 0, width, 44), QStringLiteral("Uploading image"));
  progress->spinner()->stopAnimating();
  progress->spinner()->setHidesWhenStopped(false);
  window->addSubview(progress);

  auto small = EDBadgeView::viewWithFrameBadgeCount(CGRectMake(20, 56, 22, 22), QVariant(3));
  auto large = EDBadgeView::viewWithFrameBadgeCount(CGRectMake(60, 56, 34, 22), QVariant(1234));
  window->addSubview(small);
  window->addSubview(large);

  auto up = EDTriangleView::viewWithFrame(CGRectMake(width - 90, 58, 24, 14));
  auto blue = EDTriangleView::viewWithFrame(CGRectMake(width - 50, 58, 24, 14));
  blue->setTriangleColor(UIColor::colorWithRed(0, 0.48, 0.99, 1));
  window->addSubview(up);
  window->addSubview(blue);

  auto container = EDContainerView::viewWithFrame(CGRectMake(10, 90, width - 20, 89));
  for (const CGFloat height : {44.0, 1.0, 44.0}) {
    auto row = std::make_shared<UIView>(CGRectMake(0, 0, 10, height));
    row->setBackgroundColor(height < 2 ? UIColor::colorWithWhite(0.78, 1) : UIColor::whiteColor());
    container->addSubview(row);
  }
  auto text = std::make_shared<UILabel>(CGRectMake(15, 0, 200, 44));
  text->setText(QStringLiteral("Course title"));
  container->subviews()[0]->addSubview(text);
  window->addSubview(container);

  auto denied = EDAccessDeniedView::view(CGRectMake(0, 190, width, 280));
  denied->setTitle(QStringLiteral("This app does not have access to your photos or videos."));
  denied->setMessage(QStringLiteral("You can enable access in Privacy Settings."));
  window->addSubview(denied);

  window->layoutIfNeeded();
  EXPECT_TRUE(matchesGolden(composed(*window), QStringLiteral("status-views-") + GetParam(),
                            QStringLiteral("shell/shell-views")));
}

INSTANTIATE_TEST_SUITE_P(Devices, StatusDecorationViewsGoldenTest, ::testing::Values("phone", "tablet"),
                         [](const auto &info) { return std::string(info.param); });
