#include "GoldenImage.h"
#include "LayerGallery.h"
#include "LumoraTest.h"

#include "QuartzCore/CABackdropLayer.h"
#include "QuartzCore/CABasicAnimation.h"
#include "QuartzCore/CACompositor.h"
#include "QuartzCore/CAGradientLayer.h"
#include "QuartzCore/CAKeyframeAnimation.h"
#include "QuartzCore/CALayer.h"
#include "QuartzCore/CAShapeLayer.h"
#include "QuartzCore/CATransaction.h"
#include "QuartzCore/CATransform3D.h"

#include <QLinearGradient>
#include <QPainter>

#include <cmath>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string_view>
#include <thread>
#include <tuple>

using namespace lumora::test;

namespace {

class CALayerTest : public LumoraTest {};

void expectNear(CGPoint a, CGPoint b) {
  EXPECT_NEAR(a.x, b.x, 1e-9);
  EXPECT_NEAR(a.y, b.y, 1e-9);
}

// Layers already on screen animate their changes unless the transaction says not to.
void withoutActions(const std::function<void()> &changes) {
  CATransaction::begin();
  CATransaction::setDisableActions(true);
  changes();
  CATransaction::commit();
}

// Pixel colour at (x, y) of a picture, unpremultiplied.
QColor at(const QImage &img, int x, int y) { return img.pixelColor(x, y); }

TEST_F(CALayerTest, Transform3DAlgebra) {
  const CATransform3D r = CATransform3DMakeRotation(M_PI / 2, 0, 0, 1);
  // Rotation about z equals the affine rotation, and the affine round trip keeps it.
  const CGAffineTransform a = CGAffineTransformMakeRotation(M_PI / 2);
  EXPECT_TRUE(CATransform3DIsAffine(r));
  const CGAffineTransform back = CATransform3DGetAffineTransform(r);
  EXPECT_NEAR(back.a, a.a, 1e-12);
  EXPECT_NEAR(back.b, a.b, 1e-12);
  EXPECT_NEAR(back.c, a.c, 1e-12);
  EXPECT_EQ(CATransform3DMakeAffineTransform(CGAffineTransformMakeTranslation(3, 4)),
            CATransform3DMakeTranslation(3, 4, 0));
  // Concatenation applies the first, then the second.
  const CATransform3D ts = CATransform3DConcat(CATransform3DMakeTranslation(10, 0, 0), CATransform3DMakeScale(2, 2, 1));
  const CAPoint3D p = CATransform3DApply(ts, 1, 1, 0);
  EXPECT_DOUBLE_EQ(p.x, 22);
  EXPECT_DOUBLE_EQ(p.y, 2);
  // Translate/Scale/Rotate act before the given transform.
  EXPECT_EQ(CATransform3DTranslate(CATransform3DMakeScale(2, 2, 1), 10, 0, 0), ts);
  // Invert with perspective; a singular matrix comes back unchanged.
  CATransform3D persp = CATransform3DIdentity;
  persp.m34 = -1.0 / 500;
  const CATransform3D m = CATransform3DConcat(CATransform3DRotate(persp, 0.7, 0, 1, 0), ts);
  const CATransform3D id = CATransform3DConcat(m, CATransform3DInvert(m));
  for (int i = 0; i < 16; ++i)
    EXPECT_NEAR((&id.m11)[i], (&CATransform3DIdentity.m11)[i], 1e-9) << i;
  const CATransform3D flat = CATransform3DMakeScale(1, 0, 1);
  EXPECT_EQ(CATransform3DInvert(flat), flat);
  EXPECT_FALSE(CATransform3DIsAffine(persp));
  EXPECT_EQ(CATransform3DMakeRotation(1, 0, 0, 0), CATransform3DIdentity);
  // Quarter turns are exact, and so is the inverse of one with whole translations.
  for (int q = -1; q <= 4; ++q) {
    const CATransform3D turn = CATransform3DMakeRotation(q * M_PI / 2, 0, 0, 1);
    EXPECT_EQ(turn.m11, (q % 2 ? 0.0 : (q % 4 == 0 ? 1.0 : -1.0))) << q;
    EXPECT_EQ(turn.m12, (q % 2 ? (q == 1 ? 1.0 : -1.0) : 0.0)) << q;
    const CATransform3D placed = CATransform3DConcat(turn, CATransform3DMakeTranslation(668, 974, 0));
    EXPECT_EQ(CATransform3DConcat(placed, CATransform3DInvert(placed)), CATransform3DIdentity) << q;
  }
}

TEST_F(CALayerTest, FrameFollowsAnchorPositionAndTransform) {
  auto l = CALayer::layer();
  l->setFrame(CGRectMake(10, 20, 100, 50));
  EXPECT_EQ(l->position(), CGPointMake(60, 45));
  EXPECT_EQ(l->bounds(), CGRectMake(0, 0, 100, 50));
  l->setAffineTransform(CGAffineTransformMakeRotation(M_PI / 2));
  const CGRect f = l->frame();
  EXPECT_NEAR(f.origin.x, 35, 1e-9);
  EXPECT_NEAR(f.origin.y, -5, 1e-9);
  EXPECT_NEAR(f.size.width, 50, 1e-9);
  EXPECT_NEAR(f.size.height, 100, 1e-9);
  l->setTransform(CATransform3DIdentity);
  l->setAnchorPoint(CGPointMake(0, 0));
  EXPECT_EQ(l->frame(), CGRectMake(60, 45, 100, 50));
  // NaN geometry is refused and leaves the layer as it was.
  l->setFrame(CGRectMake(NAN, 0, 10, 10));
  l->setPosition(CGPointMake(0, NAN));
  EXPECT_EQ(l->frame(), CGRectMake(60, 45, 100, 50));
}

// The anchor point, anchorPointZ included, sits at the position and zPosition, and the transform
// turns the layer about it: a layer whose anchor lies half its width in front of it swings round
// to its superlayer's left edge on a quarter turn.
TEST_F(CALayerTest, AnchorPointZIsTheDepthOfThePivot) {
  auto parent = CALayer::layer();
  parent->setBounds(CGRectMake(0, 0, 200, 100));
  auto wall = CALayer::layer();
  parent->addSublayer(wall);
  wall->setBounds(CGRectMake(0, 0, 40, 100));
  wall->setPosition(CGPointMake(100, 50));
  wall->setZPosition(-20);
  wall->setAnchorPointZ(100);
  const CAPoint3D flat = CATransform3DApply(wall->transformToSuperlayer(), 20, 50, 0);
  EXPECT_NEAR(flat.x, 100, 1e-9);
  EXPECT_NEAR(flat.z, -120, 1e-9) << "the plane lies anchorPointZ behind the pivot";
  wall->setTransform(CATransform3DMakeRotation(M_PI / 2, 0, 1, 0));
  const CAPoint3D turned = CATransform3DApply(wall->transformToSuperlayer(), 20, 50, 0);
  EXPECT_NEAR(turned.x, 0, 1e-9);
  EXPECT_NEAR(turned.z, -20, 1e-9) << "turned about the pivot at the zPosition";
}

TEST_F(CALayerTest, TreeEditsAndConversion) {
  auto root = solid(CGRectMake(0, 0, 200, 200), nullptr);
  auto a = solid(CGRectMake(10, 10, 100, 100), nullptr);
  auto b = solid(CGRectMake(5, 5, 20, 20), nullptr);
  auto c = CALayer::layer();
  root->addSublayer(a);
  a->addSublayer(b);
  root->insertSublayerBelow(c, a);
  ASSERT_EQ(root->sublayers().size(), 2u);
  EXPECT_EQ(root->sublayers()[0], c);
  EXPECT_EQ(b->superlayer(), a);
  EXPECT_TRUE(b->isDescendantOfLayer(root.get()));
  // A layer cannot go under its own descendant.
  b->addSublayer(root);
  EXPECT_EQ(root->superlayer(), nullptr);
  // Moving within the same parent reorders.
  root->insertSublayerAtIndex(a, 0);
  EXPECT_EQ(root->sublayers()[0], a);
  expectNear(b->convertPointToLayer(CGPointMake(0, 0), root.get()), CGPointMake(15, 15));
  a->setBounds(CGRectMake(0, 30, 100, 100)); // a scroll offset
  expectNear(b->convertPointToLayer(CGPointMake(0, 0), root.get()), CGPointMake(15, -15));
  a->setAffineTransform(CGAffineTransformMakeScale(2, 2));
  const CGPoint p = root->convertPointFromLayer(CGPointMake(10, 10), b.get());
  expectNear(b->convertPointFromLayer(p, root.get()), CGPointMake(10, 10));
  expectNear(p, CGPointMake(60 + (15 - 50) * 2, 60 + (-15 - 50) * 2));
  // Sublayers outlive a superlayer that goes away.
  auto orphan = CALayer::layer();
  {
    auto parent = CALayer::layer();
    parent->addSublayer(orphan);
  }
  EXPECT_EQ(orphan->superlayer(), nullptr);
  b->removeFromSuperlayer();
  EXPECT_TRUE(a->sublayers().empty());
}

// The one step from a superlayer (plane fast path or 4×4) agrees with the conversion through the
// root, for plane and 3D placements alike, and hit testing finds the same layer through it.
TEST_F(CALayerTest, OneStepConversionMatchesTheTreeConversion) {
  CATransform3D persp = CATransform3DIdentity;
  persp.m34 = -1.0 / 600;
  const struct {
    const char *name;
    CATransform3D transform;
    CATransform3D parentSublayer;
    CGPoint anchor;
  } cases[] = {
      {"identity", CATransform3DIdentity, CATransform3DIdentity, {0.5, 0.5}},
      {"rotated, scaled, off-centre anchor",
       CATransform3DConcat(CATransform3DMakeScale(1.5, -0.5, 1), CATransform3DMakeRotation(0.6, 0, 0, 1)),
       CATransform3DIdentity,
       {0.2, 0.9}},
      {"turned about y", CATransform3DMakeRotation(0.8, 0, 1, 0), CATransform3DIdentity, {0, 0.5}},
      {"parent perspective", CATransform3DMakeRotation(-0.5, 1, 0, 0), persp, {0.5, 0}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    auto root = solid(CGRectMake(0, 0, 400, 400), nullptr);
    auto parent = solid(CGRectMake(50, 40, 300, 300), nullptr);
    parent->setBounds(CGRectMake(7, -11, 300, 300));
    parent->setSublayerTransform(c.parentSublayer);
    auto child = solid(CGRectMake(60, 70, 120, 80), nullptr);
    child->setAnchorPoint(c.anchor);
    child->setTransform(c.transform);
    root->addSublayer(parent);
    parent->addSublayer(child);
    for (const CGPoint p : {CGPointMake(100, 120), CGPointMake(0, 0), CGPointMake(250, 60)}) {
      const CGPoint viaRoot = child->convertPointFromLayer(p, nullptr);
      const CGPoint inParent = parent->convertPointFromLayer(p, nullptr);
      const CGPoint oneStep = child->convertPointFromSuperlayer(inParent);
      EXPECT_NEAR(oneStep.x, viaRoot.x, 1e-6);
      EXPECT_NEAR(oneStep.y, viaRoot.y, 1e-6);
      expectNear(child->convertPointFromLayer(inParent, parent.get()), oneStep);
      const bool inside = CGRectContainsPoint(child->bounds(), viaRoot);
      EXPECT_EQ(root->hitTest(p) == child, inside) << p.x << "," << p.y;
    }
  }
}

TEST_F(CALayerTest, KeyPathsReadAndWriteParts) {
  auto l = CALayer::layer();
  l->setValueForKeyPath(12.0, QStringLiteral("position.x"));
  l->setValueForKeyPath(30.0, QStringLiteral("bounds.size.width"));
  EXPECT_EQ(l->position(), CGPointMake(12, 0));
  EXPECT_EQ(l->bounds().size.width, 30);
  l->setValueForKeyPath(M_PI / 4, QStringLiteral("transform.rotation.z"));
  l->setValueForKeyPath(2.0, QStringLiteral("transform.scale"));
  EXPECT_NEAR(l->valueForKeyPath(QStringLiteral("transform.rotation.z")).toDouble(), M_PI / 4, 1e-12);
  EXPECT_NEAR(l->valueForKeyPath(QStringLiteral("transform.scale.x")).toDouble(), 2, 1e-12);
  // Unknown keys are kept as given.
  l->setValueForKey(QStringLiteral("card"), QStringLiteral("kind"));
  EXPECT_EQ(l->valueForKey(QStringLiteral("kind")).toString(), QStringLiteral("card"));
}

TEST_F(CALayerTest, ZPositionOrdersSiblingsThenIndex) {
  auto root = solid(CGRectMake(0, 0, 10, 10), nullptr);
  auto red = solid(CGRectMake(0, 0, 10, 10), rgb(1, 0, 0));
  auto green = solid(CGRectMake(0, 0, 10, 10), rgb(0, 1, 0));
  auto blue = solid(CGRectMake(0, 0, 10, 10), rgb(0, 0, 1));
  root->addSublayer(red);
  root->addSublayer(green);
  root->addSublayer(blue);
  EXPECT_EQ(at(CACompositor::renderImage(*root, {10, 10}, 1), 5, 5), QColor(0, 0, 255));
  withoutActions([&] { red->setZPosition(1000); });
  EXPECT_EQ(at(CACompositor::renderImage(*root, {10, 10}, 1), 5, 5), QColor(255, 0, 0));
  withoutActions([&] {
    blue->setHidden(true);
    red->setOpacity(0);
  });
  EXPECT_EQ(at(CACompositor::renderImage(*root, {10, 10}, 2), 5, 5), QColor(0, 255, 0));
}

TEST_F(CALayerTest, DrawnContentsStayUntilInvalidated) {
  struct Painter : CALayerDelegate {
    int draws = 0;
    void drawLayerInContext(CALayer &, const CGContextRef &c) override {
      ++draws;
      CGContextSetRGBFillColor(c, 0, 0, 1, 1);
      CGContextFillRect(c, CGRectMake(0, 0, 5, 10)); // top-left origin: the left half
    }
  };
  auto delegate = std::make_shared<Painter>();
  auto l = solid(CGRectMake(0, 0, 10, 10), nullptr);
  l->setDelegate(delegate);
  l->setContentsScale(2);
  l->setNeedsDisplay();
  const QImage img = CACompositor::renderImage(*l, {10, 10}, 2);
  EXPECT_EQ(delegate->draws, 1);
  EXPECT_EQ(at(img, 2, 2), QColor(0, 0, 255));
  EXPECT_EQ(at(img, 15, 2).alpha(), 0);
  ASSERT_TRUE(l->contents());
  EXPECT_EQ(l->contents()->width(), 20u);
  (void)CACompositor::renderImage(*l, {10, 10}, 2);
  EXPECT_EQ(delegate->draws, 1);
  l->setNeedsDisplay();
  (void)CACompositor::renderImage(*l, {10, 10}, 2);
  EXPECT_EQ(delegate->draws, 2);
  // A layer without a delegate draws nothing and keeps what it had.
  auto plain = CALayer::layer();
  plain->setBounds(CGRectMake(0, 0, 4, 4));
  plain->setNeedsDisplay();
  plain->displayIfNeeded();
  EXPECT_EQ(plain->contents(), nullptr);
}

TEST_F(CALayerTest, QuadsThroughTheEyePlaneAreClipped) {
  // A hinge turned past 90° in strong perspective: part of it lies behind the eye.
  auto root = solid(CGRectMake(0, 0, 100, 100), rgb(1, 1, 1));
  CATransform3D persp = CATransform3DIdentity;
  persp.m34 = -1.0 / 40;
  root->setSublayerTransform(persp);
  auto flap = solid(CGRectMake(50, 20, 80, 60), rgb(1, 0, 0));
  flap->setAnchorPoint(CGPointMake(0, 0.5));
  flap->setPosition(CGPointMake(50, 50));
  flap->setTransform(CATransform3DMakeRotation(-1.2, 0, 1, 0));
  root->addSublayer(flap);
  const QImage img = CACompositor::renderImage(*root, {100, 100}, 1);
  // The part near the hinge is in front; the left half of the picture stays untouched.
  EXPECT_EQ(at(img, 52, 50), QColor(255, 0, 0));
  EXPECT_EQ(at(img, 20, 50), QColor(255, 255, 255));
  EXPECT_EQ(at(img, 20, 5), QColor(255, 255, 255));
  // Wholly behind the eye: nothing painted.
  withoutActions([&] {
    flap->setZPosition(60);
    flap->setTransform(CATransform3DIdentity);
  });
  const QImage behind = CACompositor::renderImage(*root, {100, 100}, 1);
  EXPECT_EQ(at(behind, 70, 50), QColor(255, 255, 255));
}

TEST_F(CALayerTest, GalleryGolden) {
  const auto [root, cover] = galleryScene();
  {
    // The hinge edge stays where it was; the free edge swings toward the eye and grows.
    const QTransform t = CACompositor::flattened(cover->transformToSuperlayer());
    EXPECT_NEAR(t.map(QPointF(0, 0)).y(), 0, 1e-9);
    EXPECT_NEAR(t.map(QPointF(0, 45)).y(), 45, 1e-9);
    const QPointF far = t.map(QPointF(60, 0)), farBottom = t.map(QPointF(60, 45));
    EXPECT_GT(far.x(), 60 * std::cos(M_PI / 4));
    EXPECT_GT(farBottom.y() - far.y(), 45);
  }

  const QImage img = CACompositor::renderImage(*root, {160, 120}, 2);
  EXPECT_TRUE(matchesGolden(img, QStringLiteral("layer-gallery-small")));
  // Group opacity: the overlap is as light as the rest of the group.
  EXPECT_EQ(at(img, 290, 150), at(img, 290, 190));
  // The ring's hole shows the background.
  EXPECT_EQ(at(img, 2 * 107, 2 * 82), at(img, 2 * 80, 2 * 100));
}

// The whole gallery on a tablet page at two pixels a point: the small scene scaled up, bands of
// colour below it, and backdrops of two styles blurring across both.
TEST_F(CALayerTest, TabletGalleryGolden) {
  const CALayerPtr page = tabletGalleryPage();
  const QImage img = CACompositor::renderImage(*page, {768, 1024}, 2);
  EXPECT_TRUE(matchesGolden(img, QStringLiteral("layer-gallery-tablet")));
  // Inside the light backdrop the bands' edges are soft; outside they are sharp.
  EXPECT_EQ(at(img, 2 * 95, 2 * 700), at(img, 2 * 90, 2 * 700));
  EXPECT_NE(at(img, 2 * 95, 2 * 640), at(img, 2 * 90, 2 * 640));
}

TEST_F(CALayerTest, GradientAndShapeLayersPaintTheirOwnContent) {
  auto root = solid(CGRectMake(0, 0, 40, 20), rgb(1, 1, 1));
  auto gradient = CAGradientLayer::layer();
  gradient->setFrame(CGRectMake(0, 0, 20, 20));
  gradient->setColors({rgb(1, 0, 0), rgb(0, 0, 1)}); // evenly, top to bottom by default
  root->addSublayer(gradient);
  auto shape = CAShapeLayer::layer();
  shape->setFrame(CGRectMake(20, 0, 20, 20));
  shape->setPath(CGPathCreateWithRect(CGRectMake(4, 4, 12, 12), nullptr));
  shape->setFillColor(rgb(0, 1, 0));
  shape->setStrokeColor(rgb(0, 0, 0));
  shape->setLineWidth(2);
  root->addSublayer(shape);
  QImage img = CACompositor::renderImage(*root, {40, 20}, 1);
  EXPECT_GT(at(img, 10, 0).red(), 240);
  EXPECT_GT(at(img, 10, 19).blue(), 240);
  const QColor mid = at(img, 10, 10);
  EXPECT_NEAR(mid.red(), mid.blue(), 20);
  EXPECT_EQ(at(img, 30, 10), QColor(0, 255, 0));
  EXPECT_EQ(at(img, 24, 10), QColor(0, 0, 0)); // the stroke on the edge
  EXPECT_EQ(at(img, 22, 10), QColor(255, 255, 255));
  const std::uint64_t before = shape->generation();
  withoutActions([&] { shape->setFillColor(nullptr); }); // no fill: only the stroke is left
  EXPECT_GT(shape->generation(), before);
  img = CACompositor::renderImage(*root, {40, 20}, 1);
  EXPECT_EQ(at(img, 30, 10), QColor(255, 255, 255));
  withoutActions([&] { gradient->setLocations({0, 0.1}); }); // one per colour: blue from a tenth down
  img = CACompositor::renderImage(*root, {40, 20}, 1);
  EXPECT_GT(at(img, 10, 10).blue(), 240);
}

// Counts how often the compositor paints it.
class Counted : public CALayer {
public:
  mutable int paints = 0;
  void paintOwnContent(QPainter &) const override { ++paints; }
};

// A shadow is kept between frames and made again whenever something it is made from changes:
// after each change a kept tree paints exactly as a fresh one with the change made up front.
TEST_F(CALayerTest, KeptShadowsFollowWhatTheyAreMadeFrom) {
  const auto build = [] {
    auto root = solid(CGRectMake(0, 0, 80, 60), rgb(1, 1, 1));
    auto card = solid(CGRectMake(10, 10, 30, 20), rgb(0.2, 0.4, 0.8));
    card->setShadowOpacity(0.8);
    card->setShadowRadius(3);
    card->setShadowOffset(CGSizeMake(2, 3));
    card->addSublayer(solid(CGRectMake(20, 10, 20, 20), rgb(0.9, 0.1, 0.1)));
    root->addSublayer(card);
    return std::make_pair(root, card);
  };
  CGMutablePathRef oval = CGPathCreateMutable();
  CGPathAddEllipseInRect(oval, nullptr, CGRectMake(0, 0, 30, 20));
  const std::pair<const char *, std::function<void(CALayer &)>> changes[] = {
      {"colour", [](CALayer &l) { l.setShadowColor(rgb(1, 0, 0)); }},
      {"opacity", [](CALayer &l) { l.setShadowOpacity(0.3); }},
      {"radius", [](CALayer &l) { l.setShadowRadius(6); }},
      {"offset", [](CALayer &l) { l.setShadowOffset(CGSizeMake(-3, 0)); }},
      {"corners", [](CALayer &l) { l.setCornerRadius(8); }},
      {"sublayer", [](CALayer &l) { l.sublayers()[0]->setFrame(CGRectMake(0, 15, 40, 10)); }},
      {"place", [](CALayer &l) { l.setPosition(CGPointMake(40, 30)); }},
      {"path", [oval](CALayer &l) { l.setShadowPath(oval); }},
  };
  for (const auto &[name, change] : changes) {
    SCOPED_TRACE(name);
    auto [kept, keptCard] = build();
    (void)CACompositor::renderImage(*kept, {80, 60}, 2);
    withoutActions([&, &keptCard = keptCard, &change = change] { change(*keptCard); });
    auto [fresh, freshCard] = build();
    withoutActions([&, &freshCard = freshCard, &change = change] { change(*freshCard); });
    const QImage expected = CACompositor::renderImage(*fresh, {80, 60}, 2);
    EXPECT_EQ(CACompositor::renderImage(*kept, {80, 60}, 2), expected);
    EXPECT_NE(CACompositor::renderImage(*build().first, {80, 60}, 2), expected); // the change shows
  }
}

// A see-through picture of 40 × 12 pixels with a dark antialiased blot, as a label's text is.
QImage textLikePicture() {
  QImage text(40, 12, QImage::Format_ARGB32_Premultiplied);
  text.fill(Qt::transparent);
  QPainter p(&text);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(QColor(20, 20, 20));
  p.drawEllipse(QRectF(2, 1, 30, 9));
  p.end();
  return text;
}

// An opaque row shown unchanged is put down from a picture of it kept from before: after each
// change, or move, a kept tree paints exactly as a fresh one with the change made up front, frame
// after frame (the picture is made on the second frame and used from the third).
TEST_F(CALayerTest, KeptRowPicturesFollowWhatTheyAreMadeFrom) {
  const QImage text = textLikePicture();
  const auto build = [text] {
    auto root = solid(CGRectMake(0, 0, 80, 70), rgb(0.95, 0.95, 0.97));
    auto list = solid(CGRectMake(5, 5, 70, 60), rgb(1, 1, 1));
    list->setMasksToBounds(true);
    root->addSublayer(list);
    auto row = solid(CGRectMake(0, 10, 70, 20), rgb(1, 1, 1));
    auto mark = solid(CGRectMake(4, 4, 12, 12), rgb(0.9, 0.2, 0.1));
    mark->setCornerRadius(3);
    row->addSublayer(mark);
    auto label = CALayer::layer();
    label->setFrame(CGRectMake(12, 4, 40, 12));
    label->setContents(std::make_shared<CGImage>(text, false));
    row->addSublayer(label);
    row->addSublayer(solid(CGRectMake(0, 19.5, 70, 0.5), rgb(0.8, 0.8, 0.8)));
    list->addSublayer(row);
    return std::make_tuple(root, list, row);
  };
  QImage other(40, 12, QImage::Format_ARGB32_Premultiplied);
  other.fill(QColor(0, 0, 200, 128));
  const std::pair<const char *, std::function<void(CALayer &, CALayer &)>> changes[] = {
      {"nothing", [](CALayer &, CALayer &) {}},
      {"sublayer colour", [](CALayer &, CALayer &row) { row.sublayers()[0]->setBackgroundColor(rgb(0, 0.6, 0)); }},
      {"sublayer moved", [](CALayer &, CALayer &row) { row.sublayers()[0]->setPosition(CGPointMake(40, 10)); }},
      {"contents", [other](CALayer &, CALayer &row) { row.sublayers()[1]->setContents(std::make_shared<CGImage>(other, false)); }},
      {"sublayer added", [](CALayer &, CALayer &row) { row.addSublayer(solid(CGRectMake(50, 2, 10, 10), rgb(0, 0, 0))); }},
      {"sublayer hidden", [](CALayer &, CALayer &row) { row.sublayers()[0]->setHidden(true); }},
      {"own colour", [](CALayer &, CALayer &row) { row.setBackgroundColor(rgb(1, 1, 0.8)); }},
      {"spills out", [](CALayer &, CALayer &row) { row.sublayers()[0]->setPosition(CGPointMake(10, -2)); }},
      {"moved by whole pixels", [](CALayer &, CALayer &row) { row.setPosition(CGPointMake(35, 33)); }},
      {"moved between pixels", [](CALayer &, CALayer &row) { row.setPosition(CGPointMake(35.25, 20)); }},
      {"cut by the list", [](CALayer &list, CALayer &) { list.setBounds(CGRectMake(0, 15, 70, 60)); }},
      {"see-through", [](CALayer &, CALayer &row) { row.setBackgroundColor(rgb(1, 1, 0.6, 0.5)); }},
      {"sublayer turned",
       [](CALayer &, CALayer &row) { row.sublayers()[0]->setTransform(CATransform3DMakeRotation(M_PI / 4, 0, 0, 1)); }},
      {"sublayer faded", [](CALayer &, CALayer &row) { row.sublayers()[1]->setOpacity(0.4f); }},
      {"sublayer masked",
       [](CALayer &, CALayer &row) { row.sublayers()[1]->setMask(solid(CGRectMake(0, 0, 12, 12), rgb(0, 0, 0))); }},
      // The mark's right edge lies under the text.
      {"sublayers reordered",
       [](CALayer &, CALayer &row) { row.insertSublayerAbove(row.sublayers()[0], row.sublayers()[1]); }},
      {"sublayer resized", [](CALayer &, CALayer &row) { row.sublayers()[0]->setBounds(CGRectMake(0, 0, 8, 6)); }},
      {"resized", [](CALayer &, CALayer &row) { row.setBounds(CGRectMake(0, 0, 70, 16)); }},
      {"sublayer blends otherwise",
       [](CALayer &, CALayer &row) { row.sublayers()[1]->setCompositingFilter(kCAFilterMultiplyBlendMode); }},
  };
  for (const auto &[name, change] : changes) {
    SCOPED_TRACE(name);
    auto [kept, keptList, keptRow] = build();
    for (int frame = 0; frame < 3; ++frame)
      (void)CACompositor::renderImage(*kept, {80, 70}, 2);
    withoutActions([&, &keptList = keptList, &keptRow = keptRow, &change = change] { change(*keptList, *keptRow); });
    auto [fresh, freshList, freshRow] = build();
    withoutActions([&, &freshList = freshList, &freshRow = freshRow, &change = change] { change(*freshList, *freshRow); });
    const QImage expected = CACompositor::renderImage(*fresh, {80, 70}, 2);
    for (int frame = 0; frame < 3; ++frame)
      EXPECT_EQ(CACompositor::renderImage(*kept, {80, 70}, 2), expected) << "frame " << frame;
    if (std::string_view(name) != "nothing") {
      EXPECT_NE(CACompositor::renderImage(*std::get<0>(build()), {80, 70}, 2), expected); // the change shows
    }
  }
}

// `root` painted at twice its points over what the last frame left, as a window's backing store
// is: here a colour no layer has.
QImage paintedOverAnotherFrame(CALayer &root, QSize pixels) {
  QImage frame(pixels, QImage::Format_ARGB32_Premultiplied);
  frame.fill(QColor(255, 0, 255));
  QPainter p(&frame);
  CACompositor::render(root, p, 2);
  p.end();
  return frame;
}

// A row's picture is made from the row painted where it shows, over pixels that hold something
// else (a frame painted over the last one): only the row's own pixels go into it. An opaque layer
// painted after the row over its gradient, then moved away, or another colour below the row as it
// moves, shows nothing of what lay there when the picture was made.
TEST_F(CALayerTest, KeptRowPicturesHoldOnlyTheRowsOwnPixels) {
  const auto build = [] {
    auto root = solid(CGRectMake(0, 0, 80, 70), rgb(0.95, 0.95, 0.97));
    auto row = solid(CGRectMake(0, 10, 70, 20), rgb(1, 1, 1));
    auto gradient = CAGradientLayer::layer();
    gradient->setFrame(CGRectMake(4, 4, 40, 12));
    gradient->setColors({rgb(0.2, 0.4, 0.8), rgb(0.8, 0.4, 0.2)});
    row->addSublayer(gradient);
    row->addSublayer(solid(CGRectMake(50, 4, 12, 12), rgb(0.9, 0.2, 0.1)));
    root->addSublayer(row);
    root->addSublayer(solid(CGRectMake(10, 12, 20, 10), rgb(0, 0, 0)));
    return std::make_tuple(root, row, root->sublayers()[1]);
  };
  const auto paint = [](CALayer &root) { return paintedOverAnotherFrame(root, {160, 140}); };
  const std::pair<const char *, std::function<void(CALayer &, CALayer &, CALayer &)>> changes[] = {
      {"the layer over it moved away",
       [](CALayer &, CALayer &, CALayer &over) { over.setPosition(CGPointMake(60, 55)); }},
      {"another colour below, the row moved",
       [](CALayer &root, CALayer &row, CALayer &) {
         root.setBackgroundColor(rgb(0.2, 0.6, 0.2));
         row.setPosition(CGPointMake(35, 50));
       }},
  };
  for (const auto &[name, change] : changes) {
    SCOPED_TRACE(name);
    auto [kept, keptRow, keptOver] = build();
    for (int frame = 0; frame < 3; ++frame)
      (void)paint(*kept);
    withoutActions([&kept = kept, &keptRow = keptRow, &keptOver = keptOver, &change = change] {
      change(*kept, *keptRow, *keptOver);
    });
    auto [fresh, freshRow, freshOver] = build();
    withoutActions([&fresh = fresh, &freshRow = freshRow, &freshOver = freshOver, &change = change] {
      change(*fresh, *freshRow, *freshOver);
    });
    const QImage expected = paint(*fresh);
    EXPECT_EQ(expected, CACompositor::renderImage(*fresh, {80, 70}, 2));
    for (int frame = 0; frame < 3; ++frame)
      EXPECT_EQ(paint(*kept), expected) << "frame " << frame;
  }
}

// A kept row is put down as one colour and, row by row, the run of its other pixels: whatever its
// colours and wherever they lie (the top left corner, the right edge, whole pixel rows of the
// colour between, a colour of unequal bytes, a row mostly of another colour), the frames it is put
// down in read as the rows painted afresh.
TEST_F(CALayerTest, KeptRowsPutDownByTheirColourReadAsPainted) {
  const QImage text = textLikePicture();
  const std::pair<const char *, std::function<void(CALayer &)>> rows[] = {
      {"text in the middle",
       [text](CALayer &row) {
         auto label = CALayer::layer();
         label->setFrame(CGRectMake(20, 4, 40, 12));
         label->setContents(std::make_shared<CGImage>(text, false));
         row.addSublayer(label);
       }},
      {"a mark at the top left", [](CALayer &row) { row.addSublayer(solid(CGRectMake(0, 0, 6, 6), rgb(0.9, 0.2, 0.1))); }},
      {"a line down the right edge",
       [](CALayer &row) { row.addSublayer(solid(CGRectMake(66, 0, 4, 20), rgb(0.2, 0.3, 0.9))); }},
      {"a mark between rows of the colour",
       [](CALayer &row) { row.addSublayer(solid(CGRectMake(30, 8, 5, 2.5), rgb(0, 0, 0))); }},
      {"a colour of unequal bytes",
       [](CALayer &row) {
         row.setBackgroundColor(rgb(0.9, 0.95, 1));
         row.addSublayer(solid(CGRectMake(10, 5, 20, 10), rgb(1, 1, 1)));
       }},
      {"mostly another colour", [](CALayer &row) { row.addSublayer(solid(CGRectMake(2, 0, 66, 20), rgb(0.5, 0.5, 0.5))); }},
  };
  for (const auto &[name, fill] : rows) {
    SCOPED_TRACE(name);
    // Rows as wide as the frame, and one narrower: its pixel rows do not follow one another.
    const auto build = [&fill = fill] {
      auto root = solid(CGRectMake(0, 0, 70, 100), rgb(0.95, 0.95, 0.97));
      for (const CGRect frame : {CGRectMake(0, 10, 70, 20), CGRectMake(0, 30, 70, 20), CGRectMake(4, 60, 62, 20)}) {
        auto row = solid(frame, rgb(1, 1, 1));
        fill(*row);
        root->addSublayer(row);
      }
      return root;
    };
    const QImage expected = CACompositor::renderImage(*build(), {70, 100}, 2);
    auto kept = build();
    for (int frame = 0; frame < 4; ++frame)
      EXPECT_EQ(CACompositor::renderImage(*kept, {70, 100}, 2), expected) << "frame " << frame;
    // Moved by whole pixels, as a scroll moves them.
    withoutActions([&] { kept->setBounds(CGRectMake(0, 10, 70, 100)); });
    auto moved = build();
    withoutActions([&] { moved->setBounds(CGRectMake(0, 10, 70, 100)); });
    const QImage expectedMoved = CACompositor::renderImage(*moved, {70, 100}, 2);
    for (int frame = 0; frame < 2; ++frame)
      EXPECT_EQ(CACompositor::renderImage(*kept, {70, 100}, 2), expectedMoved) << "moved, frame " << frame;
    // Cut by the frame's edge, where they are put down from a picture made of what was kept, then
    // whole again.
    for (const CGFloat top : {18.0, 10.0}) {
      withoutActions([&] { kept->setBounds(CGRectMake(0, top, 70, 100)); });
      auto cut = build();
      withoutActions([&] { cut->setBounds(CGRectMake(0, top, 70, 100)); });
      const QImage expectedCut = CACompositor::renderImage(*cut, {70, 100}, 2);
      for (int frame = 0; frame < 2; ++frame)
        EXPECT_EQ(CACompositor::renderImage(*kept, {70, 100}, 2), expectedCut) << "at " << top << ", frame " << frame;
    }
  }
}

// A list scrolled a row a frame into the frame before, its rows reused as they leave: where a row
// comes onto pixels a row of its colour left, only their other pixels are written. Each frame
// reads as one painted afresh, whatever else wrote those pixels between: a bar painted over the
// rows and then moved off, a row of another colour, another hand writing the frame's picture, a
// list narrower than the frame.
TEST_F(CALayerTest, ScrolledRowsOverTheFrameBeforeReadAsPainted) {
  const QImage text = textLikePicture();
  // As wide as the frame, all of one colour; narrower, every fourth row of another colour.
  const struct {
    CGRect frame;
    int greyEvery;
  } lists[] = {{CGRectMake(0, 0, 70, 100), 0}, {CGRectMake(4, 6, 60, 88), 4}};
  for (const auto &kind : lists) {
    const CGRect listFrame = kind.frame;
    const int greyEvery = kind.greyEvery;
    SCOPED_TRACE(listFrame.origin.x);
    auto root = solid(CGRectMake(0, 0, 70, 100), rgb(0.95, 0.95, 0.97));
    auto list = CALayer::layer();
    list->setFrame(listFrame);
    list->setMasksToBounds(true);
    root->addSublayer(list);
    auto bar = solid(CGRectMake(0, 30, 70, 8), rgb(0.1, 0.5, 0.2));
    bar->setHidden(true);
    root->addSublayer(bar);
    constexpr int kRows = 6;
    constexpr CGFloat kRow = 20;
    std::vector<CALayerPtr> rows;
    // Row `n` of the list, its text further along each time.
    const auto show = [&](CALayer &row, int n) {
      row.setFrame(CGRectMake(0, n * kRow, listFrame.size.width, kRow));
      row.setBackgroundColor(greyEvery && n % greyEvery == 3 ? rgb(0.9, 0.9, 0.9) : rgb(1, 1, 1));
      row.sublayers().front()->setFrame(CGRectMake(2 + n % 5 * 4, 4, 40, 12));
    };
    for (int n = 0; n < kRows; ++n) {
      auto row = solid(CGRectMake(0, 0, 1, 1), rgb(1, 1, 1));
      auto label = CALayer::layer();
      label->setContents(std::make_shared<CGImage>(text, false));
      row->addSublayer(label);
      withoutActions([&] { show(*row, n); });
      list->addSublayer(row);
      rows.push_back(row);
    }
    QImage frame(140, 200, QImage::Format_ARGB32_Premultiplied);
    CACompositor::FrameCache cache;
    // What else happens before some of the frames, the others only scrolled.
    const std::map<int, std::pair<const char *, std::function<void()>>> between = {
        {4, {"the bar over the rows", [&] { bar->setHidden(false); }}},
        {6, {"the bar moved on", [&] { bar->setPosition(CGPointMake(35, 70)); }}},
        {8, {"the bar gone", [&] { bar->setHidden(true); }}},
        {11, {"the frame written by another hand", [&] {
                QPainter p(&frame);
                p.fillRect(QRect(60, 20, 30, 160), QColor(200, 0, 0));
              }}},
    };
    int top = 0;
    for (int step = 0; step < 14; ++step) {
      const auto event = between.find(step);
      SCOPED_TRACE(testing::Message() << "frame " << step << " after "
                                      << (event != between.end() ? event->second.first : "a scroll"));
      withoutActions([&] {
        // The row that scrolled out comes in at the bottom, as a list reuses it.
        if (step > 0) show(*rows[std::size_t(top % kRows)], top + kRows);
        if (step > 0) ++top;
        list->setBounds(CGRectMake(0, top * kRow, listFrame.size.width, listFrame.size.height));
        if (event != between.end()) event->second.second();
      });
      CACompositor::renderFrame(*root, frame, 2, cache);
      ASSERT_EQ(frame, CACompositor::renderImage(*root, {70, 100}, 2));
    }
  }
}

// Whether a subtree holds a backdrop is kept while the subtree stays as it was: a backdrop that
// comes deep inside it later is seen, and what it blurs under a cover above it is painted.
TEST_F(CALayerTest, ABackdropThatComesIntoAKeptTreeIsSeen) {
  const auto build = [] {
    auto root = solid(CGRectMake(0, 0, 80, 60), rgb(1, 1, 1));
    root->addSublayer(solid(CGRectMake(20, 10, 20, 40), rgb(0.9, 0.1, 0.1)));
    auto group = CALayer::layer();
    group->setFrame(CGRectMake(0, 0, 80, 60));
    auto holder = CALayer::layer();
    holder->setFrame(CGRectMake(0, 0, 80, 60));
    holder->addSublayer(solid(CGRectMake(25, 20, 30, 20), rgb(0.1, 0.2, 0.8)));
    group->addSublayer(holder);
    root->addSublayer(group);
    return std::make_pair(root, holder);
  };
  const auto backdrop = [] {
    auto b = CABackdropLayer::layer();
    b->setFrame(CGRectMake(10, 10, 60, 40));
    b->setBlurRadius(8);
    return b;
  };
  const auto paint = [](CALayer &root) { return paintedOverAnotherFrame(root, {160, 120}); };
  const std::pair<const char *, std::function<void(CALayer &)>> arrivals[] = {
      {"made there", [&](CALayer &holder) { holder.insertSublayerAtIndex(backdrop(), 0); }},
      {"moved there with the layer holding it",
       [&](CALayer &holder) {
         auto carrier = CALayer::layer();
         carrier->setFrame(CGRectMake(0, 0, 80, 60));
         carrier->addSublayer(backdrop());
         (void)paint(*carrier);
         holder.insertSublayerAtIndex(carrier, 0);
       }},
  };
  for (const auto &[name, arrive] : arrivals) {
    SCOPED_TRACE(name);
    auto [kept, keptHolder] = build();
    const QImage before = paint(*kept);
    EXPECT_EQ(paint(*kept), before);
    withoutActions([&, &keptHolder = keptHolder, &arrive = arrive] { arrive(*keptHolder); });
    auto [fresh, freshHolder] = build();
    withoutActions([&, &freshHolder = freshHolder, &arrive = arrive] { arrive(*freshHolder); });
    const QImage expected = CACompositor::renderImage(*fresh, {80, 60}, 2);
    EXPECT_NE(expected, before);
    for (int frame = 0; frame < 2; ++frame)
      EXPECT_EQ(paint(*kept), expected) << "frame " << frame;
  }
}

// A path's shadow that moves keeps its picture only when it moved by whole device pixels, also
// while the picture's edge cuts it: a kept tree, moved step by step, paints as a fresh one.
TEST_F(CALayerTest, KeptPathShadowsFollowTheirLayerAcrossThePicture) {
  CGMutablePathRef outline = CGPathCreateMutable();
  CGPathMoveToPoint(outline, nullptr, -3, 23);
  CGPathAddLineToPoint(outline, nullptr, 3, 2);
  CGPathAddLineToPoint(outline, nullptr, 27, 2);
  CGPathAddLineToPoint(outline, nullptr, 33, 23);
  const auto build = [outline](CGPoint at, CGSize offset) {
    auto root = solid(CGRectMake(0, 0, 120, 90), rgb(1, 1, 1));
    auto card = solid(CGRectMake(at.x, at.y, 30, 20), rgb(0.2, 0.4, 0.8));
    card->setShadowOpacity(0.6);
    card->setShadowRadius(4);
    card->setShadowOffset(offset);
    card->setShadowPath(outline);
    root->addSublayer(card);
    return std::make_pair(root, card);
  };
  const struct {
    const char *name;
    CGPoint at;
    CGSize offset;
  } steps[] = {
      {"whole points", {45, 40}, {0, 3}},   {"a quarter point", {45.25, 40}, {0, 3}},
      {"back on whole", {20, 30}, {0, 3}},  {"partly off the picture", {100, 70}, {0, 3}},
      {"further off", {106, 74}, {0, 3}},   {"whole again", {50, 35}, {0, 3}},
      {"an offset of a whole pixel", {50, 35}, {0, 3.5}},
  };
  auto [kept, keptCard] = build({10, 10}, {0, 3});
  const QImage start = CACompositor::renderImage(*kept, {120, 90}, 2);
  for (const auto &step : steps) {
    SCOPED_TRACE(step.name);
    withoutActions([&, &keptCard = keptCard] {
      keptCard->setFrame(CGRectMake(step.at.x, step.at.y, 30, 20));
      keptCard->setShadowOffset(step.offset);
    });
    const QImage expected = CACompositor::renderImage(*build(step.at, step.offset).first, {120, 90}, 2);
    EXPECT_EQ(CACompositor::renderImage(*kept, {120, 90}, 2), expected);
    EXPECT_NE(expected, start);
  }
}

// Layers whose path shadows are made alike share one blur within a picture, one cut by the
// picture's edge too; any difference in what makes it (a fraction of a pixel, the radius, the
// colour) makes its own.
// Each card's part of the shared picture is what the card paints alone.
TEST_F(CALayerTest, AlikePathShadowsShareOneBlurAndOnlyThose) {
  CGMutablePathRef outline = CGPathCreateMutable();
  CGPathMoveToPoint(outline, nullptr, -3, 23);
  CGPathAddLineToPoint(outline, nullptr, 3, 2);
  CGPathAddLineToPoint(outline, nullptr, 27, 2);
  CGPathAddLineToPoint(outline, nullptr, 33, 23);
  const struct {
    CGPoint at;
    CGFloat radius;
    CGColorRef colour;
  } cards[] = {
      {{10, 10}, 4, rgb(0, 0, 0)}, {{80.25, 10}, 4, rgb(0, 0, 0)}, {{150.125, 10}, 4, rgb(0, 0, 0)},
      {{235, 10}, 4, rgb(0, 0, 0)}, {{10, 70}, 4, rgb(0, 0, 0)},   {{80, 70}, 6, rgb(0, 0, 0)},
      {{150, 70}, 4, rgb(1, 0, 0)},
  };
  const auto card = [&](const auto &c) {
    auto l = solid(CGRectMake(c.at.x, c.at.y, 30, 20), rgb(0.2, 0.4, 0.8));
    l->setShadowOpacity(0.6);
    l->setShadowRadius(c.radius);
    l->setShadowOffset(CGSizeMake(0, 3));
    l->setShadowColor(c.colour);
    l->setShadowPath(outline);
    return l;
  };
  auto all = solid(CGRectMake(0, 0, 260, 130), rgb(1, 1, 1));
  for (const auto &c : cards)
    all->addSublayer(card(c));
  const QImage shared = CACompositor::renderImage(*all, {260, 130}, 2);
  for (const auto &c : cards) {
    SCOPED_TRACE(c.at.x * 1000 + c.at.y);
    auto alone = solid(CGRectMake(0, 0, 260, 130), rgb(1, 1, 1));
    alone->addSublayer(card(c));
    const QImage expected = CACompositor::renderImage(*alone, {260, 130}, 2);
    const QRect near = QRect(int(c.at.x - 18) * 2, int(c.at.y - 18) * 2, (30 + 36) * 2, (20 + 36) * 2) & shared.rect();
    EXPECT_EQ(shared.copy(near), expected.copy(near));
  }
}

// A cover whose opaque part has a ragged edge (as antialiased corners and a binder's tabs give):
// each row's opaque run starts and ends elsewhere, some broken by a see-through pixel, so that it
// makes many rectangles, cut at every offset of a row.
QImage raggedCover(int width, int height) {
  QImage pixels(width, height, QImage::Format_ARGB32_Premultiplied);
  pixels.fill(Qt::transparent);
  for (int y = 0; y < height; ++y) {
    for (int x = y % 5; x < width - (y * 7) % 13; ++x)
      pixels.setPixelColor(x, y, QColor(30, 120, 200));
    if (y % 4 == 0) pixels.setPixelColor((y * 11) % (width - 8) + 4, y, QColor(30, 120, 200, 128));
  }
  return pixels;
}

// A path shadow is put down only where nothing its layer paints opaquely lies over it: every
// picture reads as the same one with the shadow cast by a layer of its own below the content.
// Its picture, drawn when the frame is painted, is see-through.
class SeeThroughWhenDrawn : public CALayer {
public:
  void display() override {
    QImage pixels(4, 4, QImage::Format_ARGB32_Premultiplied);
    pixels.fill(Qt::transparent);
    withoutActions([&] { setContents(std::make_shared<CGImage>(pixels)); });
  }
};

// Draws an opaque picture, counting how often.
class OpaqueWhenDrawn : public CALayer {
public:
  explicit OpaqueWhenDrawn(int &draws) : m_draws(draws) {}
  void display() override {
    ++m_draws;
    QImage pixels(48, 32, QImage::Format_ARGB32_Premultiplied);
    pixels.fill(QColor(200, 60, 30));
    withoutActions([&] { setContents(std::make_shared<CGImage>(pixels)); });
  }

private:
  int &m_draws;
};

TEST_F(CALayerTest, APathShadowIsLeftOutOnlyUnderWhatItsLayerPaintsOpaquely) {
  // A cover with see-through rows along its top and a see-through column on its right.
  const auto cover = [](int width, int height) {
    QImage pixels(width, height, QImage::Format_ARGB32_Premultiplied);
    pixels.fill(QColor(30, 120, 200));
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        if (y < 3 || x == width - 2) pixels.setPixelColor(x, y, y < 3 ? Qt::transparent : QColor(30, 120, 200, 128));
    return std::make_shared<CGImage>(pixels);
  };
  const auto picture = [](const CGRect &frame, const CGImageRef &image) {
    auto l = CALayer::layer();
    l->setFrame(frame);
    l->setContents(image);
    return l;
  };
  const auto none = [](CALayer &) {};
  // Layers still to be drawn when the frame is painted: each is drawn once all the same.
  int draws = 0;
  const auto drawn = [&](CALayer &l, CALayerPtr sub, CGPoint at = {2, 1}) {
    sub->setFrame(CGRectMake(at.x, at.y, 24, 16));
    sub->setContents(cover(48, 32));
    sub->setNeedsDisplay();
    l.addSublayer(sub);
  };
  const struct {
    const char *name;
    std::function<void(CALayer &)> own;  // the layer's own body
    std::function<void(CALayer &)> both; // the layer and its shadow alike
    int draws = 0;                       // of the layers still to be drawn, both pictures together
  } cases[] = {
      {"its own opaque background", [](CALayer &l) { l.setBackgroundColor(rgb(0.2, 0.6, 0.3)); }, none},
      {"an opaque sublayer",
       [](CALayer &l) {
         l.addSublayer(solid({{4, 2}, {20, 14}}, rgb(0.2, 0.6, 0.3)));
       },
       none},
      {"a see-through sublayer",
       [](CALayer &l) {
         l.addSublayer(solid({{4, 2}, {20, 14}}, rgb(0.2, 0.6, 0.3, 0.5)));
       },
       none},
      {"a picture with see-through edges, pixel for pixel",
       [&](CALayer &l) {
         l.addSublayer(picture({{2, 1}, {24, 16}}, cover(48, 32)));
       },
       none},
      {"the picture scaled",
       [&](CALayer &l) {
         l.addSublayer(picture({{2, 1}, {24, 16}}, cover(40, 30)));
       },
       none},
      {"a picture with a ragged edge, pixel for pixel",
       [&](CALayer &l) {
         l.addSublayer(picture({{2, 1}, {24, 16}}, std::make_shared<CGImage>(raggedCover(48, 32))));
       },
       none},
      {"the picture in a flipped layer",
       [&](CALayer &l) {
         auto flipped = CALayer::layer();
         flipped->setFrame(CGRectMake(0, 0, 30, 20));
         flipped->setGeometryFlipped(true);
         flipped->addSublayer(picture({{2, 1}, {24, 16}}, cover(48, 32)));
         l.addSublayer(flipped);
       },
       none},
      {"under a rectangle mask, which cuts the shadow too",
       [](CALayer &l) { l.setBackgroundColor(rgb(0.2, 0.6, 0.3)); },
       [](CALayer &l) {
         l.setMask(solid({{-10, -10}, {35, 40}}, rgb(1, 1, 1)));
       }},
      {"a picture still to be drawn, opaque once drawn",
       [&](CALayer &l) { drawn(l, std::make_shared<OpaqueWhenDrawn>(draws)); }, none, 2},
      {"a picture still to be drawn, see-through once drawn",
       [&](CALayer &l) { drawn(l, std::make_shared<SeeThroughWhenDrawn>()); }, none},
      {"a picture still to be drawn, outside the picture",
       [&](CALayer &l) {
         drawn(l, std::make_shared<OpaqueWhenDrawn>(draws), {60, 1});
       },
       none},
      {"a sublayer that multiplies",
       [](CALayer &l) {
         auto multiply = solid({{4, 2}, {20, 14}}, rgb(0.2, 0.6, 0.3));
         multiply->setCompositingFilter(kCAFilterMultiplyBlendMode);
         l.addSublayer(multiply);
       },
       none},
      {"beside a backdrop",
       [](CALayer &l) {
         l.setBackgroundColor(rgb(0.2, 0.6, 0.3));
         auto backdrop = CABackdropLayer::layer();
         backdrop->setFrame(CGRectMake(20, 5, 25, 30));
         backdrop->setBlurRadius(6);
         l.addSublayer(backdrop);
       },
       none},
      {"at half opacity", [](CALayer &l) { l.setBackgroundColor(rgb(0.2, 0.6, 0.3)); },
       [](CALayer &l) { l.setOpacity(0.5); }},
      {"at a fraction of a point", [](CALayer &l) { l.setBackgroundColor(rgb(0.2, 0.6, 0.3)); },
       [](CALayer &l) { l.setPosition(CGPointMake(30.3, 25.2)); }},
  };
  CGMutablePathRef outline = CGPathCreateMutable();
  CGPathMoveToPoint(outline, nullptr, -3, 23);
  CGPathAddLineToPoint(outline, nullptr, 3, 2);
  CGPathAddLineToPoint(outline, nullptr, 27, 2);
  CGPathAddLineToPoint(outline, nullptr, 33, 23);
  const auto layer = [&](bool shadow) {
    auto l = CALayer::layer();
    l->setFrame(CGRectMake(15, 15, 30, 20));
    if (shadow) {
      l->setShadowOpacity(0.6);
      l->setShadowRadius(4);
      l->setShadowOffset(CGSizeMake(0, 3));
      l->setShadowPath(outline);
    }
    return l;
  };
  const CGRect bounds = {{0, 0}, {70, 55}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    draws = 0;
    auto together = solid(bounds, rgb(1, 1, 1));
    auto card = layer(true);
    c.own(*card);
    c.both(*card);
    together->addSublayer(card);
    auto apart = solid(bounds, rgb(1, 1, 1));
    auto caster = layer(true);
    c.both(*caster);
    apart->addSublayer(caster);
    auto content = layer(false);
    c.own(*content);
    c.both(*content);
    apart->addSublayer(content);
    EXPECT_EQ(CACompositor::renderImage(*together, bounds.size, 2), CACompositor::renderImage(*apart, bounds.size, 2));
    EXPECT_EQ(draws, c.draws);
  }
}

// A shadow cut by the picture's edge is as dark there as the same shadow lying whole on a larger
// picture, shifted by whole pixels; so is one far larger than any picture, which is blurred only
// as far as its blur comes in. Path shadows are on see-through cards, so all of them shows.
TEST_F(CALayerTest, AShadowCutByThePicturesEdgeIsBlurredWhole) {
  const CGSize small = {100, 60};
  const struct {
    const char *name;
    CGRect card;
    bool path;
    CGFloat scale;
  } cases[] = {
      {"left edge", {{-12, 20}, {30, 20}}, true, 2},
      {"right edge", {{90, 20}, {30, 20}}, true, 2},
      {"top edge", {{40, -15}, {30, 20}}, true, 2},
      {"bottom edge at a fraction", {{40.25, 52.5}, {30, 20}}, true, 2},
      {"a corner, the layer's own shape", {{-10, -8}, {30, 20}}, false, 2},
      {"larger than the picture", {{-1250, 25}, {1300, 1000}}, true, 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // The small picture lies at `at` in the large one, which holds the whole shadow.
    const auto picture = [&c](CGPoint at, CGSize size) {
      auto root = solid(CGRectMake(0, 0, size.width, size.height), rgb(1, 1, 1));
      auto card = c.path ? CALayer::layer() : solid(CGRectZero, rgb(0.2, 0.4, 0.8));
      card->setFrame(CGRectOffset(c.card, at.x, at.y));
      card->setShadowOpacity(0.6);
      card->setShadowRadius(6);
      card->setShadowOffset(CGSizeMake(0, 3));
      if (c.path)
        card->setShadowPath(CGPathCreateWithRoundedRect(CGRectMake(0, 0, c.card.size.width, c.card.size.height), 4,
                                                        4, nullptr));
      else
        card->setCornerRadius(6);
      root->addSublayer(card);
      return CACompositor::renderImage(*root, size, c.scale);
    };
    const CGFloat margin = 20;
    const CGPoint at = {std::ceil(std::max(0.0, -c.card.origin.x)) + margin,
                        std::ceil(std::max(0.0, -c.card.origin.y)) + margin};
    const CGSize large = {at.x + std::ceil(std::max(small.width, CGRectGetMaxX(c.card))) + margin,
                          at.y + std::ceil(std::max(small.height, CGRectGetMaxY(c.card))) + margin};
    const QImage cut = picture(CGPointZero, small);
    const QImage whole = picture(at, large);
    EXPECT_EQ(cut, whole.copy(QRect(QPoint(int(at.x * c.scale), int(at.y * c.scale)), cut.size())));
  }
}

// An opaque gradient on whole pixels is put down from a picture kept by all that makes it (one
// running straight down from a strip of it): scrolled, cut by the picture's edge, or after any of
// that changes, it reads as the gradient painted straight where it lies.
TEST_F(CALayerTest, KeptGradientsReadAsTheGradientPaintedInPlace) {
  const std::vector<CGColorRef> shelf = {rgb(0.97, 0.97, 0.97), rgb(0.8, 0.75, 0.7), rgb(0.55, 0.5, 0.45)};
  const std::vector<CGColorRef> other = {rgb(0.97, 0.97, 0.97), rgb(0.8, 0.75, 0.7), rgb(0.45, 0.5, 0.55)};
  const struct {
    const char *name;
    CGRect frame;
    CGFloat scale;
    std::vector<CGColorRef> colors;
    std::vector<double> locations;
    CGPoint end;
  } steps[] = {
      {"first", {{4, 6}, {60, 30}}, 2, shelf, {0, 0.7, 1}, {0.6, 1}},
      {"scrolled by whole points", {{4, 40}, {60, 30}}, 2, shelf, {0, 0.7, 1}, {0.6, 1}},
      {"cut by the top edge", {{4, -11}, {60, 30}}, 2, shelf, {0, 0.7, 1}, {0.6, 1}},
      {"cut by the right edge", {{50, 6}, {60, 30}}, 2, shelf, {0, 0.7, 1}, {0.6, 1}},
      {"on half points", {{4.5, 6.5}, {60, 30}}, 2, shelf, {0, 0.7, 1}, {0.6, 1}},
      {"a fraction of a pixel off", {{4.25, 6}, {60, 30}}, 2, shelf, {0, 0.7, 1}, {0.6, 1}},
      {"another colour", {{4, 6}, {60, 30}}, 2, other, {0, 0.7, 1}, {0.6, 1}},
      {"other stops", {{4, 6}, {60, 30}}, 2, shelf, {0, 0.3, 1}, {0.6, 1}},
      {"another end point", {{4, 6}, {60, 30}}, 2, shelf, {0, 0.7, 1}, {1, 1}},
      {"taller", {{4, 6}, {60, 34}}, 2, shelf, {0, 0.7, 1}, {0.6, 1}},
      {"at one pixel a point", {{4, 6}, {60, 30}}, 1, shelf, {0, 0.7, 1}, {0.6, 1}},
      {"first again", {{4, 6}, {60, 30}}, 2, shelf, {0, 0.7, 1}, {0.6, 1}},
      // Straight down, wider than the strip it is kept as.
      {"straight down", {{4, 6}, {90, 30}}, 2, shelf, {0, 0.7, 1}, {0.4, 1}},
      {"straight down, cut by the left edge", {{-30, 6}, {90, 30}}, 2, shelf, {0, 0.7, 1}, {0.4, 1}},
      {"straight down, narrower than a strip", {{4, 6}, {20, 30}}, 2, shelf, {0, 0.7, 1}, {0.4, 1}},
      {"straight down, strips and a part of one", {{3, 6}, {97, 30}}, 2, shelf, {0, 0.7, 1}, {0.4, 1}},
      {"straight down, cut by the right edge", {{9, 6}, {150, 30}}, 2, shelf, {0, 0.7, 1}, {0.4, 1}},
  };
  const CGSize size = {100, 60};
  auto root = solid(CGRectMake(0, 0, size.width, size.height), rgb(1, 1, 1));
  auto gradient = CAGradientLayer::layer();
  gradient->setStartPoint({0.4, 0});
  root->addSublayer(gradient);
  for (const auto &step : steps) {
    SCOPED_TRACE(step.name);
    withoutActions([&] {
      gradient->setFrame(step.frame);
      gradient->setColors(step.colors);
      gradient->setLocations(step.locations);
      gradient->setEndPoint(step.end);
    });
    QImage expected(int(size.width * step.scale), int(size.height * step.scale), QImage::Format_ARGB32_Premultiplied);
    expected.fill(Qt::white);
    {
      QPainter p(&expected);
      p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
      p.setTransform(QTransform::fromTranslate(step.frame.origin.x, step.frame.origin.y) *
                     QTransform::fromScale(step.scale, step.scale));
      const CGSize s = step.frame.size;
      QLinearGradient paint(QPointF(0.4 * s.width, 0), QPointF(step.end.x * s.width, step.end.y * s.height));
      for (std::size_t i = 0; i < step.colors.size(); ++i)
        paint.setColorAt(step.locations[i], step.colors[i]->toQColor());
      p.fillRect(QRectF(0, 0, s.width, s.height), paint);
    }
    EXPECT_EQ(CACompositor::renderImage(*root, size, step.scale), expected);
  }
}

// A round portrait with a border (a roster row's avatar) is cut to its corners and its ring is
// painted once, then put down as kept: it reads as the layer painted in place over what lies
// below, through each change of what makes it, also where it cannot be kept.
TEST_F(CALayerTest, KeptRoundPortraitsReadAsPaintedInPlace) {
  // Colours that move with each pixel and a see-through column: a part put down a pixel off or
  // blended twice shows.
  const auto portrait = [](int red) {
    QImage pixels(56, 56, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < 56; ++y)
      for (int x = 0; x < 56; ++x)
        pixels.setPixelColor(x, y, QColor(red, x * 4, y * 4, x >= 44 ? 140 : 255));
    return std::make_shared<CGImage>(pixels);
  };
  const CGImageRef first = portrait(200), other = portrait(20);
  const CGColorRef grey = rgb(0.93, 0.93, 0.93), dark = rgb(0.2, 0.25, 0.3);
  const CGRect open = {{0, 0}, {100, 60}};
  const struct {
    const char *name;
    CGRect frame;
    CGFloat radius, border;
    CGColorRef borderColor;
    CGImageRef image;
    float opacity;
    CGRect holder; // clips to its bounds
  } steps[] = {
      {"first", {{10, 8}, {28, 28}}, 14, 1, grey, first, 1, open},
      {"moved by whole points", {{30, 21}, {28, 28}}, 14, 1, grey, first, 1, open},
      {"on half points", {{10.5, 8.5}, {28, 28}}, 14, 1, grey, first, 1, open},
      {"another picture", {{10, 8}, {28, 28}}, 14, 1, grey, other, 1, open},
      {"another border colour", {{10, 8}, {28, 28}}, 14, 1, dark, first, 1, open},
      {"a wider border", {{10, 8}, {28, 28}}, 14, 2.5, grey, first, 1, open},
      {"smaller corners", {{10, 8}, {28, 28}}, 5, 1, grey, first, 1, open},
      {"seen through", {{10, 8}, {28, 28}}, 14, 1, grey, first, 0.6f, open},
      {"cut by its holder", {{10, 8}, {28, 28}}, 14, 1, grey, first, 1, {{0, 0}, {100, 20}}},
      {"a ring a fraction of a pixel off", {{10.25, 8}, {28, 28}}, 14, 1, dark, nullptr, 1, open},
      {"a ring at whole points", {{10, 8}, {28, 28}}, 14, 1, dark, nullptr, 1, open},
      {"first again", {{10, 8}, {28, 28}}, 14, 1, grey, first, 1, open},
  };
  constexpr CGFloat scale = 2;
  auto root = solid(open, rgb(1, 1, 1));
  const CGRect band = {{0, 0}, {24, 60}};
  root->addSublayer(solid(band, rgb(0.1, 0.3, 0.8)));
  auto holder = CALayer::layer();
  holder->setMasksToBounds(true);
  root->addSublayer(holder);
  auto avatar = CALayer::layer();
  avatar->setMasksToBounds(true);
  holder->addSublayer(avatar);
  for (const auto &step : steps) {
    SCOPED_TRACE(step.name);
    withoutActions([&] {
      holder->setFrame(step.holder);
      avatar->setFrame(step.frame);
      avatar->setCornerRadius(step.radius);
      avatar->setBorderWidth(step.border);
      avatar->setBorderColor(step.borderColor);
      avatar->setContents(step.image);
      avatar->setOpacity(step.opacity);
    });
    // Painted in place: the picture through a clip to the rounded shape, then the ring.
    QImage expected(int(open.size.width * scale), int(open.size.height * scale), QImage::Format_ARGB32_Premultiplied);
    expected.fill(Qt::white);
    {
      QPainter p(&expected);
      p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
      p.fillRect(QRect(0, 0, int(band.size.width * scale), int(band.size.height * scale)), QColor(26, 77, 204));
      p.setClipRect(QRect(0, 0, int(step.holder.size.width * scale), int(step.holder.size.height * scale)));
      p.setOpacity(step.opacity);
      const QTransform toDevice = QTransform::fromTranslate(step.frame.origin.x, step.frame.origin.y) *
                                  QTransform::fromScale(scale, scale);
      const QRectF bounds(0, 0, step.frame.size.width, step.frame.size.height);
      QPainterPath shape;
      shape.addRoundedRect(bounds, step.radius, step.radius);
      if (step.image) {
        p.save();
        p.setTransform(toDevice);
        p.setClipPath(shape, Qt::IntersectClip);
        p.resetTransform();
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
        const QImage &img = step.image->qImage();
        p.drawImage(toDevice.map(QPointF(0, 0)), img, QRectF(img.rect()));
        p.restore();
      }
      const qreal bw = step.border;
      QPainterPath ring = shape;
      ring.addRoundedRect(bounds.adjusted(bw, bw, -bw, -bw), step.radius - bw, step.radius - bw);
      ring.setFillRule(Qt::OddEvenFill);
      p.setTransform(toDevice);
      p.fillPath(ring, step.borderColor->toQColor());
    }
    // Painted straight the first time a picture shows, from the kept parts the second.
    for (const char *time : {"first time", "second time"}) {
      SCOPED_TRACE(time);
      EXPECT_EQ(CACompositor::renderImage(*root, open.size, scale), expected);
    }
  }
}

// A large card's background and border ring are kept: the background as its pixels inside the
// straight edges and pieces of its corners, the ring as the pieces of its picture along the edge.
// Over stripes that show a piece put down a pixel off, twice or not at all, each frame reads as
// the card filled in place in one go, through moves, new colours, width and corners, and back.
TEST_F(CALayerTest, LargeRoundedCardsReadAsFilledInPlace) {
  const CGSize size = {400, 300};
  constexpr CGFloat scale = 2;
  auto root = solid(CGRectMake(0, 0, size.width, size.height), rgb(1, 1, 1));
  for (int i = 0; i < 40; ++i)
    root->addSublayer(solid(CGRectMake(i * 10, 0, 5, size.height), rgb(i % 3 * 0.4, 0.3, 1 - i % 4 * 0.25)));
  auto card = CALayer::layer();
  root->addSublayer(card);
  const CGColorRef blue = rgb(0.2, 0.4, 0.8), red = rgb(0.8, 0.1, 0.1, 0.7);
  const CGColorRef paper = rgb(0.98, 0.96, 0.9), mint = rgb(0.8, 1, 0.9), misted = rgb(1, 1, 1, 0.5);
  const struct {
    const char *name;
    CGRect frame;
    CGFloat radius, border;
    CGColorRef colour, background;
  } steps[] = {
      {"first", {{20, 15}, {300, 200}}, 40, 5, blue, paper},
      {"moved by whole pixels", {{30.5, 40}, {300, 200}}, 40, 5, blue, paper},
      {"a fraction of a pixel off", {{30.25, 40.3}, {300, 200}}, 40, 5, blue, paper},
      {"another background", {{20, 15}, {300, 200}}, 40, 5, blue, mint},
      {"see-through background", {{20, 15}, {300, 200}}, 40, 5, blue, misted},
      {"see-through ring, no background", {{20, 15}, {300, 200}}, 40, 5, red, nullptr},
      {"wider than its corners", {{20, 15}, {300, 200}}, 6, 12, blue, paper},
      {"corners half its side", {{20, 15}, {300, 200}}, 100, 3, blue, paper},
      {"taller than the picture", {{-10, -20}, {360, 340}}, 30, 4, blue, paper},
      {"first again", {{20, 15}, {300, 200}}, 40, 5, blue, paper},
  };
  for (const auto &step : steps) {
    SCOPED_TRACE(step.name);
    withoutActions([&] {
      card->setFrame(step.frame);
      card->setCornerRadius(step.radius);
      card->setBorderWidth(step.border);
      card->setBorderColor(step.colour);
      card->setBackgroundColor(step.background);
    });
    withoutActions([&] { card->setHidden(true); });
    QImage expected = CACompositor::renderImage(*root, size, scale);
    withoutActions([&] { card->setHidden(false); });
    {
      QPainter p(&expected);
      p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
      p.scale(scale, scale);
      p.translate(step.frame.origin.x, step.frame.origin.y);
      const QRectF bounds(0, 0, step.frame.size.width, step.frame.size.height);
      if (step.background) {
        QPainterPath shape;
        shape.addRoundedRect(bounds, step.radius, step.radius);
        p.fillPath(shape, step.background->toQColor());
      }
      const qreal bw = step.border;
      QPainterPath ring;
      ring.addRoundedRect(bounds, step.radius, step.radius);
      ring.addRoundedRect(bounds.adjusted(bw, bw, -bw, -bw), std::max<qreal>(0, step.radius - bw),
                          std::max<qreal>(0, step.radius - bw));
      ring.setFillRule(Qt::OddEvenFill);
      p.fillPath(ring, step.colour->toQColor());
    }
    for (int frame = 0; frame < 2; ++frame)
      EXPECT_EQ(CACompositor::renderImage(*root, size, scale), expected) << "frame " << frame;
  }
}

// A straight-down gradient written straight into the picture keeps to the clips of the layers
// holding it, and leaves out only what a later layer paints over.
TEST_F(CALayerTest, AStraightDownGradientKeepsToItsClips) {
  const std::vector<CGColorRef> shelf = {rgb(0.97, 0.97, 0.97), rgb(0.8, 0.75, 0.7), rgb(0.55, 0.5, 0.45)};
  const CGSize size = {100, 60};
  const CGRect clipFrame = {{10, 8}, {70, 40}};
  const CGRect gradientFrame = {{-20, -5}, {120, 50}}; // in the clip, past all its edges
  const CGRect cardFrame = {{20, 10}, {30, 20}};       // in the clip, after the gradient
  auto root = solid(CGRectMake(0, 0, size.width, size.height), rgb(1, 1, 1));
  auto clip = CALayer::layer();
  clip->setFrame(clipFrame);
  clip->setMasksToBounds(true);
  root->addSublayer(clip);
  auto gradient = CAGradientLayer::layer();
  gradient->setFrame(gradientFrame);
  gradient->setColors(shelf);
  gradient->setLocations({0, 0.7, 1});
  gradient->setStartPoint({0.4, 0});
  gradient->setEndPoint({0.4, 1});
  clip->addSublayer(gradient);
  clip->addSublayer(solid(cardFrame, rgb(0.2, 0.6, 0.3)));
  const CGFloat scale = 2;
  QImage expected(int(size.width * scale), int(size.height * scale), QImage::Format_ARGB32_Premultiplied);
  expected.fill(Qt::white);
  {
    QPainter p(&expected);
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    p.scale(scale, scale);
    p.setClipRect(QRectF(clipFrame.origin.x, clipFrame.origin.y, clipFrame.size.width, clipFrame.size.height));
    p.translate(clipFrame.origin.x, clipFrame.origin.y);
    const CGSize s = gradientFrame.size;
    p.save();
    p.translate(gradientFrame.origin.x, gradientFrame.origin.y);
    QLinearGradient paint(QPointF(0.4 * s.width, 0), QPointF(0.4 * s.width, s.height));
    for (std::size_t i = 0; i < shelf.size(); ++i)
      paint.setColorAt(std::vector<double>{0, 0.7, 1}[i], shelf[i]->toQColor());
    p.fillRect(QRectF(0, 0, s.width, s.height), paint);
    p.restore();
    p.fillRect(QRectF(cardFrame.origin.x, cardFrame.origin.y, cardFrame.size.width, cardFrame.size.height),
               rgb(0.2, 0.6, 0.3)->toQColor());
  }
  EXPECT_EQ(CACompositor::renderImage(*root, size, scale), expected);
}

// A background is left out only where layers above it are sure to paint opaquely over it: every
// picture reads as the same one with its background a layer of its own below everything.
TEST_F(CALayerTest, ABackgroundIsLeftOutOnlyUnderWhatPaintsOpaquelyOverIt) {
  const auto picture = [](QImage::Format format, QColor colour, bool clearColumn) {
    QImage pixels(20, 10, format);
    pixels.fill(colour);
    if (clearColumn)
      for (int y = 0; y < pixels.height(); ++y)
        pixels.setPixelColor(15, y, Qt::transparent);
    return std::make_shared<CGImage>(pixels);
  };
  const auto card = [](const CGRect &frame) { return solid(frame, rgb(0.2, 0.6, 0.3)); };
  const struct {
    const char *name;
    std::function<void(const CALayerPtr &)> add;
  } cases[] = {
      {"an opaque layer on whole pixels",
       [&](const CALayerPtr &c) {
         c->addSublayer(card({{10, 10}, {30, 20}}));
       }},
      {"an opaque layer at a fraction",
       [&](const CALayerPtr &c) {
         c->addSublayer(card({{10.3, 10.2}, {30, 20}}));
       }},
      {"two abutting, then a see-through one",
       [&](const CALayerPtr &c) {
         c->addSublayer(card({{0, 0}, {30, 40}}));
         c->addSublayer(card({{30, 0}, {30, 20}}));
         c->addSublayer(solid({{30, 20}, {30, 20}}, rgb(0.2, 0.6, 0.3, 0.5)));
       }},
      {"at half opacity",
       [&](const CALayerPtr &c) {
         auto l = card({{10, 10}, {30, 20}});
         l->setOpacity(0.5);
         c->addSublayer(l);
       }},
      {"hidden",
       [&](const CALayerPtr &c) {
         auto l = card({{10, 10}, {30, 20}});
         l->setHidden(true);
         c->addSublayer(l);
       }},
      {"rounded",
       [&](const CALayerPtr &c) {
         auto l = card({{10, 10}, {30, 20}});
         l->setCornerRadius(6);
         c->addSublayer(l);
       }},
      {"an opaque picture scaled at a fraction",
       [&](const CALayerPtr &c) {
         auto l = CALayer::layer();
         l->setFrame(CGRectMake(5.25, 7.5, 33, 17));
         l->setContents(picture(QImage::Format_RGB32, QColor(30, 120, 200), false));
         c->addSublayer(l);
       }},
      {"an opaque picture still to be drawn see-through",
       [&](const CALayerPtr &c) {
         auto l = std::make_shared<SeeThroughWhenDrawn>();
         l->setFrame(CGRectMake(10, 10, 30, 20));
         l->setContents(picture(QImage::Format_RGB32, QColor(30, 120, 200), false));
         l->setNeedsDisplay();
         c->addSublayer(l);
       }},
      {"a picture with a see-through column",
       [&](const CALayerPtr &c) {
         auto l = CALayer::layer();
         l->setFrame(CGRectMake(5, 7, 40, 20));
         l->setContents(picture(QImage::Format_ARGB32_Premultiplied, QColor(30, 120, 200), true));
         c->addSublayer(l);
       }},
      {"an opaque gradient",
       [&](const CALayerPtr &c) {
         auto g = CAGradientLayer::layer();
         g->setFrame(CGRectMake(0, 5, 60, 25));
         g->setColors({rgb(0.9, 0.9, 0.9), rgb(0.5, 0.4, 0.3)});
         c->addSublayer(g);
       }},
      {"a gradient fading out",
       [&](const CALayerPtr &c) {
         auto g = CAGradientLayer::layer();
         g->setFrame(CGRectMake(0, 5, 60, 25));
         g->setColors({rgb(0.9, 0.9, 0.9), rgb(0.5, 0.4, 0.3, 0)});
         c->addSublayer(g);
       }},
      {"in a clipping parent, reaching out of it",
       [&](const CALayerPtr &c) {
         auto parent = CALayer::layer();
         parent->setFrame(CGRectMake(0, 0, 25.5, 25));
         parent->setMasksToBounds(true);
         parent->addSublayer(card({{10, 10}, {30, 30}}));
         c->addSublayer(parent);
       }},
      {"in a rounded clipping parent",
       [&](const CALayerPtr &c) {
         auto parent = CALayer::layer();
         parent->setFrame(CGRectMake(5, 5, 40, 30));
         parent->setCornerRadius(8);
         parent->setMasksToBounds(true);
         parent->addSublayer(card({{0, 0}, {40, 30}}));
         c->addSublayer(parent);
       }},
      {"under a round mask",
       [&](const CALayerPtr &c) {
         auto l = card({{10, 5}, {30, 30}});
         auto mask = CAShapeLayer::layer();
         mask->setFrame(CGRectMake(0, 0, 30, 30));
         mask->setPath(CGPathCreateWithEllipseInRect(CGRectMake(0, 0, 30, 30), nullptr));
         l->setMask(mask);
         c->addSublayer(l);
       }},
      {"under a rectangle mask at a fraction",
       [&](const CALayerPtr &c) {
         auto l = card({{10, 5}, {30, 30}});
         auto mask = solid(CGRectMake(2.25, 3, 20, 20), rgb(1, 1, 1));
         l->setMask(mask);
         c->addSublayer(l);
       }},
      {"turned",
       [&](const CALayerPtr &c) {
         auto l = card({{10, 10}, {30, 20}});
         l->setTransform(CATransform3DMakeRotation(0.1, 0, 0, 1));
         c->addSublayer(l);
       }},
      {"beside a backdrop",
       [&](const CALayerPtr &c) {
         c->addSublayer(card({{10, 10}, {30, 20}}));
         auto backdrop = CABackdropLayer::layer();
         backdrop->setFrame(CGRectMake(30, 5, 25, 30));
         backdrop->setBlurRadius(6);
         c->addSublayer(backdrop);
       }},
  };
  const CGRect bounds = {{0, 0}, {60, 40}};
  const CGColorRef background = rgb(0.95, 0.4, 0.1);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    auto root = solid(bounds, background);
    c.add(root);
    auto apart = CALayer::layer();
    apart->setFrame(bounds);
    apart->addSublayer(solid(bounds, background));
    auto content = CALayer::layer();
    content->setFrame(bounds);
    c.add(content);
    apart->addSublayer(content);
    EXPECT_EQ(CACompositor::renderImage(*root, bounds.size, 2), CACompositor::renderImage(*apart, bounds.size, 2));
  }
}

// Tall backgrounds and tall filtered pictures are painted a few dozen device rows at a time: the
// frame reads as the bare painter's single fill and draw, with no seam where the bands meet,
// for a picture scaled up at a fraction of a pixel as for one scaled down, drawn straight on and
// kept resampled once its layer shows it again.
TEST_F(CALayerTest, TallFillsAndPicturesPaintAsOneWithoutSeams) {
  QImage picture(40, 80, QImage::Format_RGB32);
  QLinearGradient shade(0, 0, 40, 80);
  shade.setColorAt(0, QColor(20, 200, 90));
  shade.setColorAt(0.5, QColor(240, 30, 160));
  shade.setColorAt(1, QColor(10, 40, 250));
  QPainter(&picture).fillRect(picture.rect(), shade);
  const std::shared_ptr<CGImage> image = std::make_shared<CGImage>(picture);
  const CGRect bounds = {{0, 0}, {200, 240}};
  const QColor background(250, 240, 200);
  for (const CGRect frame : {CGRectMake(10.333, 7.5, 95.5, 191), CGRectMake(50, 20.25, 16, 33)}) {
    SCOPED_TRACE(frame.size.height);
    auto root = solid(bounds, rgb(background.redF(), background.greenF(), background.blueF()));
    auto shown = CALayer::layer();
    shown->setFrame(frame);
    shown->setContents(image);
    root->addSublayer(shown);
    const QTransform toDevice =
        QTransform::fromTranslate(frame.origin.x, frame.origin.y) * QTransform::fromScale(2, 2);
    const QRectF dest(0, 0, frame.size.width, frame.size.height);
    const QPainter::RenderHints hints = QPainter::Antialiasing | QPainter::SmoothPixmapTransform;
    // Drawn straight onto the frame the first time.
    QImage bare(400, 480, QImage::Format_ARGB32_Premultiplied);
    bare.fill(Qt::transparent);
    {
      QPainter p(&bare);
      p.setRenderHints(hints);
      p.fillRect(bare.rect(), background);
      p.setTransform(toDevice);
      p.drawImage(dest, picture);
    }
    EXPECT_EQ(CACompositor::renderImage(*root, bounds.size, 2), bare);
    // Shown again: resampled into a picture of its own from the device pixel it begins at, then
    // put down there.
    const QRectF device = toDevice.mapRect(dest);
    const QPoint origin(int(std::floor(device.left())), int(std::floor(device.top())));
    QImage kept(QRectF(device.topLeft() - QPointF(origin), device.size()).toAlignedRect().size(),
                QImage::Format_ARGB32_Premultiplied);
    kept.fill(Qt::transparent);
    {
      QPainter kp(&kept);
      kp.setRenderHints(hints);
      kp.setTransform(toDevice * QTransform::fromTranslate(-origin.x(), -origin.y()));
      kp.drawImage(dest, picture);
    }
    QImage again(400, 480, QImage::Format_ARGB32_Premultiplied);
    again.fill(Qt::transparent);
    {
      QPainter p(&again);
      p.fillRect(again.rect(), background);
      p.drawImage(origin, kept);
    }
    EXPECT_EQ(CACompositor::renderImage(*root, bounds.size, 2), again) << "shown again";
  }
}

// Tall see-through pictures come out as one draw of the bare painter puts them down: straight,
// at a lower opacity, cut by a mask of their own and as a group's picture at its opacity, each
// over 150 device rows and so in several bands of rows, the last one short.
TEST_F(CALayerTest, TallSeeThroughPicturesPutDownAsOneDraw) {
  const auto picture = [](int width, int height, int hue) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    QLinearGradient shade(0, 0, width, height);
    shade.setColorAt(0, QColor::fromHsv(hue, 200, 220, 30));
    shade.setColorAt(0.5, QColor::fromHsv((hue + 120) % 360, 160, 250, 255));
    shade.setColorAt(1, QColor::fromHsv((hue + 240) % 360, 220, 120, 140));
    image.fill(Qt::transparent);
    QPainter(&image).fillRect(image.rect(), shade);
    return image;
  };
  const QImage body = picture(60, 150, 20), over = picture(30, 120, 200), cut = picture(60, 150, 300);
  const QColor background(240, 236, 220);
  const QPoint at(7, 11);
  enum Kind { Straight, Faded, Masked, Group };
  for (const Kind kind : {Straight, Faded, Masked, Group}) {
    SCOPED_TRACE(int(kind));
    auto root = solid(CGRectMake(0, 0, 80, 180), rgb(background.redF(), background.greenF(), background.blueF()));
    auto layer = CALayer::layer();
    layer->setFrame(CGRectMake(at.x(), at.y(), body.width(), body.height()));
    layer->setContents(std::make_shared<CGImage>(body));
    if (kind == Faded || kind == Group) layer->setOpacity(0.5);
    if (kind == Masked) {
      auto mask = CALayer::layer();
      mask->setFrame(CGRectMake(0, 0, cut.width(), cut.height()));
      mask->setContents(std::make_shared<CGImage>(cut));
      layer->setMask(mask);
    }
    if (kind == Group) {
      auto sub = CALayer::layer();
      sub->setFrame(CGRectMake(20, 15, over.width(), over.height()));
      sub->setContents(std::make_shared<CGImage>(over));
      layer->addSublayer(sub);
    }
    root->addSublayer(layer);
    // The layer's own picture, then put down whole in one draw.
    QImage own = body;
    {
      QPainter op(&own);
      if (kind == Group) op.drawImage(20, 15, over);
      if (kind == Masked) {
        op.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        op.drawImage(0, 0, cut);
      }
    }
    QImage bare(80, 180, QImage::Format_ARGB32_Premultiplied);
    bare.fill(background);
    {
      QPainter p(&bare);
      if (kind == Faded || kind == Group) p.setOpacity(0.5);
      p.drawImage(at, own);
    }
    EXPECT_EQ(CACompositor::renderImage(*root, CGSizeMake(80, 180), 1), bare);
  }
}

// A picture put down pixel for pixel reads as the bare painter draws it, whatever clear space lies
// around what it shows: pixels at its very edges and corners, a faint one, none at all; in a narrow
// picture and in ones wide enough to be searched in blocks (small and wide), with pixels inside and
// past the blocks.
TEST_F(CALayerTest, PicturesWithClearMarginsAreDrawnWhole) {
  const struct {
    const char *name;
    int width;
    std::vector<std::pair<QPoint, QColor>> pixels;
  } cases[] = {
      {"wholly clear", 16, {}},
      {"one in the middle", 16, {{{7, 4}, QColor(20, 40, 200)}}},
      {"corners", 16, {{{0, 0}, Qt::red}, {{15, 9}, Qt::blue}}},
      {"other corners", 16, {{{15, 0}, Qt::green}, {{0, 9}, QColor(10, 10, 10, 128)}}},
      {"a faint one on the right edge", 16, {{{15, 5}, QColor(255, 255, 255, 1)}, {{3, 2}, Qt::black}}},
      {"a row across", 16, {{{0, 6}, Qt::red}, {{15, 6}, Qt::red}}},
      {"wide and wholly clear", 37, {}},
      {"wide, one past the blocks", 37, {{{35, 3}, Qt::red}}},
      {"wide, one in the second block", 37, {{{20, 8}, QColor(0, 0, 0, 1)}}},
      {"wide, the outermost columns on other rows", 37, {{{0, 2}, Qt::blue}, {{36, 7}, Qt::green}, {{17, 5}, Qt::red}}},
      {"wide, the rightmost found on a later row", 37, {{{4, 1}, Qt::red}, {{21, 2}, Qt::blue}, {{33, 9}, Qt::green}}},
      {"wider still and wholly clear", 150, {}},
      {"wider still, one in the second wide block", 150, {{{70, 4}, QColor(0, 0, 0, 1)}}},
      {"wider still, past the wide blocks", 150, {{{130, 0}, Qt::red}, {{149, 9}, Qt::blue}}},
      {"wider still, edges found on rows far apart", 150, {{{66, 1}, Qt::red}, {{1, 5}, Qt::green}, {{147, 8}, Qt::blue}}},
  };
  const CGRect bounds = {{0, 0}, {170, 30}};
  const QColor background(240, 120, 30);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    QImage picture(c.width, 10, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    for (const auto &[where, colour] : c.pixels)
      picture.setPixelColor(where, colour);
    auto root = solid(bounds, rgb(background.redF(), background.greenF(), background.blueF()));
    auto shown = CALayer::layer();
    shown->setFrame({{11, 7}, {CGFloat(c.width), 10}});
    shown->setContents(std::make_shared<CGImage>(picture));
    root->addSublayer(shown);
    QImage bare(170, 30, QImage::Format_ARGB32_Premultiplied);
    bare.fill(background);
    QPainter(&bare).drawImage(QPoint(11, 7), picture);
    EXPECT_EQ(CACompositor::renderImage(*root, bounds.size, 1), bare);
  }
}

// A kept gradient is left out only where layers painted after it, anywhere later in the tree,
// are sure to paint opaquely over it: every picture reads as the gradient's tree painted whole,
// then the later layers painted over it by themselves; again once they have moved.
TEST_F(CALayerTest, AGradientIsLeftOutOnlyUnderWhatLaterLayersPaintOpaquely) {
  const auto picture = [](const CGRect &frame, QImage::Format format, bool seeThroughEdges) {
    QImage pixels(int(frame.size.width * 2), int(frame.size.height * 2), format);
    pixels.fill(QColor(30, 120, 200));
    if (seeThroughEdges)
      for (int y = 0; y < pixels.height(); ++y)
        for (int x = 0; x < pixels.width(); ++x)
          if (y < 3 || x == pixels.width() - 2) pixels.setPixelColor(x, y, QColor(30, 120, 200, y < 3 ? 0 : 128));
    auto l = CALayer::layer();
    l->setFrame(frame);
    l->setContents(std::make_shared<CGImage>(pixels));
    return l;
  };
  const auto card = [](const CGRect &frame) { return solid(frame, rgb(0.2, 0.6, 0.3)); };
  // Over both strips the straight-down gradient is kept as (128 pixels wide), in the shelf's space.
  const CGRect over = {{46, 6}, {40, 20}};
  const auto none = [](CALayer &) {};
  const struct {
    const char *name;
    bool inShelf;                        // the later layers: after the gradient in the shelf, else a level up
    std::function<void(CALayer &)> add;  // to the later layers
    std::function<void(CALayer &)> keep; // to the shelf, both ways
  } cases[] = {
      {"an opaque picture", false, [&](CALayer &l) { l.addSublayer(picture(over, QImage::Format_RGB32, false)); },
       none},
      {"a picture with see-through edges", false,
       [&](CALayer &l) { l.addSublayer(picture(over, QImage::Format_ARGB32_Premultiplied, true)); }, none},
      {"pictures with ragged edges", false,
       [&](CALayer &l) {
         for (const CGFloat x : {2, 46}) {
           auto ragged = CALayer::layer();
           ragged->setFrame(CGRectMake(x, 6, 40, 20));
           ragged->setContents(std::make_shared<CGImage>(raggedCover(80, 40)));
           l.addSublayer(ragged);
         }
       },
       none},
      {"an opaque layer at a fraction of a point", false,
       [&](CALayer &l) {
         l.addSublayer(card({{46.3, 6.6}, {40, 20}}));
       },
       none},
      {"a see-through layer", false, [&](CALayer &l) { l.addSublayer(solid(over, rgb(0.2, 0.6, 0.3, 0.5))); }, none},
      {"at half opacity", false,
       [&](CALayer &l) {
         l.addSublayer(card(over));
         l.setOpacity(0.5);
       },
       none},
      {"cut by its own clip", false,
       [&](CALayer &l) {
         auto clip = CALayer::layer();
         clip->setFrame(CGRectMake(60, 0, 20, 40));
         clip->setMasksToBounds(true);
         clip->addSublayer(card(CGRectOffset(over, -60, 0)));
         l.addSublayer(clip);
       },
       none},
      {"a backdrop painted before it", false,
       [&](CALayer &l) {
         auto backdrop = CABackdropLayer::layer();
         backdrop->setFrame(CGRectMake(40, 0, 30, 40));
         backdrop->setBlurRadius(6);
         l.addSublayer(backdrop);
         l.addSublayer(card(over));
       },
       none},
      {"a sibling after it", true, [&](CALayer &l) { l.addSublayer(card(over)); }, none},
      {"a sibling after it at half opacity, not as a group", true, [&](CALayer &l) { l.addSublayer(card(over)); },
       [](CALayer &shelf) {
         shelf.setOpacity(0.5);
         shelf.setAllowsGroupOpacity(false);
       }},
      {"over a corner of a rounded clip", true,
       [&](CALayer &l) {
         l.addSublayer(card({{-3, -3}, {30, 20}}));
       },
       [](CALayer &shelf) {
         shelf.setCornerRadius(6);
         shelf.setMasksToBounds(true);
       }},
      {"over the edge of a shadow of the shelf's own picture", false,
       [&](CALayer &l) {
         l.addSublayer(card({{88, 6}, {16, 20}}));
       },
       [](CALayer &shelf) {
         shelf.setShadowOpacity(0.8);
         shelf.setShadowRadius(4);
       }},
      {"over a rasterised shelf", false, [&](CALayer &l) { l.addSublayer(card(over)); },
       [](CALayer &shelf) { shelf.setShouldRasterize(true); }},
  };
  const CGRect bounds = {{0, 0}, {110, 40}};
  const CGRect shelfFrame = {{4, 2}, {100, 34}};
  const auto shelf = [&] {
    auto l = CALayer::layer();
    l->setFrame(shelfFrame);
    auto gradient = CAGradientLayer::layer();
    gradient->setFrame(CGRectMake(0, 0, 100, 34));
    gradient->setColors({rgb(0.97, 0.97, 0.97), rgb(0.8, 0.75, 0.7), rgb(0.55, 0.5, 0.45)});
    gradient->setLocations({0, 0.7, 1});
    l->addSublayer(gradient);
    return l;
  };
  const auto later = [&](const CGRect &frame, const std::function<void(CALayer &)> &add) {
    auto l = CALayer::layer();
    l->setFrame(frame);
    add(*l);
    return l;
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    auto together = solid(bounds, rgb(1, 1, 1));
    auto shelfTogether = shelf();
    c.keep(*shelfTogether);
    together->addSublayer(shelfTogether);
    const CALayerPtr laterTogether = later(c.inShelf ? CGRectMake(0, 0, 100, 34) : shelfFrame, c.add);
    (c.inShelf ? shelfTogether : together)->addSublayer(laterTogether);

    auto below = solid(bounds, rgb(1, 1, 1));
    auto shelfApart = shelf();
    c.keep(*shelfApart);
    below->addSublayer(shelfApart);
    auto above = CALayer::layer();
    above->setFrame(bounds);
    const CALayerPtr laterApart = later(shelfFrame, c.add);
    above->addSublayer(laterApart);
    if (c.inShelf) {
      // Cut by the shelf's clip and faded by its opacity, as it is there.
      above->setFrame(shelfFrame);
      above->setCornerRadius(shelfApart->cornerRadius());
      above->setMasksToBounds(shelfApart->masksToBounds());
      above->setOpacity(shelfApart->opacity());
      above->setAllowsGroupOpacity(shelfApart->allowsGroupOpacity());
      laterApart->setFrame(CGRectMake(0, 0, 100, 34));
    }
    for (const CGFloat moved : {0.0, -40.0}) {
      SCOPED_TRACE(moved);
      withoutActions([&] {
        laterTogether->setPosition(CGPointMake(laterTogether->position().x + moved, laterTogether->position().y));
        laterApart->setPosition(CGPointMake(laterApart->position().x + moved, laterApart->position().y));
      });
      QImage apart(int(bounds.size.width * 2), int(bounds.size.height * 2), QImage::Format_ARGB32_Premultiplied);
      apart.fill(Qt::transparent);
      {
        QPainter p(&apart);
        CACompositor::render(*below, p, 2);
        CACompositor::render(*above, p, 2);
      }
      EXPECT_EQ(CACompositor::renderImage(*together, bounds.size, 2), apart);
    }
  }
}

// A backdrop keeps its blur only while what lies below reads the same.
TEST_F(CALayerTest, BackdropsBlurAgainWhenWhatIsBelowChanges) {
  const auto build = [] {
    auto root = solid(CGRectMake(0, 0, 80, 60), rgb(1, 1, 1));
    auto below = solid(CGRectMake(20, 10, 20, 40), rgb(0.9, 0.1, 0.1));
    root->addSublayer(below);
    auto backdrop = CABackdropLayer::layer();
    backdrop->setFrame(CGRectMake(10, 10, 60, 40));
    backdrop->setBlurRadius(10);
    root->addSublayer(backdrop);
    return std::make_pair(root, below);
  };
  auto [kept, keptBelow] = build();
  const QImage before = CACompositor::renderImage(*kept, {80, 60}, 2);
  EXPECT_EQ(CACompositor::renderImage(*kept, {80, 60}, 2), before);
  withoutActions([&, &keptBelow = keptBelow] { keptBelow->setBackgroundColor(rgb(0.1, 0.1, 0.9)); });
  auto [fresh, freshBelow] = build();
  withoutActions([&, &freshBelow = freshBelow] { freshBelow->setBackgroundColor(rgb(0.1, 0.1, 0.9)); });
  const QImage expected = CACompositor::renderImage(*fresh, {80, 60}, 2);
  EXPECT_NE(expected, before);
  EXPECT_EQ(CACompositor::renderImage(*kept, {80, 60}, 2), expected);
  // The blur stays but its tint changes: the picture kept scaled back up is not put down again.
  const auto tint = [](const CALayerPtr &root) {
    withoutActions([&] { root->sublayers()[1]->setBackgroundColor(rgb(0.2, 0.8, 0.3, 0.5)); });
  };
  tint(kept);
  tint(fresh);
  const QImage tinted = CACompositor::renderImage(*fresh, {80, 60}, 2);
  EXPECT_NE(tinted, expected);
  EXPECT_EQ(CACompositor::renderImage(*kept, {80, 60}, 2), tinted);
}

// A backdrop made after another of its size was freed (whose pictures it may write into) shows
// only its own pixels: each picture equals one painted on a thread that has kept nothing.
TEST_F(CALayerTest, ABackdropMadeAfterAnotherShowsNothingOfTheOthersPictures) {
  struct Variant {
    CGFloat radius = 10;
    CGRect frame = CGRectMake(10, 10, 60, 40);
    CGColorRef under = rgb(0.9, 0.1, 0.1);
    CGColorRef tint = nullptr;
    bool dot = false; // one pixel changed near the far corner of what the backdrop reads
  };
  const auto build = [](const Variant &v) {
    auto root = solid(CGRectMake(0, 0, 80, 60), rgb(1, 1, 1));
    root->addSublayer(solid(CGRectMake(20, 10, 20, 40), v.under));
    if (v.dot) root->addSublayer(solid(CGRectMake(69.5, 49.5, 0.5, 0.5), rgb(0, 0, 0)));
    auto backdrop = CABackdropLayer::layer();
    backdrop->setFrame(v.frame);
    backdrop->setBlurRadius(v.radius);
    if (v.tint) backdrop->setBackgroundColor(v.tint);
    root->addSublayer(backdrop);
    return root;
  };
  const auto uncached = [&](const Variant &v) {
    const CALayerPtr root = build(v);
    QImage out;
    std::thread([&] { out = CACompositor::renderImage(*root, {80, 60}, 2); }).join();
    return out;
  };
  Variant dot, radius, small, tinted, moved, green, clear;
  dot.dot = true;
  radius.radius = 12;
  small.radius = 4;
  tinted.tint = rgb(0.2, 0.8, 0.3, 0.5);
  moved.frame = CGRectMake(11, 10, 60, 40);
  green.under = rgb(0.1, 0.9, 0.2);
  clear.under = rgb(0, 0, 0, 0);
  const std::pair<const char *, Variant> cases[] = {{"the same", {}},          {"a pixel changed", dot},
                                                    {"another radius", radius}, {"a small radius", small},
                                                    {"tinted", tinted},         {"moved by a point", moved},
                                                    {"green below", green},     {"nothing below", clear}};
  for (const auto &[name, v] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(CACompositor::renderImage(*build({}), {80, 60}, 2), uncached({}));
    EXPECT_EQ(CACompositor::renderImage(*build(v), {80, 60}, 2), uncached(v));
  }
  // What a backdrop read is its own: turned back to the pixels a freed one read, it blurs them
  // anew. Painted on a thread of its own, so that what is given back there is only the freed one's.
  const QImage red = uncached({}), greenBelow = uncached(green);
  // One thread for every step, handed each step under a lock and waited for.
  std::mutex lock;
  std::condition_variable wake;
  std::function<void()> job;
  bool done = false, stop = false;
  std::thread worker([&] {
    std::unique_lock hold(lock);
    for (;;) {
      wake.wait(hold, [&] { return bool(job) || stop; });
      if (!job) return;
      job();
      job = nullptr;
      done = true;
      wake.notify_all();
    }
  });
  const auto there = [&](const std::function<void()> &work) {
    std::unique_lock hold(lock);
    job = work;
    done = false;
    wake.notify_all();
    wake.wait(hold, [&] { return done; });
  };
  const auto paint = [&](const CALayerPtr &root) {
    QImage out;
    there([&] { out = CACompositor::renderImage(*root, {80, 60}, 2); });
    return out;
  };
  CALayerPtr first = build({});
  EXPECT_EQ(paint(first), red);
  there([&] { first.reset(); });
  const CALayerPtr later = build(green);
  EXPECT_EQ(paint(later), greenBelow);
  withoutActions([&] { later->sublayers()[0]->setBackgroundColor(Variant{}.under); });
  EXPECT_EQ(paint(later), red);
  {
    std::lock_guard hold(lock);
    stop = true;
  }
  wake.notify_all();
  worker.join();
}

// A backdrop that the layers painted after it cover wholly with opaque pixels is not blurred,
// and the frame is the same as without it; wherever any of its pixels could still show, it is.
TEST_F(CALayerTest, BackdropsHiddenUnderOpaqueLayersAreNotBlurred) {
  struct Scene {
    CALayerPtr root, holder;
    CABackdropLayerPtr backdrop;
  };
  const struct {
    const char *name;
    bool blurred;
    std::function<void(Scene &)> cover;
  } cases[] = {
      {"under one opaque layer", false,
       [](Scene &s) { s.holder->addSublayer(solid(CGRectMake(10, 10, 60, 40), rgb(0.2, 0.6, 0.3))); }},
      {"under two meeting edge to edge, one inside another", false,
       [](Scene &s) {
         s.holder->addSublayer(solid(CGRectMake(0, 0, 80, 30), rgb(0.2, 0.6, 0.3)));
         auto frame = solid(CGRectMake(0, 30, 80, 30), nullptr);
         frame->addSublayer(solid(CGRectMake(5, 0, 70, 30), rgb(0.9, 0.9, 0.2)));
         s.holder->addSublayer(frame);
       }},
      {"a strip left", true,
       [](Scene &s) { s.holder->addSublayer(solid(CGRectMake(10, 10, 60, 39.5), rgb(0.2, 0.6, 0.3))); }},
      {"off whole pixels", true,
       [](Scene &s) { s.holder->addSublayer(solid(CGRectMake(9.75, 9.75, 61, 41), rgb(0.2, 0.6, 0.3))); }},
      {"under a see-through layer", true,
       [](Scene &s) { s.holder->addSublayer(solid(CGRectMake(0, 0, 80, 60), rgb(0.2, 0.6, 0.3, 0.98))); }},
      {"under a layer not quite opaque", true,
       [](Scene &s) {
         auto l = solid(CGRectMake(0, 0, 80, 60), rgb(0.2, 0.6, 0.3));
         l->setOpacity(0.98);
         s.holder->addSublayer(l);
       }},
      {"covered below it", true,
       [](Scene &s) { s.holder->insertSublayerAtIndex(solid(CGRectMake(0, 0, 80, 60), rgb(0.2, 0.6, 0.3)), 0); }},
      {"inside rounded corners", true,
       [](Scene &s) {
         s.holder->setCornerRadius(6);
         s.holder->setMasksToBounds(true);
         s.holder->addSublayer(solid(CGRectMake(0, 0, 80, 60), rgb(0.2, 0.6, 0.3)));
       }},
      {"with another backdrop above", true,
       [](Scene &s) {
         s.holder->addSublayer(solid(CGRectMake(0, 0, 80, 60), rgb(0.2, 0.6, 0.3)));
         auto above = CABackdropLayer::layer();
         above->setFrame(CGRectMake(0, 0, 20, 20));
         s.holder->addSublayer(above);
       }},
  };
  const auto build = [](bool withBackdrop, const std::function<void(Scene &)> &cover) {
    Scene s{solid(CGRectMake(0, 0, 80, 60), rgb(1, 1, 1)), solid(CGRectMake(0, 0, 80, 60), nullptr), nullptr};
    s.root->addSublayer(solid(CGRectMake(20, 10, 20, 40), rgb(0.9, 0.1, 0.1)));
    s.root->addSublayer(s.holder);
    s.backdrop = CABackdropLayer::layer();
    s.backdrop->setFrame(CGRectMake(10, 10, 60, 40));
    s.backdrop->setBlurRadius(8);
    s.backdrop->setBackgroundColor(rgb(1, 1, 1, 0.4));
    if (withBackdrop) s.holder->addSublayer(s.backdrop);
    cover(s);
    return s;
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Scene s = build(true, c.cover);
    const QImage frame = CACompositor::renderImage(*s.root, {80, 60}, 2);
    EXPECT_EQ(s.backdrop->blurCache().radius > 0, c.blurred);
    if (!c.blurred) {
      EXPECT_EQ(frame, CACompositor::renderImage(*build(false, c.cover).root, {80, 60}, 2));
    }
  }
}

TEST_F(CALayerTest, RasterizedLayersPaintFromTheirCacheUntilChanged) {
  const auto build = [](bool rasterize, std::shared_ptr<Counted> *counted) {
    auto root = solid(CGRectMake(0, 0, 40, 40), rgb(1, 1, 1));
    auto card = solid(CGRectMake(5, 5, 20, 20), rgb(0.2, 0.4, 0.8));
    card->setCornerRadius(4);
    card->setOpacity(0.5);
    card->addSublayer(solid(CGRectMake(10, 10, 20, 5), rgb(0.9, 0.1, 0.1))); // reaches outside the bounds
    *counted = std::make_shared<Counted>();
    (*counted)->setFrame(CGRectMake(0, 0, 5, 5));
    card->addSublayer(*counted);
    card->setShouldRasterize(rasterize);
    card->setRasterizationScale(2);
    root->addSublayer(card);
    return std::make_pair(root, card);
  };
  std::shared_ptr<Counted> plainCount, cachedCount;
  auto [plainRoot, plainCard] = build(false, &plainCount);
  auto [root, card] = build(true, &cachedCount);
  const QImage plain = CACompositor::renderImage(*plainRoot, {40, 40}, 2);
  const QImage cached = CACompositor::renderImage(*root, {40, 40}, 2);
  EXPECT_TRUE(matchesGolden(cached, QStringLiteral("rasterized-card")));
  EXPECT_EQ(at(cached, 2 * 28, 2 * 17), at(plain, 2 * 28, 2 * 17)); // outside the bounds, kept
  EXPECT_EQ(at(cached, 2 * 12, 2 * 8), at(plain, 2 * 12, 2 * 8));
  (void)CACompositor::renderImage(*root, {40, 40}, 2);
  card->setPosition(CGPointMake(16, 16)); // moves the picture, not its content
  (void)CACompositor::renderImage(*root, {40, 40}, 2);
  EXPECT_EQ(cachedCount->paints, 1);
  withoutActions([&] { cachedCount->setBackgroundColor(rgb(0, 0, 0)); });
  (void)CACompositor::renderImage(*root, {40, 40}, 2);
  EXPECT_EQ(cachedCount->paints, 2);
  withoutActions([&card = card] { card->setBackgroundColor(rgb(0, 1, 0)); });
  const QImage changed = CACompositor::renderImage(*root, {40, 40}, 2);
  EXPECT_EQ(cachedCount->paints, 3);
  EXPECT_NE(at(changed, 2 * 20, 2 * 10), at(cached, 2 * 20, 2 * 10));
  (void)CACompositor::renderImage(*plainRoot, {40, 40}, 2);
  EXPECT_EQ(plainCount->paints, 2); // without rasterising, every frame
}

} // namespace

namespace {

// Two bands (yellow, grey) under one blended layer whose own sublayer half covers it.
CALayerPtr blendScene(const QString &filter) {
  auto root = solid(CGRectMake(0, 0, 40, 20), rgb(1, 1, 0));
  root->addSublayer(solid(CGRectMake(0, 10, 40, 10), rgb(0.5, 0.5, 0.5)));
  auto blended = solid(CGRectMake(10, 0, 20, 20), rgb(0, 0.5, 1));
  blended->addSublayer(solid(CGRectMake(0, 0, 10, 20), rgb(1, 0, 0)));
  blended->setCompositingFilter(filter);
  root->addSublayer(blended);
  return root;
}

} // namespace

TEST_F(CALayerTest, CompositingFiltersBlendTheWholeLayerWithWhatIsBelow) {
  struct Case {
    QString filter;
    QColor overYellow, overGreyRed; // at (25, 5) and (15, 15)
  };
  // multiply: s·d; screen: s + d − s·d. The red sublayer blends once, as part of its layer's picture.
  const Case cases[] = {
      {kCAFilterMultiplyBlendMode, QColor(0, 128, 0), QColor(128, 0, 0)},
      {kCAFilterScreenBlendMode, QColor(255, 255, 255), QColor(255, 128, 128)},
      {QString(), QColor(0, 128, 255), QColor(255, 0, 0)},
      {QStringLiteral("noSuchBlendMode"), QColor(0, 128, 255), QColor(255, 0, 0)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.filter.toStdString());
    const QImage img = CACompositor::renderImage(*blendScene(c.filter), {40, 20}, 1);
    for (const auto &[point, want] :
         {std::pair{QPoint(25, 5), c.overYellow}, std::pair{QPoint(15, 15), c.overGreyRed}}) {
      const QColor got = at(img, point.x(), point.y());
      EXPECT_NEAR(got.red(), want.red(), 2);
      EXPECT_NEAR(got.green(), want.green(), 2);
      EXPECT_NEAR(got.blue(), want.blue(), 2);
      EXPECT_EQ(got.alpha(), 255);
    }
  }
  // Rasterised, the cached picture blends the same way.
  auto root = blendScene(kCAFilterMultiplyBlendMode);
  root->sublayers().back()->setShouldRasterize(true);
  const QImage img = CACompositor::renderImage(*root, {40, 20}, 1);
  EXPECT_NEAR(at(img, 25, 5).green(), 128, 2);
  EXPECT_LT(at(img, 25, 5).red(), 3);
  QImage both(40, 40, QImage::Format_ARGB32_Premultiplied);
  both.fill(Qt::transparent);
  {
    QPainter p(&both);
    p.drawImage(0, 0, CACompositor::renderImage(*blendScene(kCAFilterMultiplyBlendMode), {40, 20}, 1));
    p.drawImage(0, 20, CACompositor::renderImage(*blendScene(kCAFilterScreenBlendMode), {40, 20}, 1));
  }
  EXPECT_TRUE(matchesGolden(both, QStringLiteral("blend-multiply-screen")));
}

namespace {

// Four pixels wide, red then blue columns in pairs, at two pixels a point: a tile of 2 × 1 points.
CGColorRef stripes() {
  QImage tile(4, 2, QImage::Format_ARGB32_Premultiplied);
  for (int x = 0; x < 4; ++x)
    for (int y = 0; y < 2; ++y)
      tile.setPixelColor(x, y, x < 2 ? QColor(255, 0, 0) : QColor(0, 0, 255));
  return CGColorCreateWithPattern(std::make_shared<CGImage>(tile, false), 2);
}

} // namespace

TEST_F(CALayerTest, PatternBackgroundsTileFromTheBoundsOrigin) {
  auto root = solid(CGRectMake(0, 0, 12, 4), stripes());
  auto inner = solid(CGRectMake(0, 2, 12, 2), stripes());
  root->addSublayer(inner);
  const QImage img = CACompositor::renderImage(*root, {12, 4}, 2);
  // Each point column is one colour; the tile repeats every 2 points.
  for (int x = 0; x < 12; ++x) {
    const QColor c = at(img, 2 * x + 1, 1);
    EXPECT_EQ(c, x % 2 == 0 ? QColor(255, 0, 0) : QColor(0, 0, 255)) << x;
  }
  // A scrolled layer's pattern moves with its content.
  withoutActions([&] { inner->setBounds(CGRectMake(1, 0, 12, 2)); });
  const QImage scrolled = CACompositor::renderImage(*root, {12, 4}, 2);
  EXPECT_EQ(at(scrolled, 1, 1), QColor(255, 0, 0));
  EXPECT_EQ(at(scrolled, 1, 5), QColor(0, 0, 255));
  // Equal when made from the same picture; faded copies keep the pattern.
  const CGColorRef a = stripes();
  EXPECT_TRUE(CGColorEqualToColor(a, CGColorCreateWithPattern(a->patternImage(), 2)));
  EXPECT_FALSE(CGColorEqualToColor(a, stripes()));
  const CGColorRef half = CGColorCreateCopyWithAlpha(a, 0.5);
  EXPECT_EQ(half->patternImage(), a->patternImage());
  EXPECT_EQ(CGColorSpaceGetModel(CGColorGetColorSpace(half)), kCGColorSpaceModelPattern);
  EXPECT_NEAR(half->brush(1).textureImage().pixelColor(0, 0).alphaF(), 0.5, 0.01);
  EXPECT_EQ(CGColorCreateWithPattern(nullptr, 1), nullptr);
}

// A flipped layer places its sublayers up from its bottom edge; their contents stay upright, and
// conversion and hit testing follow the placement.
TEST_F(CALayerTest, GeometryFlippedPlacesSublayersFromTheBottom) {
  auto root = solid(CGRectMake(0, 0, 40, 40), rgb(1, 1, 1));
  root->setGeometryFlipped(true);
  auto card = solid(CGRectMake(5, 0, 10, 10), nullptr);
  QImage picture(10, 10, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x)
      picture.setPixelColor(x, y, y < 5 ? QColor(0, 255, 0) : QColor(255, 0, 0));
  card->setContents(std::make_shared<CGImage>(picture, false));
  root->addSublayer(card);
  auto dot = solid(CGRectMake(0, 8, 2, 2), rgb(0, 0, 1)); // the card's own space is not flipped
  card->addSublayer(dot);
  const QImage img = CACompositor::renderImage(*root, {40, 40}, 1);
  EXPECT_EQ(at(img, 10, 5), QColor(255, 255, 255));
  EXPECT_EQ(at(img, 10, 31), QColor(0, 255, 0)); // the picture's top half on top
  EXPECT_EQ(at(img, 10, 38), QColor(255, 0, 0));
  EXPECT_EQ(at(img, 6, 31), QColor(0, 0, 255)); // y 8 of the card, 2 from its top on screen
  expectNear(card->convertPointToLayer(CGPointMake(0, 0), root.get()), CGPointMake(5, 40));
  expectNear(root->convertPointFromLayer(CGPointMake(2, 2), dot.get()), CGPointMake(7, 30));
  EXPECT_EQ(root->hitTest(CGPointMake(10, 35)), card);
  EXPECT_EQ(root->hitTest(CGPointMake(10, 5)), root);
}

// Only part of the contents shows, and an animation of the part's origin scrolls it.
TEST_F(CALayerTest, AnimatedContentsRectScrollsThePicture) {
  QImage strip(40, 10, QImage::Format_ARGB32_Premultiplied);
  for (int x = 0; x < 40; ++x)
    for (int y = 0; y < 10; ++y)
      strip.setPixelColor(x, y, QColor::fromHsv(x * 9, 255, 255));
  auto root = solid(CGRectMake(0, 0, 10, 10), nullptr);
  root->setContents(std::make_shared<CGImage>(strip, false));
  root->setContentsRect(CGRectMake(0, 0, 0.25, 1));
  auto scroll = CAKeyframeAnimation::animationWithKeyPath(QStringLiteral("contentsRect.origin.x"));
  scroll->setValues({0.0, 0.0, 0.75});
  scroll->setKeyTimes({0, 0.5, 1});
  scroll->setDuration(2);
  root->addAnimationForKey(scroll, QStringLiteral("scroll"));
  const auto column = [&](int x) { return at(CACompositor::renderImage(*root, {10, 10}, 1), x, 5); };
  EXPECT_EQ(column(0), strip.pixelColor(0, 5));
  advance(1.5); // halfway from 0 to 0.75: 0.375 of the strip, its pixel 15
  EXPECT_EQ(column(0), strip.pixelColor(15, 5));
  EXPECT_NEAR(root->presentationLayer()->contentsRect().origin.x, 0.375, 1e-9);
  EXPECT_EQ(root->contentsRect().origin.x, 0); // the model stays
}

// A frame is painted again only when something in the tree, its masks included, changed or
// animates; the end of an animation is a change too.
TEST_F(CALayerTest, FramesRepaintOnlyWhatChanged) {
  auto root = solid(CGRectMake(0, 0, 40, 40), rgb(1, 1, 1));
  auto group = solid(CGRectMake(0, 0, 40, 40), nullptr);
  auto deep = solid(CGRectMake(5, 5, 10, 10), rgb(1, 0, 0));
  group->addSublayer(deep);
  root->addSublayer(group);
  auto mask = CAShapeLayer::layer();
  mask->setFrame(CGRectMake(0, 0, 40, 40));
  mask->setPath(CGPathCreateWithRect(CGRectMake(0, 0, 40, 40), nullptr));
  group->setMask(mask);
  QImage frame(80, 80, QImage::Format_ARGB32_Premultiplied);
  CACompositor::FrameCache cache;
  const auto painted = [&] { return CACompositor::renderFrame(*root, frame, 2, cache); };
  EXPECT_TRUE(painted());
  EXPECT_FALSE(painted());
  struct Step {
    const char *what;
    std::function<void()> change;
  };
  const Step steps[] = {
      {"a deep sublayer's colour", [&] { deep->setBackgroundColor(rgb(0, 0, 1)); }},
      {"the mask's path", [&] { mask->setPath(CGPathCreateWithRect(CGRectMake(0, 0, 20, 40), nullptr)); }},
      {"a new sublayer", [&] { group->addSublayer(solid(CGRectMake(0, 0, 2, 2), rgb(0, 0, 0))); }},
  };
  for (const Step &s : steps) {
    SCOPED_TRACE(s.what);
    withoutActions(s.change);
    EXPECT_TRUE(painted());
    EXPECT_FALSE(painted());
  }
  EXPECT_EQ(frame.pixelColor(20, 20), QColor(0, 0, 255)); // the frame shows the changes
  auto move = CABasicAnimation::animationWithKeyPath(QStringLiteral("position"));
  move->setToValue(QVariant::fromValue(CGPointMake(30, 30)));
  move->setDuration(0.5);
  deep->addAnimationForKey(move, QStringLiteral("move"));
  EXPECT_TRUE(painted());
  advance(0.1);
  EXPECT_TRUE(painted()); // animating: every frame
  advance(0.5);
  EXPECT_TRUE(deep->animationKeys().isEmpty());
  EXPECT_TRUE(painted()); // the end shows the model again
  EXPECT_FALSE(painted());
}

// An opaque background filled by writing its pixels straight keeps to what the painter's clips
// leave: a card's round corners cut its sublayer's fill, and a frame painted again only in two
// rectangles apart keeps the see-through layer between them that is not painted again.
TEST_F(CALayerTest, BackgroundsWrittenStraightKeepToTheClips) {
  auto root = solid(CGRectMake(0, 0, 80, 40), rgb(1, 1, 1));
  auto card = solid(CGRectMake(30, 5, 20, 30), nullptr);
  card->setCornerRadius(8);
  card->setMasksToBounds(true);
  card->addSublayer(solid(CGRectMake(0, 0, 20, 30), rgb(0.2, 0.3, 0.9)));
  root->addSublayer(card);
  root->addSublayer(solid(CGRectMake(0, 15, 80, 10), rgb(0, 0, 0, 0.3)));
  auto left = solid(CGRectMake(4, 4, 8, 8), rgb(0.9, 0.1, 0.1));
  auto right = solid(CGRectMake(68, 4, 8, 8), rgb(0.9, 0.1, 0.1));
  root->addSublayer(left);
  root->addSublayer(right);
  QImage frame(160, 80, QImage::Format_ARGB32_Premultiplied);
  CACompositor::FrameCache cache;
  ASSERT_TRUE(CACompositor::renderFrame(*root, frame, 2, cache));
  EXPECT_EQ(frame.pixelColor(60, 10), QColor(255, 255, 255)) << "the card's corner, outside its curve";
  EXPECT_EQ(frame.pixelColor(80, 20), QColor(51, 77, 230)) << "inside it";
  withoutActions([&] {
    left->setBackgroundColor(rgb(0.1, 0.6, 0.1));
    right->setBackgroundColor(rgb(0.1, 0.6, 0.1));
  });
  const std::optional<QRegion> changed = CACompositor::changedRegion({root.get()}, frame.size(), 2, cache);
  ASSERT_TRUE(changed);
  EXPECT_EQ(changed->rectCount(), 2);
  ASSERT_TRUE(CACompositor::renderFrame(*root, frame, 2, cache));
  EXPECT_EQ(frame, CACompositor::renderImage(*root, {80, 40}, 2));
}

TEST_F(CALayerTest, ABackgroundUnderAnOpaqueSublayerPaintsAsIfDrawn) {
  // Each tree against the same tree with the background on a plain layer of its own below: a
  // background left out where a sublayer covers it must not show anywhere else either.
  const struct {
    const char *name;
    CGRect frame;
    CGColorRef color;
    double opacity;
    CGFloat radius;
  } cases[] = {
      {"covering", CGRectMake(0, 0, 20, 16), rgb(0.1, 0.6, 0.2), 1, 0},
      {"covering and more", CGRectMake(-4, -3, 30, 30), rgb(0.1, 0.6, 0.2), 1, 0},
      {"a pixel short", CGRectMake(0, 0, 20, 15.5), rgb(0.1, 0.6, 0.2), 1, 0},
      {"on half pixels", CGRectMake(-0.25, -0.25, 20.5, 16.5), rgb(0.1, 0.6, 0.2), 1, 0},
      {"see-through colour", CGRectMake(0, 0, 20, 16), CGColorCreateGenericRGB(0.1, 0.6, 0.2, 0.5), 1, 0},
      {"faded", CGRectMake(0, 0, 20, 16), rgb(0.1, 0.6, 0.2), 0.5, 0},
      {"rounded", CGRectMake(0, 0, 20, 16), rgb(0.1, 0.6, 0.2), 1, 4},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.name);
    const auto tree = [&](bool ownBackground) {
      auto root = CALayer::layer();
      root->setFrame(CGRectMake(0, 0, 30, 24));
      root->setBackgroundColor(rgb(1, 1, 1));
      auto below = CALayer::layer();
      below->setFrame(CGRectMake(3, 2, 20, 16));
      auto parent = CALayer::layer();
      parent->setFrame(CGRectMake(3, 2, 20, 16));
      (ownBackground ? parent : below)->setBackgroundColor(rgb(0.9, 0.1, 0.1));
      auto child = CALayer::layer();
      child->setFrame(k.frame);
      child->setBackgroundColor(k.color);
      child->setOpacity(float(k.opacity));
      child->setCornerRadius(k.radius);
      parent->addSublayer(child);
      root->addSublayer(below);
      root->addSublayer(parent);
      return CACompositor::renderImage(*root, CGSizeMake(30, 24), 2);
    };
    EXPECT_EQ(tree(true), tree(false));
  }
}

// A see-through colour over a layer's opaque background (a selected row's shade over its white)
// may be painted as one fill of what the two leave: each tree against the same tree with the
// background on a plain layer of its own below, on both kinds of frame pixels, the frame then
// painted again where it changed.
TEST_F(CALayerTest, ASeeThroughLayerOverAnOpaqueBackgroundPaintsAsTwoFillsWould) {
  const struct {
    const char *name;
    CGRect frame;
    CGColorRef color;
    bool withSublayer, parentContents;
  } cases[] = {
      {"row shade", CGRectMake(0, 0, 20, 16), CGColorCreateGenericRGB(0, 0, 0, 0.15), false, false},
      {"red half", CGRectMake(0, 0, 20, 16), CGColorCreateGenericRGB(0.9, 0.2, 0.1, 0.5), false, false},
      {"faint blue", CGRectMake(0, 0, 20, 16), CGColorCreateGenericRGB(0.2, 0.4, 0.6, 0.02), false, false},
      {"nearly opaque", CGRectMake(0, 0, 20, 16), CGColorCreateGenericRGB(0.3, 0.7, 0.1, 0.99), false, false},
      {"covering and more", CGRectMake(-4, -3, 30, 30), CGColorCreateGenericRGB(0, 0, 0, 0.15), false, false},
      {"a pixel short", CGRectMake(0, 0, 20, 15.5), CGColorCreateGenericRGB(0, 0, 0, 0.15), false, false},
      {"on half pixels", CGRectMake(-0.25, -0.25, 20.5, 16.5), CGColorCreateGenericRGB(0, 0, 0, 0.15), false, false},
      {"holding a sublayer", CGRectMake(0, 0, 20, 16), CGColorCreateGenericRGB(0, 0, 0, 0.15), true, false},
      {"over contents", CGRectMake(0, 0, 20, 16), CGColorCreateGenericRGB(0, 0, 0, 0.15), false, true},
  };
  QImage picture(8, 6, QImage::Format_ARGB32_Premultiplied);
  picture.fill(QColor(30, 200, 90, 255));
  const auto contents = std::make_shared<CGImage>(picture);
  for (const auto &k : cases) {
    SCOPED_TRACE(k.name);
    struct Tree {
      CALayerPtr root, shade;
    };
    const auto tree = [&](bool ownBackground) {
      auto root = CALayer::layer();
      root->setFrame(CGRectMake(0, 0, 30, 24));
      root->setBackgroundColor(rgb(0.4, 0.4, 0.9));
      auto below = CALayer::layer();
      below->setFrame(CGRectMake(3, 2, 20, 16));
      auto parent = CALayer::layer();
      parent->setFrame(CGRectMake(3, 2, 20, 16));
      (ownBackground ? parent : below)->setBackgroundColor(rgb(1, 1, 1));
      if (k.parentContents) parent->setContents(contents);
      auto shade = CALayer::layer();
      shade->setFrame(k.frame);
      shade->setBackgroundColor(k.color);
      if (k.withSublayer) shade->addSublayer(solid(CGRectMake(2, 2, 5, 5), rgb(0.1, 0.6, 0.2)));
      parent->addSublayer(shade);
      parent->addSublayer(solid(CGRectMake(10, 4, 6, 6), CGColorCreateGenericRGB(0.9, 0.1, 0.1, 0.6)));
      root->addSublayer(below);
      root->addSublayer(parent);
      return Tree{root, shade};
    };
    const Tree merged = tree(true), apart = tree(false);
    EXPECT_EQ(CACompositor::renderImage(*merged.root, CGSizeMake(30, 24), 2),
              CACompositor::renderImage(*apart.root, CGSizeMake(30, 24), 2));
    for (const QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied}) {
      SCOPED_TRACE(int(format));
      QImage a(60, 48, format), b(60, 48, format);
      CACompositor::FrameCache ca, cb;
      a.fill(Qt::black);
      b.fill(Qt::black);
      CACompositor::renderFrame(*merged.root, a, 2, ca);
      CACompositor::renderFrame(*apart.root, b, 2, cb);
      EXPECT_EQ(a, b);
      // Another shade, then none, then back: each frame painted only where it changed.
      for (const auto &change : std::vector<std::function<void(const CALayerPtr &)>>{
               [](const CALayerPtr &l) { l->setBackgroundColor(CGColorCreateGenericRGB(0.8, 0.1, 0.5, 0.3)); },
               [](const CALayerPtr &l) { l->setHidden(true); },
               [](const CALayerPtr &l) { l->setHidden(false); },
           }) {
        withoutActions([&] {
          change(merged.shade);
          change(apart.shade);
        });
        CACompositor::renderFrame(*merged.root, a, 2, ca);
        CACompositor::renderFrame(*apart.root, b, 2, cb);
        EXPECT_EQ(a, b);
      }
    }
  }
}

namespace {

// A plain opaque layer as a mask cuts as a shape of the same rectangle does, wherever it lies.
TEST_F(CALayerTest, APlainRectangleMaskCutsAsItsShapeWould) {
  const struct {
    const char *name;
    CGRect frame;
    bool hidden;
  } masks[] = {
      {"whole points", CGRectMake(4, 6, 20, 14), false},
      {"half points, whole pixels", CGRectMake(4.5, 5.5, 19.5, 13), false},
      {"reaching past the layer", CGRectMake(-6, -4, 50, 20), false},
      {"off the layer", CGRectMake(60, 60, 10, 10), false},
      {"hidden", CGRectMake(4, 6, 20, 14), true},
  };
  const auto build = [](const CALayerPtr &mask) {
    auto root = solid(CGRectMake(0, 0, 60, 50), rgb(1, 1, 1));
    auto group = solid(CGRectMake(8, 6, 30, 24), rgb(0.2, 0.4, 0.8));
    group->addSublayer(solid(CGRectMake(20, 14, 20, 16), rgb(0.9, 0.1, 0.1))); // past the bounds
    group->setMask(mask);
    root->addSublayer(group);
    return root;
  };
  for (const auto &m : masks) {
    SCOPED_TRACE(m.name);
    auto plain = solid(m.frame, rgb(1, 1, 1));
    plain->setHidden(m.hidden);
    auto shape = CAShapeLayer::layer();
    shape->setFrame(m.frame);
    shape->setPath(CGPathCreateWithRect(CGRectMake(0, 0, m.frame.size.width, m.frame.size.height), nullptr));
    shape->setHidden(m.hidden);
    EXPECT_EQ(CACompositor::renderImage(*build(plain), {60, 50}, 2),
              CACompositor::renderImage(*build(shape), {60, 50}, 2));
  }
}

// A mask cuts the layer's shadow as it cuts the layer: a shelf cell's mask lets the shadow out above
// and beside the cover and ends it at the cover's bottom edge, whether it cuts as a plain rectangle,
// a shape or at partial opacity.
TEST_F(CALayerTest, AMaskCutsTheLayersShadowToo) {
  const CGRect cut = CGRectMake(-10, -10, 50, 34); // ends at the layer's bottom edge (24)
  const auto build = [&](bool shapeMask, float opacity) {
    auto root = solid(CGRectMake(0, 0, 60, 50), rgb(1, 1, 1));
    auto cell = solid(CGRectMake(15, 10, 30, 24), rgb(0.2, 0.4, 0.8));
    cell->setShadowOpacity(0.9);
    cell->setShadowRadius(2);
    cell->setShadowOffset(CGSizeMake(0, 2));
    cell->setOpacity(opacity);
    CALayerPtr mask;
    if (shapeMask) {
      auto shape = CAShapeLayer::layer();
      shape->setFrame(cut);
      shape->setPath(CGPathCreateWithRect(CGRectMake(0, 0, cut.size.width, cut.size.height), nullptr));
      mask = shape;
    } else {
      mask = solid(cut, rgb(1, 1, 1));
    }
    cell->setMask(mask);
    root->addSublayer(cell);
    return CACompositor::renderImage(*root, {60, 50}, 2);
  };
  const QRgb white = qRgb(255, 255, 255);
  const struct {
    const char *name;
    bool shapeMask;
    float opacity;
  } cases[] = {{"rectangle", false, 1}, {"shape", true, 1}, {"rectangle, half opacity", false, 0.5f}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const QImage frame = build(c.shapeMask, c.opacity);
    // Beside the cell and near its bottom the shadow shows; below the bottom edge nothing does.
    EXPECT_NE(frame.pixel(2 * 46, 2 * 30), white);
    for (int y = 2 * 34; y < 2 * 42; ++y)
      for (int x = 2 * 12; x < 2 * 48; ++x)
        ASSERT_EQ(frame.pixel(x, y), white) << x << "," << y;
  }
  EXPECT_EQ(build(false, 1), build(true, 1));
}

// Tall pictures and borders are put down in bands of rows (kept off Qt's painting threads): the
// pixels are those of the picture put down, or the ring filled, in one go.
TEST_F(CALayerTest, TallPicturesAndBordersComeOutAsIfPaintedInOneGo) {
  QImage tall(30, 200, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < tall.height(); ++y)
    for (int x = 0; x < tall.width(); ++x)
      tall.setPixelColor(x, y, QColor((x * 8) % 256, y % 256, 90, 100 + (x + y) % 150));
  const struct {
    const char *name;
    CGRect frame;
    CGFloat cornerRadius;
    bool picture;
  } cases[] = {
      {"a picture, one pixel on one", CGRectMake(2, 3, 15, 100), 0, true},
      {"a border on whole pixels", CGRectMake(2, 3, 15, 100), 0, false},
      {"a border between pixels", CGRectMake(2.25, 3.75, 15.25, 100.5), 0, false},
      {"a rounded border", CGRectMake(2, 3, 15, 100), 5, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const CALayerPtr root = solid(CGRectMake(0, 0, 20, 110), nullptr);
    const CALayerPtr l = solid(c.frame, nullptr);
    l->setCornerRadius(c.cornerRadius);
    if (c.picture) {
      l->setContents(std::make_shared<CGImage>(tall));
    } else {
      l->setBorderWidth(1.5);
      l->setBorderColor(rgb(0, 0, 1, 0.6));
    }
    root->addSublayer(l);
    const QImage painted = CACompositor::renderImage(*root, {20, 110}, 2);
    QImage expected(painted.size(), QImage::Format_ARGB32_Premultiplied);
    expected.fill(Qt::transparent);
    {
      QPainter p(&expected);
      p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
      if (c.picture) {
        p.drawImage(QPoint(4, 6), tall);
      } else {
        // In the layer's own space, placed on the device as the compositor places it.
        p.setTransform(QTransform(2, 0, 0, 2, 2 * c.frame.origin.x, 2 * c.frame.origin.y));
        const QRectF r(0, 0, c.frame.size.width, c.frame.size.height);
        QPainterPath ring;
        ring.addRoundedRect(r, c.cornerRadius, c.cornerRadius);
        const qreal inner = std::max<qreal>(0, c.cornerRadius - 1.5);
        ring.addRoundedRect(r.adjusted(1.5, 1.5, -1.5, -1.5), inner, inner);
        ring.setFillRule(Qt::OddEvenFill);
        p.fillPath(ring, rgb(0, 0, 1, 0.6)->toQColor());
      }
    }
    EXPECT_TRUE(painted == expected);
  }
}

} // namespace
