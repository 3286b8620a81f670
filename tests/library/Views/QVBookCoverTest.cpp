#include "../../platform/QuartzCore/GoldenImage.h"
#include "LumoraTest.h"

#include "CoreGraphics/CGColor.h"
#include "CoreGraphics/CGPath.h"
#include "QuartzCore/CABasicAnimation.h"
#include "QuartzCore/CACompositor.h"
#include "QuartzCore/CAKeyframeAnimation.h"
#include "QuartzCore/CATransform3D.h"
#include "Views/QVBookCover.h"

#include <cmath>

using namespace lumora::test;

namespace {

QVBookCoverPtr cover(const CGRect &frame = CGRectMake(0, 0, 200, 300)) {
  auto c = QVBookCover::layer();
  c->setFrame(frame);
  c->setContentInset(UIEdgeInsets{4, 6, 8, 10});
  c->setInsideCoverInsets(UIEdgeInsets{2, 3, 4, 99});
  c->setupLayers();
  c->layoutIfNeeded();
  return c;
}

CATransform3D rotation(double angle) { return CATransform3DMakeRotation(angle, 0, 1, 0); }

// Angles are single precision, as the cover keeps them.
::testing::AssertionResult near(const CATransform3D &a, const CATransform3D &b) {
  const CGFloat *x = &a.m11, *y = &b.m11;
  for (int i = 0; i < 16; ++i)
    if (std::fabs(x[i] - y[i]) > 1e-6) return ::testing::AssertionFailure() << "element " << i << " differs";
  return ::testing::AssertionSuccess();
}

} // namespace

using QVBookCoverTest = LumoraTest;

TEST_F(QVBookCoverTest, ProgressDrivesTheSublayers) {
  const struct {
    float progress;
    double angle, opacity, shownOpacity, shadowX;
    bool fixedMask;
  } cases[] = {
      {0, 0, 0.3, 0.3, 0.7 * 200, false},
      {0.4, -0.2 * M_PI, 0.6096, 0.6096, 140 * (1 - 1.0301 / (1 + std::exp(5.3))), false},
      {0.6, -0.3 * M_PI, 0.4824, 0.4824, 140 * (1 - 1.0301 / (1 + std::exp(1.7))), true}, // past a quarter turn
      {1, -M_PI_2, -0.3, 0, 0, true},
  };
  const auto c = cover();
  for (const auto &k : cases) {
    SCOPED_TRACE(k.progress);
    c->setOpeningProgress(k.progress);
    EXPECT_NEAR(c->openingAngle(), k.angle, 1e-6);
    EXPECT_NEAR(c->coverShadowOpacity().toDouble(), k.opacity, 1e-6);
    EXPECT_NEAR(c->coverShadow()->opacity(), k.shownOpacity, 1e-6);
    EXPECT_NEAR(c->coverShadow()->position().x, k.shadowX, 1e-3);
    EXPECT_TRUE(near(c->front()->transform(), rotation(k.angle)));
    EXPECT_TRUE(near(c->inside()->transform(), rotation(k.angle)));
    EXPECT_TRUE(near(c->side()->transform(), rotation(k.angle - M_PI_2)));
    EXPECT_EQ(CGPathGetBoundingBox(c->newBookContentsMask()),
              k.fixedMask ? CGRectMake(0, 0, 1024, 1024) : CGRectMake(6, 4, 184, 288));
  }

  // The geometry the hinge needs.
  EXPECT_EQ(c->bookContent()->mask(), c->contentMask());
  EXPECT_EQ(CGPathGetBoundingBox(c->contentMask()->path()), CGRectMake(6, 4, 184, 288));
  EXPECT_EQ(c->front()->anchorPoint(), CGPointMake(0, 0.5));
  EXPECT_EQ(c->side()->anchorPointZ(), 190);
  EXPECT_NEAR(c->inside()->anchorPoint().x, -3.0 / 187, 1e-9);
  EXPECT_NEAR(c->sublayerTransform().m34, -1.0 / 600, 1e-12);
  const std::vector<CALayerPtr> order{c->bookContent(), c->coverShadow(), c->inside(), c->side(), c->front()};
  EXPECT_EQ(c->sublayers(), order);

  // The same progress again leaves the sublayers alone.
  c->front()->setTransform(CATransform3DIdentity);
  c->setOpeningProgress(1);
  EXPECT_EQ(c->front()->transform(), CATransform3DIdentity);
}

TEST_F(QVBookCoverTest, AnOpeningAnimationBecomesSublayerAnimations) {
  const auto c = cover();

  // A group without an opening member is added as it is; an empty one is not added.
  auto fade = CABasicAnimation::animationWithKeyPath("opacity");
  auto plain = CAAnimationGroup::animation();
  plain->setAnimations({fade});
  c->addAnimationForKey(plain, "plain");
  EXPECT_TRUE(c->animationForKey("plain"));
  EXPECT_FALSE(c->front()->animationForKey("transform"));
  c->addAnimationForKey(CAAnimationGroup::animation(), "empty");
  EXPECT_FALSE(c->animationForKey("empty"));

  // A keyframe opening inside a group takes the group's timing.
  auto opening = CAKeyframeAnimation::animationWithKeyPath("openingProgress");
  opening->setValues({0.0, 0.5, 1.0});
  auto group = CAAnimationGroup::animation();
  group->setAnimations({opening, fade});
  group->setDuration(0.75);
  group->setFillMode(kCAFillModeForwards);
  group->setRemovedOnCompletion(false);
  c->addAnimationForKey(group, "open");
  EXPECT_TRUE(c->animationForKey("open"));
  ASSERT_TRUE(c->openingProgressAnimation());
  EXPECT_EQ(c->openingProgressAnimation()->duration(), 0.75);
  EXPECT_EQ(c->openingProgressAnimation()->fillMode(), kCAFillModeForwards);

  const auto front = std::dynamic_pointer_cast<CAKeyframeAnimation>(c->front()->animationForKey("transform"));
  ASSERT_TRUE(front);
  EXPECT_EQ(front->duration(), 0.75);
  ASSERT_EQ(front->values().size(), 3u);
  for (int i = 0; i < 3; ++i)
    EXPECT_TRUE(near(front->values()[i].value<CATransform3D>(), rotation(-M_PI_2 * i * 0.5)));
  const auto side = std::dynamic_pointer_cast<CAKeyframeAnimation>(c->side()->animationForKey("transform"));
  ASSERT_TRUE(side);
  EXPECT_TRUE(near(side->values()[0].value<CATransform3D>(), rotation(-M_PI_2)));
  const auto shadow = std::dynamic_pointer_cast<CAKeyframeAnimation>(c->coverShadow()->animationForKey("opacity"));
  ASSERT_TRUE(shadow);
  EXPECT_NEAR(shadow->values()[0].toDouble(), 0.3, 1e-6);
  EXPECT_EQ(shadow->values()[2].toDouble(), 0); // -0.3, clamped
  EXPECT_TRUE(c->coverShadow()->animationForKey("position"));
  EXPECT_TRUE(c->inside()->animationForKey("transform"));
  const auto mask = std::dynamic_pointer_cast<CAKeyframeAnimation>(c->contentMask()->animationForKey("path"));
  ASSERT_TRUE(mask);
  EXPECT_EQ(CGPathGetBoundingBox(mask->values()[2].value<CGPathRef>()), CGRectMake(0, 0, 1024, 1024));

  // A basic opening on its own is not attached; its from and to values are mapped.
  auto basic = CABasicAnimation::animationWithKeyPath("openingProgress");
  basic->setFromValue(1.0);
  basic->setToValue(0.0);
  c->addAnimationForKey(basic, "close");
  EXPECT_FALSE(c->animationForKey("close"));
  const auto closing = std::dynamic_pointer_cast<CABasicAnimation>(c->front()->animationForKey("transform"));
  ASSERT_TRUE(closing);
  EXPECT_TRUE(near(closing->fromValue().value<CATransform3D>(), rotation(-M_PI_2)));
  EXPECT_TRUE(near(closing->toValue().value<CATransform3D>(), rotation(0)));
}

TEST_F(QVBookCoverTest, CoverPictures) {
  for (const float progress : {0.0f, 0.5f, 1.0f}) {
    SCOPED_TRACE(progress);
    auto root = CALayer::layer();
    root->setFrame(CGRectMake(0, 0, 320, 240));
    root->setBackgroundColor(CGColorCreateGenericGray(0.85, 1));
    const auto c = cover(CGRectMake(110, 20, 150, 200));
    c->bookContent()->setBackgroundColor(CGColorCreateGenericRGB(0.98, 0.9, 0.6, 1));
    c->front()->setBackgroundColor(CGColorCreateGenericRGB(0.15, 0.3, 0.7, 1));
    root->addSublayer(c);
    c->setOpeningProgress(progress);
    root->layoutIfNeeded();
    c->layoutIfNeeded();
    EXPECT_TRUE(matchesGolden(CACompositor::renderImage(*root, CGSizeMake(320, 240), 1),
                              QStringLiteral("book-cover-%1").arg(int(progress * 100))));
  }
}
