#include "../QuartzCore/GoldenImage.h"
#include "LumoraTest.h"

#include "QuartzCore/CACompositor.h"
#include "UIKit/PlatformInput.h"
#include "UIKit/UIActivityIndicatorView.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIEventGenerator.h"
#include "UIKit/UIGraphics.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UISegmentedControl.h"
#include "UIKit/UISlider.h"
#include "UIKit/UISwitch.h"
#include "UIKit/UIWindow.h"

#include <QPainter>

using namespace lumora::test;

namespace {

// A small picture drawn in code: a rounded box with a darker frame, for stretching.
UIImagePtr box(CGSize size, QColor fill, QColor frame, CGFloat radius) {
  UIGraphicsBeginImageContextWithOptions(size, false, 0);
  UIGraphicsGetCurrentContext()->draw([&](QPainter &p) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(frame, 1));
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(0.5, 0.5, size.width - 1, size.height - 1), radius, radius);
  });
  UIImagePtr image = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  return image;
}

// A glyph for templates: a filled triangle pointing right.
UIImagePtr chevron() {
  UIGraphicsBeginImageContextWithOptions({10, 12}, false, 0);
  UIGraphicsGetCurrentContext()->draw([](QPainter &p) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawPolygon(QPolygonF({QPointF(1, 1), QPointF(9, 6), QPointF(1, 11)}));
  });
  UIImagePtr image = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  return image;
}

class UIControlsGalleryTest : public LumoraTest, public ::testing::WithParamInterface<int> {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    platform::resetTouches();
  }
  void TearDown() override {
    platform::resetTouches();
    LumoraTest::TearDown();
  }
};

// Every control in its states, laid out in rows: buttons, switches, sliders, segmented controls,
// spinners and image views.
TEST_P(UIControlsGalleryTest, EveryStateMatchesItsGolden) {
  UIDeviceProfile profile = UIDeviceProfile::current();
  profile.scale = GetParam();
  useProfile(profile);

  auto root = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 330));
  root->setBackgroundColor(UIColor::colorWithWhite(0.94, 1));
  const auto add = [&](const UIViewPtr &v) { root->addSubview(v); };
  UISegmentedControlPtr first;

  // Row 1: system buttons, normal, highlighted, disabled, selected with its own title colour.
  for (int i = 0; i < 4; ++i) {
    auto b = UIButton::buttonWithType(UIButtonTypeSystem);
    b->setFrame(CGRectMake(10 + i * 76, 10, 70, 30));
    b->setTitleForState(QStringLiteral("Done"), UIControlStateNormal);
    b->setTitleColorForState(UIColor::orangeColor(), UIControlStateSelected);
    b->setImageForState(chevron(), UIControlStateNormal);
    b->setHighlighted(i == 1);
    b->setEnabled(i != 2);
    b->setSelected(i == 3);
    add(b);
  }
  // Row 2: custom buttons over a stretched background; the highlighted one darkens, the disabled
  // one lightens; the last has an image of its own colours after its title.
  const UIImagePtr back = box({12, 12}, QColor(90, 140, 220), QColor(40, 70, 140), 4)
                              ->resizableImageWithCapInsets(UIEdgeInsetsMake(5, 5, 5, 5));
  for (int i = 0; i < 3; ++i) {
    auto b = UIButton::buttonWithType(UIButtonTypeCustom);
    b->setFrame(CGRectMake(10 + i * 76, 50, 70, 30));
    b->setBackgroundImageForState(back, UIControlStateNormal);
    b->setTitleForState(QStringLiteral("Save"), UIControlStateNormal);
    b->setHighlighted(i == 1);
    b->setEnabled(i != 2);
    add(b);
  }
  {
    auto b = UIButton::buttonWithType(UIButtonTypeSystem);
    b->setFrame(CGRectMake(238, 50, 76, 30));
    b->setTitleForState(QStringLiteral("More"), UIControlStateNormal);
    b->setImageForState(chevron()->imageWithRenderingMode(UIImageRenderingModeAlwaysOriginal), UIControlStateNormal);
    // The image after the title: each moves by the other's width.
    b->setTitleEdgeInsets(UIEdgeInsetsMake(0, -10, 0, 10));
    b->setImageEdgeInsets(UIEdgeInsetsMake(0, 40, 0, -40));
    add(b);
  }

  // Row 3: switches off, on, on disabled, on in a tint of its own.
  for (int i = 0; i < 4; ++i) {
    auto s = std::make_shared<UISwitch>(CGRectMake(10 + i * 76, 92, 0, 0));
    s->setOn(i > 0);
    s->setEnabled(i != 2);
    if (i == 3) s->setOnTintColor(UIColor::purpleColor());
    add(s);
  }

  // Row 4: sliders, default at 0.3, disabled at 0.7, with track and thumb images.
  {
    auto s = std::make_shared<UISlider>(CGRectMake(10, 134, 96, 30));
    s->setValue(0.3f);
    add(s);
    auto d = std::make_shared<UISlider>(CGRectMake(116, 134, 96, 30));
    d->setValue(0.7f);
    d->setEnabled(false);
    add(d);
    auto img = std::make_shared<UISlider>(CGRectMake(222, 134, 92, 30));
    img->setMinimumTrackImageForState(
        box({8, 6}, QColor(220, 80, 60), QColor(160, 40, 30), 3)->resizableImageWithCapInsets({2, 3, 2, 3}),
        UIControlStateNormal);
    img->setMaximumTrackImageForState(
        box({8, 6}, QColor(200, 200, 200), QColor(150, 150, 150), 3)->resizableImageWithCapInsets({2, 3, 2, 3}),
        UIControlStateNormal);
    img->setThumbImageForState(box({16, 16}, QColor(250, 250, 250), QColor(90, 90, 90), 8), UIControlStateNormal);
    img->setValue(0.5f);
    add(img);
  }

  // Row 5: segmented controls: the second selected and the first touched; disabled with a
  // disabled segment; background and divider images with an image segment.
  {
    auto c = UISegmentedControl::segmentedControlWithItems(
        {QStringLiteral("List"), QStringLiteral("Grid"), QStringLiteral("Map")});
    c->setFrame(CGRectMake(10, 176, 148, 29));
    c->setSelectedSegmentIndex(1);
    add(c);
    first = c;
    auto d = UISegmentedControl::segmentedControlWithItems({QStringLiteral("On"), QStringLiteral("Off")});
    d->setFrame(CGRectMake(166, 176, 148, 29));
    d->setSelectedSegmentIndex(0);
    d->setEnabled(false);
    add(d);
    auto e = UISegmentedControl::segmentedControlWithItems(
        {QStringLiteral("Day"), QVariant::fromValue(chevron()), QStringLiteral("Year")});
    e->setFrame(CGRectMake(10, 214, 200, 29));
    e->setBackgroundImageForStateBarMetrics(
        box({10, 10}, QColor(245, 245, 245), QColor(170, 170, 170), 3)->resizableImageWithCapInsets({4, 4, 4, 4}),
        UIControlStateNormal, UIBarMetricsDefault);
    e->setBackgroundImageForStateBarMetrics(
        box({10, 10}, QColor(60, 160, 90), QColor(30, 110, 60), 3)->resizableImageWithCapInsets({4, 4, 4, 4}),
        UIControlStateSelected, UIBarMetricsDefault);
    e->setDividerImageForLeftSegmentStateRightSegmentStateBarMetrics(
        box({2, 29}, Qt::gray, Qt::gray, 0), UIControlStateNormal, UIControlStateNormal, UIBarMetricsDefault);
    e->setTitleTextAttributesForState({{NSForegroundColorAttributeName, QVariant::fromValue(UIColor::darkGrayColor())}},
                                      UIControlStateNormal);
    e->setTitleTextAttributesForState({{NSForegroundColorAttributeName, QVariant::fromValue(UIColor::whiteColor())}},
                                      UIControlStateSelected);
    e->setSelectedSegmentIndex(2);
    e->setEnabledForSegmentAtIndex(false, 0);
    add(e);
  }

  // Row 6: spinners of the three styles (white ones on a dark plate), one coloured.
  auto plate = std::make_shared<UIView>(CGRectMake(10, 254, 120, 66));
  plate->setBackgroundColor(UIColor::colorWithWhite(0.25, 1));
  add(plate);
  auto large = std::make_shared<UIActivityIndicatorView>(UIActivityIndicatorViewStyleWhiteLarge);
  large->setCenter({40, 33});
  auto small = std::make_shared<UIActivityIndicatorView>(UIActivityIndicatorViewStyleWhite);
  small->setCenter({90, 33});
  plate->addSubview(large);
  plate->addSubview(small);
  auto grey = std::make_shared<UIActivityIndicatorView>(UIActivityIndicatorViewStyleGray);
  grey->setCenter({150, 287});
  auto coloured = std::make_shared<UIActivityIndicatorView>(UIActivityIndicatorViewStyleWhiteLarge);
  coloured->setColor(UIColor::colorWithRed(0.3, 0.3, 0.3, 1));
  coloured->setCenter({190, 287});
  add(grey);
  add(coloured);
  for (const auto &s : {large, small, grey, coloured})
    s->startAnimating();

  // Image views: a template in a tint of its own, and one showing its highlighted image.
  auto tinted = std::make_shared<UIImageView>(chevron()->imageWithRenderingMode(UIImageRenderingModeAlwaysTemplate));
  tinted->setFrame(CGRectMake(230, 270, 20, 24));
  tinted->setContentMode(UIViewContentModeScaleAspectFit);
  tinted->setTintColor(UIColor::redColor());
  add(tinted);
  auto lit = std::make_shared<UIImageView>(box({20, 20}, Qt::white, Qt::black, 4),
                                           box({20, 20}, QColor(255, 220, 0), Qt::black, 10));
  lit->setFrame(CGRectMake(270, 272, 20, 20));
  lit->setHighlighted(true);
  add(lit);

  root->layoutIfNeeded();
  for (const UIViewPtr &v : root->subviews())
    v->layoutIfNeeded();
  // A finger resting on the first segment of the first segmented control.
  UIEventGenerator(root).touchDown({30, 190});
  ASSERT_TRUE(std::static_pointer_cast<UISegment>(first->segments()[0])->isHighlighted());
  const QImage image = CACompositor::renderImage(*root->layer(), root->bounds().size, GetParam());
  EXPECT_TRUE(matchesGolden(image, QStringLiteral("gallery-%1x").arg(GetParam()), QStringLiteral("controls")));
}

INSTANTIATE_TEST_SUITE_P(Scales, UIControlsGalleryTest, ::testing::Values(1, 2),
                         [](const auto &info) { return std::to_string(info.param) + "x"; });

} // namespace
