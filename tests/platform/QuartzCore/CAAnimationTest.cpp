#include "LumoraTest.h"

#include "QuartzCore/CAAnimationGroup.h"
#include "QuartzCore/CABasicAnimation.h"
#include "QuartzCore/CACompositor.h"
#include "QuartzCore/CADisplayLink.h"
#include "QuartzCore/CAGradientLayer.h"
#include "QuartzCore/CAKeyframeAnimation.h"
#include "QuartzCore/CAShapeLayer.h"
#include "QuartzCore/CATransaction.h"
#include "QuartzCore/CATransition.h"
#include "UIKit/UIView.h"

#include <QStringList>

#include <cmath>

using namespace lumora::test;

namespace {

class CAAnimationTest : public LumoraTest {};

UIViewPtr view(CGFloat x, CGFloat y, CGFloat w, CGFloat h) { return std::make_shared<UIView>(CGRectMake(x, y, w, h)); }

CGRect presentationFrame(const UIViewPtr &v) { return v->layer()->presentationLayer()->frame(); }

TEST_F(CAAnimationTest, BlockMovesThePresentationAndChainsCompletionsInOrder) {
  auto v = view(0, 0, 100, 100);
  QStringList order;
  UIView::animateWithDurationDelayOptionsAnimationsCompletion(
      0.3, 0, UIViewAnimationOptionCurveEaseInOut, [&] { v->setFrame(CGRectMake(100, 0, 100, 100)); },
      [&](bool finished) {
        order << QStringLiteral("first %1").arg(finished);
        UIView::animateWithDuration(
            0.2, [&] { v->setAlpha(0.5); }, [&](bool f) { order << QStringLiteral("second %1").arg(f); });
      });
  // The model changes at once; the presentation moves.
  EXPECT_EQ(v->frame(), CGRectMake(100, 0, 100, 100));
  EXPECT_EQ(presentationFrame(v).origin.x, 0);
  advance(0.15);
  // Half the time of an ease-in-out curve is half the way.
  EXPECT_NEAR(presentationFrame(v).origin.x, 50, 1e-3);
  advance(0.1);
  EXPECT_GT(presentationFrame(v).origin.x, 90);
  EXPECT_TRUE(order.isEmpty());
  advance(0.1);
  EXPECT_EQ(order, QStringList{QStringLiteral("first 1")});
  EXPECT_EQ(presentationFrame(v).origin.x, 100);
  advance(0.05);
  EXPECT_LT(v->layer()->presentationLayer()->opacity(), 1.0f);
  advance(0.3);
  EXPECT_EQ(order, QStringList({QStringLiteral("first 1"), QStringLiteral("second 1")}));
  EXPECT_TRUE(v->layer()->animationKeys().isEmpty());
}

// In a view block only keys that move between values animate; those that switch (hidden,
// contents, clipping) change on screen at once.
TEST_F(CAAnimationTest, ViewBlocksAnimateOnlyKeysThatMoveBetweenValues) {
  QImage picture(4, 4, QImage::Format_ARGB32_Premultiplied);
  picture.fill(Qt::blue);
  struct Case {
    const char *key;
    std::function<void(UIView &)> change;
    bool animates;
  };
  const std::vector<Case> cases = {
      {"position", [](UIView &v) { v.setCenter(CGPointMake(30, 30)); }, true},
      {"bounds", [](UIView &v) { v.setBounds(CGRectMake(0, 0, 20, 20)); }, true},
      {"transform", [](UIView &v) { v.setTransform(CGAffineTransformMakeScale(2, 2)); }, true},
      {"opacity", [](UIView &v) { v.setAlpha(0.5); }, true},
      {"backgroundColor", [](UIView &v) { v.setBackgroundColor(UIColor::colorWithRed(0, 1, 0, 1)); }, true},
      {"contentsRect", [](UIView &v) { v.layer()->setContentsRect(CGRectMake(0, 0, 0.5, 0.5)); }, true},
      {"cornerRadius", [](UIView &v) { v.layer()->setCornerRadius(3); }, true},
      {"shadowOpacity", [](UIView &v) { v.layer()->setShadowOpacity(0.5); }, true},
      {"hidden", [](UIView &v) { v.setHidden(true); }, false},
      {"masksToBounds", [](UIView &v) { v.setClipsToBounds(true); }, false},
      {"contents", [&](UIView &v) { v.layer()->setContents(std::make_shared<CGImage>(picture, false)); }, false},
      {"doubleSided", [](UIView &v) { v.layer()->setDoubleSided(false); }, false},
  };
  for (const Case &c : cases) {
    auto v = view(0, 0, 10, 10);
    v->setBackgroundColor(UIColor::colorWithRed(1, 0, 0, 1));
    int completions = 0;
    UIView::animateWithDuration(
        0.3, [&] { c.change(*v); }, [&](bool) { ++completions; });
    EXPECT_EQ(v->layer()->animationKeys().contains(QString::fromLatin1(c.key)), c.animates) << c.key;
    if (!c.animates) {
      EXPECT_TRUE(v->layer()->animationKeys().isEmpty()) << c.key;
      processEvents();
      EXPECT_EQ(completions, 1) << c.key << ": nothing to wait for";
    }
  }
  // A view hidden in a block is gone from the next picture.
  auto root = view(0, 0, 20, 20);
  auto child = view(0, 0, 20, 20);
  child->setBackgroundColor(UIColor::colorWithRed(1, 0, 0, 1));
  root->addSubview(child);
  (void)CACompositor::renderImage(*root->layer(), {20, 20}, 1);
  UIView::animateWithDuration(0.3, [&] {
    child->setHidden(true);
    child->setClipsToBounds(true);
  });
  EXPECT_TRUE(child->layer()->presentationLayer()->isHidden());
  advance(0.1);
  EXPECT_EQ(CACompositor::renderImage(*root->layer(), {20, 20}, 1).pixelColor(10, 10).alpha(), 0);
}

TEST_F(CAAnimationTest, ReplacementStopsTheOldOnceAndStartsWhereAsked) {
  struct Case {
    NSUInteger options;
    double expectedStart; // x of the presentation just after the second block
  };
  // From the current state: where the first animation had got to; else from the old target.
  for (const Case c : {Case{UIViewAnimationOptionBeginFromCurrentState, 50}, Case{0, 100}}) {
    auto v = view(0, 0, 10, 10);
    QStringList log;
    UIView::animateWithDurationDelayOptionsAnimationsCompletion(
        0.2, 0, UIViewAnimationOptionCurveLinear, [&] { v->setCenter(CGPointMake(105, 5)); },
        [&](bool f) { log << QStringLiteral("a %1").arg(f); });
    advance(0.1);
    UIView::animateWithDurationDelayOptionsAnimationsCompletion(
        0.2, 0, c.options | UIViewAnimationOptionCurveLinear, [&] { v->setCenter(CGPointMake(205, 5)); },
        [&](bool f) { log << QStringLiteral("b %1").arg(f); });
    EXPECT_NEAR(v->layer()->presentationLayer()->position().x - 5, c.expectedStart, 1e-3) << c.options;
    EXPECT_TRUE(log.isEmpty()); // never inside the call
    advance(0.3);
    EXPECT_EQ(log, QStringList({QStringLiteral("a 0"), QStringLiteral("b 1")})) << c.options;
  }
}

TEST_F(CAAnimationTest, NothingToAnimateCompletesOnTheNextTurn) {
  auto v = view(0, 0, 10, 10);
  struct Case {
    double duration;
    std::function<void()> block;
  };
  const std::vector<Case> cases = {{0.3, [] {}},
                                   {0, [&] { v->setAlpha(0.2); }},
                                   {-1, [&] { v->setAlpha(0.4); }},
                                   {0.3, [&] { UIView::performWithoutAnimation([&] { v->setAlpha(0.6); }); }}};
  for (const Case &c : cases) {
    int calls = 0;
    bool finished = false;
    UIView::animateWithDuration(c.duration, c.block, [&](bool f) {
      ++calls;
      finished = f;
    });
    EXPECT_EQ(calls, 0);
    processEvents();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(finished);
    EXPECT_TRUE(v->layer()->animationKeys().isEmpty());
  }
  UIView::setAnimationsEnabled(false);
  bool done = false;
  UIView::animateWithDuration(
      1, [&] { v->setAlpha(1); }, [&](bool) { done = true; });
  UIView::setAnimationsEnabled(true);
  EXPECT_TRUE(v->layer()->animationKeys().isEmpty());
  processEvents();
  EXPECT_TRUE(done);
}

TEST_F(CAAnimationTest, ImplicitAnimationsOnlyForStandaloneLayersOnScreen) {
  auto root = CALayer::layer();
  root->setBounds(CGRectMake(0, 0, 10, 10));
  auto standalone = CALayer::layer();
  root->addSublayer(standalone);
  auto v = view(0, 0, 10, 10);
  root->addSublayer(v->layer());
  standalone->setOpacity(0.5); // not yet on screen: no animation
  EXPECT_TRUE(standalone->animationKeys().isEmpty());
  (void)CACompositor::renderImage(*root, {10, 10}, 1);
  standalone->setOpacity(1);
  v->setAlpha(0.5); // a view's layer outside a block: none
  ASSERT_EQ(standalone->animationKeys(), QStringList{QStringLiteral("opacity")});
  EXPECT_TRUE(v->layer()->animationKeys().isEmpty());
  EXPECT_NEAR(standalone->animationForKey(QStringLiteral("opacity"))->duration(), 0.25, 1e-12);
  advance(0.125);
  EXPECT_NEAR(standalone->presentationLayer()->opacity(), 0.75, 0.1);
  advance(0.2);
  EXPECT_TRUE(standalone->animationKeys().isEmpty());
  // Disabled by the transaction.
  CATransaction::begin();
  CATransaction::setDisableActions(true);
  standalone->setPosition(CGPointMake(3, 3));
  CATransaction::commit();
  EXPECT_TRUE(standalone->animationKeys().isEmpty());
  // Inside a view block a standalone layer takes the block's duration.
  UIView::animateWithDuration(0.6, [&] { standalone->setZPosition(4); });
  ASSERT_TRUE(standalone->animationForKey(QStringLiteral("zPosition")));
  EXPECT_NEAR(standalone->animationForKey(QStringLiteral("zPosition"))->duration(), 0.6, 1e-12);
}

// A frame of a tree is never current while a layer deep in it animates, however its animation
// was put in and however it ends; with two animating, one ending leaves the other animating.
TEST_F(CAAnimationTest, AFrameIsStaleWhileAnyLayerInItsTreeAnimatesHoweverTheAnimationEnds) {
  const auto fade = [](double duration) {
    auto a = CABasicAnimation::animationWithKeyPath(QStringLiteral("opacity"));
    a->setFromValue(0.0f);
    a->setToValue(1.0f);
    a->setDuration(duration);
    return a;
  };
  struct Tree {
    CALayerPtr root = CALayer::layer(), group = CALayer::layer(), deep = CALayer::layer(), other = CALayer::layer();
  };
  const struct {
    const char *name;
    std::function<void(Tree &)> end;
  } cases[] = {
      {"it completes", [this](Tree &) { advance(0.6); }},
      {"it is removed by its key", [](Tree &t) { t.deep->removeAnimationForKey(QStringLiteral("fade")); }},
      {"all are removed", [](Tree &t) { t.deep->removeAllAnimations(); }},
      {"its layer goes while animating",
       [](Tree &t) {
         t.deep->removeFromSuperlayer();
         t.deep.reset();
       }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Tree t;
    t.root->setBounds(CGRectMake(0, 0, 10, 10));
    t.root->addSublayer(t.group);
    t.group->addSublayer(t.deep);
    t.root->addSublayer(t.other);
    QImage frame(10, 10, QImage::Format_ARGB32_Premultiplied);
    CACompositor::FrameCache cache;
    CACompositor::renderFrame(*t.root, frame, 1, cache);
    const auto current = [&] { return CACompositor::isFrameCurrent({t.root.get()}, frame.size(), 1, cache); };
    ASSERT_TRUE(current());
    t.deep->addAnimationForKey(fade(0.5), QStringLiteral("fade"));
    t.deep->addAnimationForKey(fade(0.5), QStringLiteral("fade")); // in place of the first
    t.other->addAnimationForKey(fade(1), QString());
    CACompositor::renderFrame(*t.root, frame, 1, cache);
    EXPECT_FALSE(current()) << "animating";
    c.end(t);
    CACompositor::renderFrame(*t.root, frame, 1, cache);
    EXPECT_FALSE(current()) << "the other still animates";
    advance(1.1);
    CACompositor::renderFrame(*t.root, frame, 1, cache);
    EXPECT_TRUE(current()) << "nothing animates any more";
  }
}

TEST_F(CAAnimationTest, BasicAnimationTimingTable) {
  struct Case {
    float repeat;
    bool autoreverses;
    double at;
    double expected; // opacity, linear from 0 to 1 over 1 s
    double offset = 0;
  };
  const Case cases[] = {{0, false, 0.25, 0.25},
                        {0, false, 1.5, 1 /* removed: model */},
                        {2, false, 1.5, 0.5},
                        {0, true, 1.5, 0.5},
                        {0.5, false, 0.4, 0.4},
                        {HUGE_VALF, false, 7.75, 0.75},
                        // The offset starts part way and wraps round within the same span: half a
                        // reversing cycle begun at its turn plays the run backwards once.
                        {0, false, 0.25, 0.75, 0.5},
                        {0, false, 0.75, 0.25, 0.5},
                        {0.5, true, 0.25, 0.75, 1},
                        {0.5, true, 0.9, 0.1, 1}};
  for (const Case &c : cases) {
    auto l = CALayer::layer();
    auto a = CABasicAnimation::animationWithKeyPath(QStringLiteral("opacity"));
    a->setFromValue(0.0);
    a->setToValue(1.0);
    a->setDuration(1);
    a->setRepeatCount(c.repeat);
    a->setAutoreverses(c.autoreverses);
    a->setTimeOffset(c.offset);
    l->addAnimationForKey(a, QStringLiteral("fade"));
    advance(c.at);
    EXPECT_NEAR(l->presentationLayer()->opacity(), c.expected, 1e-6) << c.repeat << " " << c.at << " " << c.offset;
  }
}

TEST_F(CAAnimationTest, DelegateHearsStartAndOneStop) {
  struct Delegate : CAAnimationDelegate {
    QStringList log;
    void animationDidStart(const CAAnimationPtr &) override { log << QStringLiteral("start"); }
    void animationDidStop(const CAAnimationPtr &, bool f) override { log << QStringLiteral("stop %1").arg(f); }
  };
  auto d = std::make_shared<Delegate>();
  auto l = CALayer::layer();
  auto a = CABasicAnimation::animationWithKeyPath(QStringLiteral("position.x"));
  a->setToValue(10.0);
  a->setDuration(0.5);
  a->setDelegate(d);
  l->addAnimationForKey(a, QStringLiteral("move"));
  a->setDuration(5); // the layer holds a copy
  advance(0.1);
  EXPECT_EQ(d->log, QStringList{QStringLiteral("start")});
  EXPECT_NEAR(l->presentationLayer()->position().x, 2, 1e-6);
  l->removeAnimationForKey(QStringLiteral("move"));
  l->removeAllAnimations();
  advance(1);
  EXPECT_EQ(d->log, QStringList({QStringLiteral("start"), QStringLiteral("stop 0")}));
  // Unknown key paths are accepted and move nothing.
  auto odd = CABasicAnimation::animationWithKeyPath(QStringLiteral("openingProgress"));
  odd->setToValue(1.0);
  l->addAnimationForKey(odd, QStringLiteral("open"));
  EXPECT_EQ(l->animationKeys(), QStringList{QStringLiteral("open")});
  advance(1);
  EXPECT_TRUE(l->animationKeys().isEmpty());
}

TEST_F(CAAnimationTest, RemovingAViewCancelsItsAnimationsAndCompletionMayAnimateAgain) {
  auto parent = view(0, 0, 100, 100);
  auto v = view(0, 0, 10, 10);
  parent->addSubview(v);
  QStringList log;
  UIView::animateWithDuration(
      0.5, [&] { v->setAlpha(0); }, [&](bool f) { log << QStringLiteral("fade %1").arg(f); });
  v->removeFromSuperview();
  advance(0.1);
  EXPECT_EQ(log, QStringList{QStringLiteral("fade 0")});
  advance(1);
  EXPECT_EQ(log.size(), 1);
  // A completion that animates its own key again.
  auto w = view(0, 0, 10, 10);
  int rounds = 0;
  std::function<void(bool)> again = [&](bool) {
    if (++rounds < 3)
      UIView::animateWithDuration(
          0.1, [&] { w->setAlpha(w->alpha() == 1 ? 0 : 1); }, again);
  };
  UIView::animateWithDuration(
      0.1, [&] { w->setAlpha(0); }, again);
  advance(1);
  EXPECT_EQ(rounds, 3);
  EXPECT_TRUE(w->layer()->animationKeys().isEmpty());
}

TEST_F(CAAnimationTest, TransactionCompletionWaitsForItsAnimations) {
  auto l = CALayer::layer();
  bool done = false;
  CATransaction::begin();
  CATransaction::setCompletionBlock([&] { done = true; });
  auto a = CABasicAnimation::animationWithKeyPath(QStringLiteral("opacity"));
  a->setDuration(0.3);
  l->addAnimationForKey(a, QStringLiteral("o"));
  CATransaction::commit();
  processEvents();
  EXPECT_FALSE(done);
  advance(0.4);
  EXPECT_TRUE(done);
}

TEST_F(CAAnimationTest, LayerTimePausesAndResumesItsTree) {
  auto parent = CALayer::layer();
  auto child = CALayer::layer();
  parent->addSublayer(child);
  const auto fade = [](const CALayerPtr &l) {
    auto a = CABasicAnimation::animationWithKeyPath(QStringLiteral("opacity"));
    a->setFromValue(0.0);
    a->setToValue(1.0);
    a->setDuration(1);
    l->addAnimationForKey(a, QStringLiteral("fade"));
  };
  fade(parent);
  fade(child);
  advance(0.25);
  // Pausing: the layer's time stands at what it was.
  const double paused = parent->convertTimeFromLayer(CACurrentMediaTime(), nullptr);
  parent->setSpeed(0);
  parent->setTimeOffset(paused);
  advance(2);
  EXPECT_NEAR(parent->presentationLayer()->opacity(), 0.25, 1e-3);
  EXPECT_NEAR(child->presentationLayer()->opacity(), 0.25, 1e-3); // the sublayer's time stands too
  EXPECT_EQ(parent->animationKeys(), QStringList{QStringLiteral("fade")});
  // Resuming where it stood.
  parent->setSpeed(1);
  parent->setTimeOffset(0);
  parent->setBeginTime(0);
  parent->setBeginTime(parent->convertTimeFromLayer(CACurrentMediaTime(), nullptr) - paused);
  advance(0.25);
  EXPECT_NEAR(parent->presentationLayer()->opacity(), 0.5, 1e-3);
  EXPECT_NEAR(child->presentationLayer()->opacity(), 0.5, 1e-3);
  advance(0.6);
  EXPECT_TRUE(parent->animationKeys().isEmpty());
  EXPECT_TRUE(child->animationKeys().isEmpty());
}

TEST_F(CAAnimationTest, TimeConvertsBetweenLayers) {
  auto root = CALayer::layer(), fast = CALayer::layer(), leaf = CALayer::layer(), other = CALayer::layer();
  root->addSublayer(fast);
  fast->addSublayer(leaf);
  root->addSublayer(other);
  fast->setSpeed(2);
  fast->setBeginTime(10);
  leaf->setTimeOffset(5);
  other->setSpeed(0.5f);
  EXPECT_DOUBLE_EQ(fast->convertTimeFromLayer(14, nullptr), 8);
  EXPECT_DOUBLE_EQ(leaf->convertTimeFromLayer(14, nullptr), 13);
  EXPECT_DOUBLE_EQ(leaf->convertTimeToLayer(13, nullptr), 14);
  EXPECT_DOUBLE_EQ(other->convertTimeFromLayer(13, leaf.get()), 7);
  EXPECT_DOUBLE_EQ(leaf->convertTimeFromLayer(7, other.get()), 13);
  EXPECT_DOUBLE_EQ(leaf->convertTimeToLayer(13, other.get()), 7);
  fast->setSpeed(0); // stopped: every moment of it is its begin time above
  EXPECT_DOUBLE_EQ(root->convertTimeFromLayer(123, fast.get()), 10);
}

// A cover that keeps its progress and shares its front sublayer with its presentation copies.
class Cover : public CALayer {
public:
  Cover() : front(CALayer::layer()) {}
  explicit Cover(const Cover &layer) : CALayer(layer), progress(layer.progress), front(layer.front) {}
  CALayerPtr makePresentationCopy() const override { return std::make_shared<Cover>(*this); }
  double progress = 0;
  CALayerPtr front;
};

TEST_F(CAAnimationTest, PresentationCopiesKeepTheirKindAndSharedSublayersAndKnowTheirModel) {
  auto cover = std::make_shared<Cover>();
  cover->addSublayer(cover->front);
  cover->progress = 0.5;
  cover->setSpeed(2);
  auto a = CABasicAnimation::animationWithKeyPath(QStringLiteral("opacity"));
  a->setFromValue(0.0);
  a->setToValue(1.0);
  a->setDuration(1);
  cover->addAnimationForKey(a, QStringLiteral("fade"));
  advance(0.25);
  const auto shown = std::dynamic_pointer_cast<Cover>(cover->presentationLayer());
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->progress, 0.5);
  EXPECT_EQ(shown->front, cover->front);   // shared, not copied
  EXPECT_TRUE(shown->sublayers().empty()); // the tree stays the model's
  EXPECT_EQ(cover->front->superlayer(), cover);
  EXPECT_NEAR(shown->opacity(), 0.5, 1e-3); // at twice the speed
  EXPECT_EQ(shown->speed(), 2);
  EXPECT_EQ(shown->modelLayer(), cover) << "a copy knows what it shows";
  EXPECT_EQ(cover->modelLayer(), cover);
  auto gradient = CAGradientLayer::layer();
  gradient->setColors({CGColorCreateGenericGray(0, 1)});
  const auto shownGradient = std::dynamic_pointer_cast<CAGradientLayer>(gradient->presentationLayer());
  ASSERT_TRUE(shownGradient);
  EXPECT_EQ(shownGradient->colors().size(), 1u);
}

TEST_F(CAAnimationTest, DisplayLinksTickSixtyTimesAVirtualSecond) {
  int ticks = 0;
  double last = 0;
  bool steady = true;
  auto link = CADisplayLink::displayLinkWithTargetSelector([&](const CADisplayLinkPtr &l) {
    if (ticks > 0 && std::fabs(l->timestamp() - last - l->duration()) > 1e-6) steady = false;
    last = l->timestamp();
    ++ticks;
  });
  link->addToRunLoopForMode(NSRunLoop::mainRunLoop(), NSRunLoopCommonModes);
  advance(1.0);
  EXPECT_EQ(ticks, 60);
  EXPECT_TRUE(steady);
  EXPECT_NEAR(last, CACurrentMediaTime(), 1e-6);
  link->setPaused(true);
  advance(0.5);
  EXPECT_EQ(ticks, 60);
  link->setPaused(false);
  advance(0.5);
  EXPECT_EQ(ticks, 90);
  link->invalidate();
  advance(0.5);
  EXPECT_EQ(ticks, 90);
}

TEST_F(CAAnimationTest, DisplayLinksInvalidatedOrAddedInTheirCallback) {
  std::weak_ptr<CADisplayLink> gone;
  int first = 0, second = 0;
  CADisplayLinkPtr added;
  {
    auto link = CADisplayLink::displayLinkWithTargetSelector([&](const CADisplayLinkPtr &l) {
      ++first;
      if (first == 3) {
        added = CADisplayLink::displayLinkWithTargetSelector([&](const CADisplayLinkPtr &) { ++second; });
        added->addToRunLoopForMode(NSRunLoop::mainRunLoop(), NSDefaultRunLoopMode);
        l->invalidate();
      }
    });
    link->addToRunLoopForMode(NSRunLoop::mainRunLoop(), NSDefaultRunLoopMode);
    gone = link;
  }
  EXPECT_FALSE(gone.expired()); // the run loop holds it
  advance(0.5);
  EXPECT_EQ(first, 3);
  EXPECT_EQ(second, 27);
  EXPECT_TRUE(gone.expired()); // let go once invalidated
  added->invalidate();
}

TEST_F(CAAnimationTest, KeyframesFollowTheirTimesAndSegmentCurves) {
  struct Case {
    const char *what;
    std::vector<double> keyTimes;
    bool easeFirst;
    double at, expected; // x of the presentation position `at` seconds in
  };
  const Case cases[] = {
      {"even", {}, false, 0.25, 5},
      {"even", {}, false, 0.75, 25},
      {"key times", {0, 0.8, 1}, false, 0.4, 5},
      {"key times", {0, 0.8, 1}, false, 0.9, 25},
      {"not one per value: even", {0, 1}, false, 0.75, 25},
      {"eased first segment",
       {},
       true,
       0.25,
       10 * CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionEaseIn)->evaluate(0.5)},
      {"eased first only", {}, true, 0.75, 25},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(c.at));
    auto layer = CALayer::layer();
    auto a = CAKeyframeAnimation::animationWithKeyPath(QStringLiteral("position.x"));
    a->setValues({0.0, 10.0, 40.0});
    a->setKeyTimes(c.keyTimes);
    if (c.easeFirst) a->setTimingFunctions({CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionEaseIn)});
    a->setDuration(1);
    layer->addAnimationForKey(a, QStringLiteral("slide"));
    advance(c.at);
    EXPECT_NEAR(layer->presentationLayer()->position().x, c.expected, 1e-4);
    layer->removeAllAnimations();
    processEvents();
  }
}

TEST_F(CAAnimationTest, RotateZValuesAddToTheModelTransform) {
  auto layer = CALayer::layer();
  layer->setTransform(CATransform3DMakeTranslation(10, 0, 0));
  auto a = CAKeyframeAnimation::animationWithKeyPath(QStringLiteral("transform"));
  a->setValues({0.0, M_PI / 2});
  a->setValueFunction(kCAValueFunctionRotateZ);
  a->setAdditive(true);
  a->setDuration(1);
  layer->addAnimationForKey(a, QStringLiteral("spin"));
  advance(0.5);
  const CATransform3D expected =
      CATransform3DConcat(CATransform3DMakeRotation(M_PI / 4, 0, 0, 1), CATransform3DMakeTranslation(10, 0, 0));
  const CATransform3D shown = layer->presentationLayer()->transform();
  for (int i = 0; i < 16; ++i)
    EXPECT_NEAR((&shown.m11)[i], (&expected.m11)[i], 1e-9) << i;
  advance(0.6);
  EXPECT_TRUE(CATransform3DEqualToTransform(layer->presentationLayer()->transform(), layer->transform()));
}

TEST_F(CAAnimationTest, GroupRunsItsChildrenInItsTime) {
  struct Stops : CAAnimationDelegate {
    QStringList log;
    void animationDidStop(const CAAnimationPtr &, bool finished) override {
      log << QStringLiteral("stop %1").arg(finished);
    }
  };
  auto stops = std::make_shared<Stops>();
  auto layer = CALayer::layer();
  auto fade = CABasicAnimation::animationWithKeyPath(QStringLiteral("opacity"));
  fade->setFromValue(0.0);
  fade->setToValue(1.0); // no duration: the group's
  auto slide = CAKeyframeAnimation::animationWithKeyPath(QStringLiteral("position.x"));
  slide->setValues({0.0, 100.0});
  slide->setBeginTime(0.5);
  slide->setDuration(0.5);
  auto group = CAAnimationGroup::animation();
  group->setAnimations({fade, slide});
  group->setDuration(1);
  group->setDelegate(stops);
  layer->addAnimationForKey(group, QStringLiteral("open"));
  fade->setToValue(0.5); // added as a copy: later edits change nothing
  advance(0.25);
  EXPECT_NEAR(layer->presentationLayer()->opacity(), 0.25, 1e-6);
  EXPECT_EQ(layer->presentationLayer()->position().x, 0); // not begun
  advance(0.5);
  EXPECT_NEAR(layer->presentationLayer()->opacity(), 0.75, 1e-6);
  EXPECT_NEAR(layer->presentationLayer()->position().x, 50, 1e-6);
  EXPECT_TRUE(stops->log.isEmpty());
  advance(0.3);
  EXPECT_EQ(stops->log, QStringList{QStringLiteral("stop 1")});
  EXPECT_TRUE(layer->animationKeys().isEmpty());
}

TEST_F(CAAnimationTest, AFrameCallsDisplayLinksBeforeItsAnimations) {
  struct Stops : CAAnimationDelegate {
    QStringList *log;
    void animationDidStop(const CAAnimationPtr &, bool) override { *log << QStringLiteral("stop"); }
  };
  QStringList log;
  auto layer = CALayer::layer();
  auto stops = std::make_shared<Stops>();
  stops->log = &log;
  auto a = CABasicAnimation::animationWithKeyPath(QStringLiteral("opacity"));
  a->setFromValue(0.0);
  a->setToValue(1.0);
  a->setDuration(1.5 / 60);
  a->setDelegate(stops);
  layer->addAnimationForKey(a, QStringLiteral("fade"));
  auto link =
      CADisplayLink::displayLinkWithTargetSelector([&](const CADisplayLinkPtr &) { log << QStringLiteral("link"); });
  link->addToRunLoopForMode(NSRunLoop::mainRunLoop(), NSRunLoopCommonModes);
  advance(3.0 / 60);
  EXPECT_EQ(log, QStringList({"link", "link", "stop", "link"}));
  link->invalidate();
}

} // namespace

namespace {

QColor pixel(CALayer &root, int x, int y) {
  return CACompositor::renderImage(root, {root.bounds().size.width, root.bounds().size.height}, 1).pixelColor(x, y);
}

void expectColor(const QColor &got, int r, int g, int b, int a = 255) {
  EXPECT_NEAR(got.red(), r, 2);
  EXPECT_NEAR(got.green(), g, 2);
  EXPECT_NEAR(got.blue(), b, 2);
  EXPECT_NEAR(got.alpha(), a, 2);
}

class StopLog : public CAAnimationDelegate {
public:
  QStringList log;
  void animationDidStop(const CAAnimationPtr &, bool finished) override {
    log << QStringLiteral("stop %1").arg(finished);
  }
};

} // namespace

TEST_F(CAAnimationTest, FadeTransitionDissolvesTheOldPictureIntoTheNextChange) {
  auto root = CALayer::layer();
  root->setFrame(CGRectMake(0, 0, 20, 10));
  auto layer = CALayer::layer();
  layer->setFrame(CGRectMake(0, 0, 20, 10));
  layer->setBackgroundColor(CGColorCreateGenericRGB(1, 0, 0, 1));
  auto dot = CALayer::layer(); // a sublayer that leaves with the change
  dot->setFrame(CGRectMake(15, 0, 5, 10));
  dot->setBackgroundColor(CGColorCreateGenericRGB(0, 1, 0, 1));
  layer->addSublayer(dot);
  root->addSublayer(layer);
  auto stops = std::make_shared<StopLog>();
  auto fade = CATransition::animation();
  fade->setDuration(1);
  fade->setTimingFunction(CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionLinear));
  fade->setDelegate(stops);
  CATransaction::begin();
  CATransaction::setDisableActions(true);
  layer->addAnimationForKey(fade, kCATransition);
  layer->setBackgroundColor(CGColorCreateGenericRGB(0, 0, 1, 1));
  dot->removeFromSuperlayer();
  CATransaction::commit();
  // Model values change at once; the picture starts as it was.
  expectColor(pixel(*root, 5, 5), 255, 0, 0);
  expectColor(pixel(*root, 17, 5), 0, 255, 0);
  advance(0.25);
  // Opaque into opaque stays opaque on the way.
  expectColor(pixel(*root, 5, 5), 191, 0, 64);
  expectColor(pixel(*root, 17, 5), 0, 191, 64);
  advance(0.5);
  expectColor(pixel(*root, 5, 5), 64, 0, 191);
  EXPECT_TRUE(stops->log.isEmpty());
  advance(0.3);
  expectColor(pixel(*root, 5, 5), 0, 0, 255);
  expectColor(pixel(*root, 17, 5), 0, 0, 255);
  EXPECT_EQ(stops->log, QStringList{QStringLiteral("stop 1")});
  EXPECT_TRUE(layer->animationKeys().isEmpty());
}

TEST_F(CAAnimationTest, CrossDissolveTransitionOfAView) {
  auto window = view(0, 0, 20, 10);
  auto v = view(0, 0, 20, 10);
  window->addSubview(v);
  v->setBackgroundColor(UIColor::colorWithRed(1, 0, 0, 1));
  auto inner = view(10, 0, 10, 10);
  inner->setBackgroundColor(UIColor::colorWithRed(0, 1, 0, 1));
  v->addSubview(inner);
  (void)pixel(*window->layer(), 0, 0); // on screen once: its changes would otherwise animate
  QStringList done;
  UIView::transitionWithViewDurationOptionsAnimationsCompletion(
      v, 0.4, UIViewAnimationOptionTransitionCrossDissolve | UIViewAnimationOptionCurveLinear,
      [&] {
        v->setBackgroundColor(UIColor::colorWithRed(0, 0, 1, 1));
        inner->setFrame(CGRectMake(0, 0, 10, 10));
      },
      [&](bool finished) { done << QStringLiteral("done %1").arg(finished); });
  // The changes themselves do not move: only the pictures blend.
  EXPECT_EQ(inner->layer()->presentationLayer()->frame(), CGRectMake(0, 0, 10, 10));
  advance(0.2);
  expectColor(pixel(*window->layer(), 5, 5), 128, 128, 0);  // red into green
  expectColor(pixel(*window->layer(), 15, 5), 0, 128, 128); // green into blue
  EXPECT_TRUE(done.isEmpty());
  advance(0.25);
  EXPECT_EQ(done, QStringList{QStringLiteral("done 1")});
  expectColor(pixel(*window->layer(), 15, 5), 0, 0, 255);

  // Without a drawn transition kind the changes happen at once and the completion follows a turn later.
  UIView::transitionWithViewDurationOptionsAnimationsCompletion(
      v, 0.4, UIViewAnimationOptionTransitionNone, [&] { v->setAlpha(0.5); },
      [&](bool finished) { done << QStringLiteral("plain %1").arg(finished); });
  EXPECT_EQ(v->layer()->presentationLayer()->opacity(), 0.5f);
  EXPECT_EQ(done.size(), 1);
  processEvents();
  EXPECT_EQ(done.last(), QStringLiteral("plain 1"));
}

namespace {

// Hears a begin/commit block's notices, in order.
struct NoticeLog {
  QStringList lines;
  void blockNamed(const QString &id, void *context, double duration, NSInteger curve,
                  const std::shared_ptr<NoticeLog> &self, const std::function<void()> &changes) {
    UIView::beginAnimations(id, context);
    UIView::setAnimationDuration(duration);
    UIView::setAnimationCurve(curve);
    UIView::setAnimationDelegate(self);
    UIView::setAnimationWillStartSelector([this](const QString &name, void *ctx) {
      lines << QStringLiteral("start %1 %2").arg(name).arg(ctx != nullptr);
    });
    UIView::setAnimationDidStopSelector([this](const QString &name, bool finished, void *ctx) {
      lines << QStringLiteral("stop %1 %2 %3").arg(name).arg(finished).arg(ctx != nullptr);
    });
    if (changes) changes();
    UIView::commitAnimations();
  }
};

} // namespace

// Begin/commit blocks animate with their settings and send will-start, then did-stop, each on a
// later turn and as one pair per block, also when nothing animates.
TEST_F(CAAnimationTest, BeginCommitBlocksNotifyTheirDelegateOncePerBlock) {
  auto v = view(0, 0, 100, 100);
  auto log = std::make_shared<NoticeLog>();
  int context = 0;
  log->blockNamed(QStringLiteral("grabAnimation"), &context, 0.4, UIViewAnimationCurveLinear, log,
                  [&] { v->setCenter(CGPointMake(150, 50)); });
  EXPECT_TRUE(log->lines.isEmpty()); // never inside the call
  processEvents();
  EXPECT_EQ(log->lines, QStringList{QStringLiteral("start grabAnimation 1")});
  advance(0.1);
  EXPECT_NEAR(v->layer()->presentationLayer()->position().x, 75, 1e-4); // linear, a quarter
  advance(0.35);
  EXPECT_EQ(log->lines,
            QStringList({QStringLiteral("start grabAnimation 1"), QStringLiteral("stop grabAnimation 1 1")}));

  // Empty, zero-length and animation-less blocks: the pair still comes, on the next turn.
  for (const double duration : {0.3, 0.0}) {
    log->lines.clear();
    log->blockNamed(
        QStringLiteral("reorder"), nullptr, duration, UIViewAnimationCurveEaseInOut, log,
        duration > 0 ? std::function<void()>() : [&] { v->setAlpha(0.5); });
    EXPECT_TRUE(log->lines.isEmpty());
    processEvents();
    EXPECT_EQ(log->lines, QStringList({QStringLiteral("start reorder 0"), QStringLiteral("stop reorder 1 0")}));
    EXPECT_TRUE(v->layer()->animationKeys().isEmpty());
  }

  // Replaced before its end: did-stop says NO; a delegate that is gone hears nothing.
  log->lines.clear();
  log->blockNamed(QStringLiteral("ungrab"), nullptr, 1, UIViewAnimationCurveEaseIn, log,
                  [&] { v->setCenter(CGPointMake(10, 10)); });
  UIView::animateWithDuration(0.1, [&] { v->setCenter(CGPointMake(20, 20)); });
  advance(0.2);
  EXPECT_EQ(log->lines, QStringList({QStringLiteral("start ungrab 0"), QStringLiteral("stop ungrab 0 0")}));
  int heard = 0;
  {
    auto gone = std::make_shared<int>(0);
    UIView::beginAnimations(QStringLiteral("deleteBook"), nullptr);
    UIView::setAnimationDelegate(gone);
    UIView::setAnimationWillStartSelector([&](const QString &, void *) { ++heard; });
    UIView::setAnimationDidStopSelector([&](const QString &, bool, void *) { ++heard; });
    UIView::commitAnimations();
  }
  processEvents();
  EXPECT_EQ(heard, 0);

  // Settings outside a block and an unmatched commit change nothing.
  UIView::setAnimationDuration(5);
  UIView::commitAnimations();
  v->setAlpha(0.3);
  EXPECT_TRUE(v->layer()->animationKeys().isEmpty());
}

// The keyboard's curve 7 runs ahead of ease in and out early on and ends where the others do.
TEST_F(CAAnimationTest, KeyboardCurveSevenFromNotifications) {
  const auto xAt = [&](NSUInteger options, double t) {
    auto v = view(0, 0, 10, 10);
    UIView::animateWithDurationDelayOptionsAnimationsCompletion(1, 0, options,
                                                                [&] { v->setCenter(CGPointMake(105, 5)); }, {});
    advance(t);
    const CGFloat x = v->layer()->presentationLayer()->position().x;
    advance(1);
    return x;
  };
  const CGFloat keyboard = xAt(7 << 16, 0.2), easeInOut = xAt(UIViewAnimationOptionCurveEaseInOut, 0.2);
  EXPECT_GT(keyboard, easeInOut + 20);
  EXPECT_LT(keyboard, 105);
  auto v = view(0, 0, 10, 10);
  UIView::beginAnimations(QStringLiteral("keyboard"), nullptr);
  UIView::setAnimationCurve(7);
  UIView::setAnimationDuration(1);
  v->setCenter(CGPointMake(105, 5));
  UIView::commitAnimations();
  advance(0.2);
  EXPECT_NEAR(v->layer()->presentationLayer()->position().x, keyboard, 1e-6);
}

// Shape paths and gradient colours animate: implicitly on a standalone layer inside a view block
// (taking its duration) and explicitly by key path; the compositor paints the values on screen.
TEST_F(CAAnimationTest, ShapePathsAndGradientColoursAnimate) {
  auto root = CALayer::layer();
  root->setFrame(CGRectMake(0, 0, 40, 20));
  auto shape = CAShapeLayer::layer();
  shape->setFrame(CGRectMake(0, 0, 40, 10));
  shape->setFillColor(CGColorCreateGenericRGB(1, 0, 0, 1));
  shape->setPath(CGPathCreateWithRect(CGRectMake(0, 0, 10, 10), nullptr));
  auto gradient = CAGradientLayer::layer();
  gradient->setFrame(CGRectMake(0, 10, 40, 10));
  gradient->setColors({CGColorCreateGenericRGB(0, 0, 0, 1), CGColorCreateGenericRGB(0, 0, 0, 1)});
  root->addSublayer(shape);
  root->addSublayer(gradient);
  (void)CACompositor::renderImage(*root, {40, 20}, 1); // on screen: changes animate from now on
  auto v = view(0, 0, 1, 1);
  UIView::animateWithDurationDelayOptionsAnimationsCompletion(
      1, 0, UIViewAnimationOptionCurveLinear,
      [&] {
        v->setAlpha(0.5);
        shape->setPath(CGPathCreateWithRect(CGRectMake(0, 0, 30, 10), nullptr));
      },
      {});
  auto fade = CABasicAnimation::animationWithKeyPath(QStringLiteral("colors"));
  fade->setToValue(QVariantList{QVariant::fromValue(CGColorCreateGenericRGB(1, 1, 1, 1)),
                                QVariant::fromValue(CGColorCreateGenericRGB(1, 1, 1, 1))});
  fade->setDuration(1);
  gradient->addAnimationForKey(fade, QStringLiteral("colors"));
  advance(0.5);
  const QImage mid = CACompositor::renderImage(*root, {40, 20}, 1);
  EXPECT_EQ(mid.pixelColor(18, 5), QColor(255, 0, 0)); // the rectangle is 20 wide halfway
  EXPECT_EQ(mid.pixelColor(22, 5).alpha(), 0);
  EXPECT_NEAR(mid.pixelColor(20, 15).red(), 128, 3);
  EXPECT_EQ(shape->path()->qPath().boundingRect().width(), 30); // the model at once
  advance(0.6);
  const QImage end = CACompositor::renderImage(*root, {40, 20}, 1);
  EXPECT_EQ(end.pixelColor(28, 5), QColor(255, 0, 0));
  EXPECT_EQ(end.pixelColor(20, 15), QColor(0, 0, 0)); // removed: the model's colours again
  // Keyframes of paths with different elements switch at each key time.
  auto morph = CAKeyframeAnimation::animationWithKeyPath(QStringLiteral("path"));
  morph->setValues({QVariant::fromValue(CGPathCreateWithRect(CGRectMake(0, 0, 10, 10), nullptr)),
                    QVariant::fromValue(CGPathCreateWithEllipseInRect(CGRectMake(0, 0, 40, 10), nullptr))});
  morph->setDuration(1);
  shape->addAnimationForKey(morph, QStringLiteral("path"));
  advance(0.5);
  EXPECT_EQ(shape->presentationLayer()->valueForKey(QStringLiteral("path")).value<CGPathRef>()->qPath().boundingRect(),
            QRectF(0, 0, 10, 10));
}

// The duration scale: 0 ends every animation on the next turn with finished YES in the order
// they would have ended, 2 doubles durations and delays; the scale is back to 1 after the test.
TEST_F(CAAnimationTest, DurationScaleMakesAnimationsInstantOrSlower) {
  struct Reset {
    ~Reset() { platform::setAnimationDurationScale(1); }
  } reset;
  auto v = view(0, 0, 10, 10);
  QStringList order;
  platform::setAnimationDurationScale(0);
  UIView::animateWithDuration(
      0.3, [&] { v->setCenter(CGPointMake(100, 5)); }, [&](bool f) { order << QStringLiteral("move %1").arg(f); });
  UIView::animateWithDurationDelayOptionsAnimationsCompletion(
      0.5, 1, 0, [&] { v->setAlpha(0.5); }, [&](bool f) { order << QStringLiteral("fade %1").arg(f); });
  EXPECT_EQ(v->layer()->presentationLayer()->position().x, 100); // the model's value at once
  EXPECT_TRUE(order.isEmpty());
  processEvents();
  EXPECT_EQ(order, QStringList({QStringLiteral("move 1"), QStringLiteral("fade 1")}));
  EXPECT_TRUE(v->layer()->animationKeys().isEmpty());

  platform::setAnimationDurationScale(2);
  UIView::animateWithDurationDelayOptionsAnimationsCompletion(0.3, 0, UIViewAnimationOptionCurveLinear,
                                                              [&] { v->setCenter(CGPointMake(200, 5)); }, {});
  advance(0.3);
  EXPECT_NEAR(v->layer()->presentationLayer()->position().x, 150, 1e-3); // halfway at twice the time
  advance(0.35);
  EXPECT_TRUE(v->layer()->animationKeys().isEmpty());
}
