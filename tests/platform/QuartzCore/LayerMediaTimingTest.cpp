#include "LumoraTest.h"

#include "CoreGraphics/CGColor.h"
#include "QuartzCore/CABasicAnimation.h"
#include "QuartzCore/CACompositor.h"

#include <cfloat>
#include <cmath>

using namespace lumora::test;

namespace {

class LayerMediaTimingTest : public LumoraTest {};

// A root with a red square whose opacity runs from 0 to 1 over the first second of the root's
// time, and stays at 1 after.
struct Fading {
  CALayerPtr root = CALayer::layer();
  CALayerPtr square = CALayer::layer();
  Fading() {
    root->setBounds(CGRectMake(0, 0, 10, 10));
    root->setPosition(CGPointMake(5, 5));
    square->setFrame(CGRectMake(0, 0, 10, 10));
    square->setBackgroundColor(CGColorCreateGenericRGB(1, 0, 0, 1));
    root->addSublayer(square);
    auto fade = CABasicAnimation::animationWithKeyPath(QStringLiteral("opacity"));
    fade->setFromValue(0.0);
    fade->setToValue(1.0);
    fade->setDuration(1);
    fade->setBeginTime(1e-100); // the start of the layer's time
    fade->setRemovedOnCompletion(false);
    fade->setFillMode(kCAFillModeForwards);
    square->addAnimationForKey(fade, QStringLiteral("fade"));
  }
  double opacity() const { return square->presentationLayer()->opacity(); }
  int alpha() const { return qAlpha(CACompositor::renderImage(*root, CGSizeMake(10, 10), 1).pixel(5, 5)); }
};

TEST_F(LayerMediaTimingTest, RepeatCountAndDurationCycleTheLayersTimeOnTheClock) {
  const struct {
    const char *name;
    double duration;
    float repeatCount;
    double at;
    double opacity;
  } cases[] = {
      {"within the first cycle", 1.25, FLT_MAX, 0.5, 0.5},
      {"a later cycle starts over", 1.25, FLT_MAX, 1.65, 0.4},
      {"for ever, far on", 1.25, HUGE_VALF, 10.25, 0.25},
      {"two cycles, in the second", 1.25, 2, 2.0, 0.75},
      {"two cycles, past them the end holds", 1.25, 2, 3.0, 1.0},
      {"half a cycle ends part way", 1.25, 0.5, 3.0, 0.625},
      {"no repeat count is one cycle", 1.25, 0, 1.5, 1.0},
      {"no duration leaves the time unbounded", 0, FLT_MAX, 1.5, 1.0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Fading f;
    f.root->setDuration(c.duration);
    f.root->setRepeatCount(c.repeatCount);
    f.root->setBeginTime(CACurrentMediaTime());
    advance(c.at);
    EXPECT_NEAR(f.opacity(), c.opacity, 1e-6);
    // The compositor paints the same moment.
    EXPECT_NEAR(f.alpha(), 255 * c.opacity, 1.5);
  }
}

TEST_F(LayerMediaTimingTest, ASpeedAndOffsetApplyBeforeTheCycle) {
  Fading f;
  f.root->setDuration(1);
  f.root->setRepeatCount(FLT_MAX);
  f.root->setSpeed(2);
  f.root->setTimeOffset(0.25);
  f.root->setBeginTime(CACurrentMediaTime());
  advance(0.25); // 0.5 s of the root's time, plus the offset
  EXPECT_NEAR(f.opacity(), 0.75, 1e-6);
  advance(0.25); // wrapped: 1.25 → 0.25
  EXPECT_NEAR(f.opacity(), 0.25, 1e-6);
  EXPECT_NEAR(f.root->convertTimeFromLayer(CACurrentMediaTime(), nullptr), 0.25, 1e-6);
  // A held layer keeps its moment.
  f.root->setSpeed(0);
  f.root->setTimeOffset(0.6);
  advance(3);
  EXPECT_NEAR(f.opacity(), 0.6, 1e-6);
  // Bad values do no harm: a negative or non-finite duration is none, a negative count one cycle.
  f.root->setDuration(-1);
  EXPECT_EQ(f.root->duration(), 0);
  f.root->setDuration(NAN);
  EXPECT_EQ(f.root->duration(), 0);
  f.root->setRepeatCount(-3);
  EXPECT_EQ(f.root->repeatCount(), 0);
}

TEST_F(LayerMediaTimingTest, AMaskRunsOnTheTimeOfTheLayerItMasks) {
  Fading f;
  const auto owner = CALayer::layer();
  owner->setFrame(CGRectMake(0, 0, 10, 10));
  owner->setMask(f.root);
  owner->setSpeed(0);
  owner->setTimeOffset(0.25);
  advance(3);
  EXPECT_NEAR(f.opacity(), 0.25, 1e-6);
  owner->setTimeOffset(0.75);
  advance(0.1);
  EXPECT_NEAR(f.opacity(), 0.75, 1e-6);
}

} // namespace
