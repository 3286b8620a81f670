#include "LumoraTest.h"

#include "Foundation/NSException.h"
#include "QuartzCore/CABasicAnimation.h"
#include "QuartzCore/CAKeyframeAnimation.h"
#include "QuartzCore/CATransform3D.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIWindow.h"
#include "Views/QVNotebookCover.h"
#include "Views/QVSpirals.h"

#include <cmath>

using namespace lumora::test;

namespace {

::testing::AssertionResult same(const CATransform3D &a, const CATransform3D &b) {
  const CGFloat *x = &a.m11, *y = &b.m11;
  for (int i = 0; i < 16; ++i)
    if (std::fabs(x[i] - y[i]) > 1e-6) return ::testing::AssertionFailure() << "element " << i << " differs";
  return ::testing::AssertionSuccess();
}

CAAnimationPtr marker() {
  auto a = CABasicAnimation::animationWithKeyPath(QStringLiteral("opacity"));
  a->setDuration(10);
  return a;
}

} // namespace

using QVSpiralsTest = LumoraTest;

TEST_F(QVSpiralsTest, DefaultPicturesTileInWholeRings) {
  QVSpirals spirals;
  EXPECT_EQ(spirals.spiralBaseSize(), CGSizeMake(36, 24));
  EXPECT_TRUE(spirals.leftSpiral()->backgroundColor()) << "the pattern of the picture";
  EXPECT_TRUE(*spirals.rightSpiral()->backgroundColor() == *spirals.leftSpiral()->backgroundColor()) << "one picture";
  EXPECT_EQ(spirals.leftSpiral()->anchorPoint(), CGPointMake(0, 0.5));
  EXPECT_EQ(spirals.rightSpiral()->anchorPoint(), CGPointMake(1, 0.5));
  EXPECT_TRUE(spirals.changingHolesDistanceUpdatesLayers());
  EXPECT_TRUE(spirals.useMasks());

  const struct { CGFloat height, layers; } cases[] = {{60, 48}, {23, 0}, {24, 24}};
  for (const auto &k : cases) {
    SCOPED_TRACE(k.height);
    const CGRect got = spirals.setLayersFrame(CGRectMake(-18, 6, 700, k.height));
    EXPECT_EQ(got, CGRectMake(-18, 6, 36, k.layers));
    EXPECT_EQ(spirals.layersFrame(), got);
    for (const CALayerPtr &layer : {spirals.leftSpiral(), spirals.backSpiral(), spirals.holes(), spirals.shadow()})
      EXPECT_EQ(layer->bounds().size, CGSizeMake(36, k.layers));
  }
  // The same rectangle again changes nothing, not even the running animations.
  spirals.leftSpiral()->addAnimationForKey(marker(), QStringLiteral("m"));
  spirals.setLayersFrame(spirals.layersFrame());
  EXPECT_TRUE(spirals.leftSpiral()->animationForKey(QStringLiteral("m")));
  spirals.setLayersFrame(CGRectMake(0, 0, 36, 48));
  EXPECT_FALSE(spirals.leftSpiral()->animationForKey(QStringLiteral("m"))) << "a new frame refreshes";

  // A shadow picture larger than the others does not count.
  const auto tile = [](int w, int h) {
    return UIImage::imageWithCGImage(std::make_shared<CGImage>(QImage(w, h, QImage::Format_ARGB32)), 1);
  };
  QVSpirals custom(tile(20, 10), tile(22, 8), tile(18, 12), tile(10, 10), tile(80, 80));
  EXPECT_EQ(custom.spiralBaseSize(), CGSizeMake(22, 12));
  EXPECT_FALSE(*custom.rightSpiral()->backgroundColor() == *custom.leftSpiral()->backgroundColor());
}

TEST_F(QVSpiralsTest, TheHolesDistanceTiltsTheHalvesAndNarrowsTheirMasks) {
  // The layers are 36 wide whatever the rectangle's width.
  const struct {
    float distance;
    double angle;
    float mask;
  } cases[] = {
      {0, 0, 18},               // flat: each half shows half the width
      {18, std::atan(1.0), 26}, // ceil(sqrt(18² + 18²))
      {6, std::atan(6.0 / 18), 19},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.distance);
    QVSpirals spirals;
    spirals.setLayersFrame(CGRectMake(0, 0, 700, 48));
    spirals.setHolesDistanceFromBorder(k.distance);
    EXPECT_NEAR(spirals.rotationAngle(), k.angle, 1e-6);
    EXPECT_EQ(spirals.maskWidth(), k.mask);
    const CATransform3D flip = CATransform3DMakeScale(1, -1, 1);
    EXPECT_TRUE(same(spirals.leftSpiral()->transform(), CATransform3DRotate(flip, k.angle, 0, -1, 0)));
    EXPECT_TRUE(same(spirals.rightSpiral()->transform(), CATransform3DRotate(flip, k.angle, 0, 1, 0)));
    EXPECT_TRUE(same(spirals.backSpiral()->transform(), CATransform3DRotate(flip, k.angle, 0, 1, 0)));
    const auto left = std::dynamic_pointer_cast<CAShapeLayer>(spirals.leftSpiral()->mask());
    const auto right = std::dynamic_pointer_cast<CAShapeLayer>(spirals.rightSpiral()->mask());
    ASSERT_TRUE(left && right);
    const CGFloat w = spirals.leftSpiral()->bounds().size.width;
    EXPECT_EQ(CGPathGetBoundingBox(left->path()), CGRectMake(0, 0, k.mask, 48));
    EXPECT_EQ(CGPathGetBoundingBox(right->path()), CGRectMake(w - k.mask, 0, k.mask, 48));
  }
  QVSpirals none;
  EXPECT_EQ(none.rotationAngle(), 0) << "no distance over no width is no tilt";
  none.setHolesDistanceFromBorder(5);
  EXPECT_NEAR(none.rotationAngle(), M_PI_2, 1e-6) << "a distance over no width is a quarter turn";

  // Without masks each half shows whole.
  QVSpirals whole;
  whole.setLayersFrame(CGRectMake(0, 0, 36, 24));
  whole.setUseMasks(false);
  EXPECT_EQ(CGPathGetBoundingBox(std::static_pointer_cast<CAShapeLayer>(whole.leftSpiral()->mask())->path()),
            CGRectMake(0, 0, 36, 24));
}

TEST_F(QVSpiralsTest, AChangedDistanceRefreshesOnceAndOnlyWhenAllowed) {
  QVSpirals spirals;
  spirals.setLayersFrame(CGRectMake(0, 0, 36, 24));
  spirals.setHolesDistanceFromBorder(6);
  const CATransform3D at6 = spirals.leftSpiral()->transform();
  spirals.leftSpiral()->addAnimationForKey(marker(), QStringLiteral("m"));
  spirals.setHolesDistanceFromBorder(6);
  EXPECT_TRUE(spirals.leftSpiral()->animationForKey(QStringLiteral("m"))) << "the same distance does nothing";
  spirals.setChangingHolesDistanceUpdatesLayers(false);
  spirals.setHolesDistanceFromBorder(12);
  EXPECT_EQ(spirals.holesDistanceFromBorder(), 12);
  EXPECT_EQ(spirals.leftSpiral()->transform(), at6) << "stored without refresh";
  EXPECT_TRUE(spirals.leftSpiral()->animationForKey(QStringLiteral("m")));
  spirals.setChangingHolesDistanceUpdatesLayers(true);
  spirals.setHolesDistanceFromBorder(18);
  EXPECT_FALSE(spirals.leftSpiral()->animationForKey(QStringLiteral("m")));
  EXPECT_NE(spirals.leftSpiral()->transform(), at6);

  // A mask that is no shape layer is a programming error.
  spirals.leftSpiral()->setMask(CALayer::layer());
  EXPECT_THROW(spirals.updateMasks(), NSException);
}

TEST_F(QVSpiralsTest, TheirOwnViewAndNoImplicitMoves) {
  useDevice(QStringLiteral("tablet"));
  QVSpirals spirals;
  const UIViewPtr &view = spirals.view();
  EXPECT_EQ(view->frame(), CGRectMake(0, 0, 36, 24));
  const std::vector<CALayerPtr> order{spirals.holes(), spirals.shadow(), spirals.backSpiral(), spirals.leftSpiral(),
                                      spirals.rightSpiral()};
  EXPECT_EQ(view->layer()->sublayers(), order);

  // Borrowed by another layer, then given back with the view's size.
  auto other = CALayer::layer();
  spirals.addSpiralsToLayer(other);
  EXPECT_TRUE(view->layer()->sublayers().empty());
  view->setFrame(CGRectMake(50, 50, 36, 72));
  spirals.restoreSpiralsToView();
  EXPECT_EQ(view->layer()->sublayers(), order);
  EXPECT_EQ(spirals.layersFrame(), CGRectMake(0, 0, 36, 72));

  auto window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
  window->addSubview(view);
  window->makeKeyAndVisible();
  advance(0.05);
  spirals.holes()->setPosition(CGPointMake(5, 5));
  spirals.holes()->setHidden(true);
  spirals.holes()->setBounds(CGRectMake(0, 0, 10, 10));
  EXPECT_TRUE(spirals.holes()->animationKeys().isEmpty());
  advance(1);
}

class QVNotebookCoverTest : public LumoraTest {
protected:
  QVNotebookCoverPtr notebook() {
    auto c = QVNotebookCover::layer();
    c->setFrame(CGRectMake(0, 0, 200, 300));
    c->loadLayers();
    auto spirals = std::make_shared<QVSpirals>();
    spirals->setLayersFrame(CGRectMake(-18, 6, 200, 300));
    c->setSpirals(spirals);
    c->setupLayers();
    c->layoutIfNeeded();
    return c;
  }
};

TEST_F(QVNotebookCoverTest, ValuesFollowTheOpeningAngle) {
  const auto c = notebook();
  const struct {
    double angle, scale;
    bool hidden;
    float distance;
  } cases[] = {
      {0, 0.99, true, 18},
      {-0.025 * M_PI, 0.995, true, 18},
      {-M_PI_4 + 0.01, 1, true, 18}, // hidden up to an eighth of a turn
      {-M_PI_4 - 0.01, 1, false, 18},
      {-M_PI - 0.5, 1, false, 9.9f}, // falling past half a turn
      {-4.3, 1, false, 0},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.angle);
    c->setOpeningAngle(float(k.angle));
    EXPECT_TRUE(same(c->bookContentTransform().value<CATransform3D>(), CATransform3DMakeScale(k.scale, k.scale, 1)));
    EXPECT_EQ(c->spiralsHidden().toBool(), k.hidden);
    EXPECT_NEAR(c->spiralsHolesDistance(), k.distance, 1e-4);
    (void)c->leftSpiralsTransform();
    EXPECT_NEAR(c->spirals()->holesDistanceFromBorder(), k.distance, 1e-4) << "the spirals follow";
    EXPECT_TRUE(same(c->rightSpiralsTransform().value<CATransform3D>(), c->spirals()->rightSpiralsTransform()));
  }
}

TEST_F(QVNotebookCoverTest, HolesAndSpiralsJoinTheCover) {
  const auto c = notebook();
  EXPECT_NEAR(c->endOpeningAngle(), -306 * M_PI / 180, 1e-5);
  EXPECT_EQ(c->insideCoverInsets().left, 8);
  const auto &s = c->spirals();
  const std::vector<CALayerPtr> order{c->bookContent(), c->coverShadow(), c->inside(), c->side(),
                                      c->front(),       s->holes(),       s->shadow(), s->backSpiral(),
                                      s->leftSpiral(),  s->rightSpiral()};
  EXPECT_EQ(c->sublayers(), order);
  EXPECT_EQ(c->front()->sublayers().back(), c->frontHoles());
  EXPECT_EQ(c->inside()->sublayers().back(), c->insideCoverHoles());
  EXPECT_EQ(c->frontHoles()->backgroundColor(), s->holes()->backgroundColor());
  EXPECT_EQ(c->frontHoles()->frame(), s->layersFrame());
  EXPECT_EQ(c->insideCoverHoles()->frame(), s->layersFrame());
  const auto copy = std::dynamic_pointer_cast<QVNotebookCover>(c->presentationLayer());
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->spirals(), s);
  EXPECT_EQ(copy->frontHoles(), c->frontHoles());
}

TEST_F(QVNotebookCoverTest, AnOpeningHidesTheSpiralsOnlyAtItsFirstKey) {
  const auto c = notebook();
  auto opening = CAKeyframeAnimation::animationWithKeyPath(QStringLiteral("openingProgress"));
  opening->setValues({0.0, 0.3, 0.7, 1.0});
  opening->setKeyTimes({0, 0.3, 0.7, 1});
  opening->setDuration(0.75);
  opening->setRemovedOnCompletion(false);
  c->addAnimationForKey(opening, QStringLiteral("openingProgress"));
  EXPECT_FALSE(c->spirals()->changingHolesDistanceUpdatesLayers()) << "no refresh while it animates";
  const auto &s = c->spirals();
  for (const CALayerPtr &layer :
       {s->leftSpiral(), s->rightSpiral(), s->backSpiral(), s->shadow(), s->holes(), c->inside()}) {
    const auto hidden =
        std::dynamic_pointer_cast<CAKeyframeAnimation>(layer->animationForKey(QStringLiteral("hidden")));
    ASSERT_TRUE(hidden);
    EXPECT_TRUE(hidden->isRemovedOnCompletion());
    ASSERT_EQ(hidden->values().size(), 4u);
    EXPECT_EQ(hidden->values()[0].toBool(), true);
    EXPECT_EQ(hidden->values()[1].toBool(), false);
    EXPECT_EQ(hidden->values()[2].toBool(), false);
    EXPECT_EQ(hidden->values()[3].toBool(), false);
  }
  const auto content =
      std::dynamic_pointer_cast<CAKeyframeAnimation>(c->bookContent()->animationForKey(QStringLiteral("transform")));
  ASSERT_TRUE(content);
  EXPECT_TRUE(same(content->values()[0].value<CATransform3D>(), CATransform3DMakeScale(0.99, 0.99, 1)));
  EXPECT_TRUE(same(content->values()[1].value<CATransform3D>(), CATransform3DIdentity));

  // A static opening lets distance changes refresh the spirals again.
  c->setOpeningProgress(0.5);
  EXPECT_TRUE(c->spirals()->changingHolesDistanceUpdatesLayers());
}
