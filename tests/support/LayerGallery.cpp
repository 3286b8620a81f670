#include "LayerGallery.h"

#include "QuartzCore/CAGradientLayer.h"
#include "QuartzCore/CAShapeLayer.h"
#include "UIKit/_UIBackdropView.h"

#include <cmath>

namespace lumora::test {

CGColorRef rgb(double r, double g, double b, double a) { return CGColorCreateGenericRGB(r, g, b, a); }

CALayerPtr solid(const CGRect &frame, const CGColorRef &color) {
  auto l = CALayer::layer();
  l->setFrame(frame);
  l->setBackgroundColor(color);
  return l;
}

Gallery galleryScene() {
  auto root = solid(CGRectMake(0, 0, 160, 120), rgb(0.93, 0.93, 0.95));

  auto card = solid(CGRectMake(10, 10, 60, 40), rgb(1, 1, 1));
  card->setCornerRadius(8);
  card->setBorderWidth(1);
  card->setBorderColor(rgb(0.2, 0.4, 0.8));
  card->setShadowOpacity(0.5);
  card->setShadowRadius(4);
  card->setShadowOffset(CGSizeMake(0, 3));
  root->addSublayer(card);

  QImage pattern(4, 2, QImage::Format_ARGB32_Premultiplied);
  pattern.fill(QColor(0, 160, 0));
  pattern.setPixelColor(0, 0, QColor(220, 0, 0));
  pattern.setPixelColor(1, 0, QColor(220, 0, 0));
  auto mirrored = solid(CGRectMake(90, 10, 40, 20), nullptr);
  mirrored->setContents(std::make_shared<CGImage>(pattern, false));
  mirrored->setAffineTransform(CGAffineTransformMakeScale(-1, 1));
  root->addSublayer(mirrored);
  auto rotated = solid(CGRectMake(135, 10, 16, 30), rgb(0.9, 0.6, 0.1));
  rotated->setAffineTransform(CGAffineTransformMakeRotation(M_PI / 6));
  root->addSublayer(rotated);

  // The cover at half its opening: 90° × 0.5 about its left edge, m34 = -1/(3·width).
  auto stage = solid(CGRectMake(10, 65, 60, 45), nullptr);
  CATransform3D persp = CATransform3DIdentity;
  persp.m34 = -1.0 / (3 * 60);
  stage->setSublayerTransform(persp);
  auto page = CAGradientLayer::layer();
  page->setFrame(CGRectMake(0, 0, 60, 45));
  page->setColors({rgb(0.95, 0.9, 0.8), rgb(0.6, 0.75, 0.95), rgb(0.2, 0.3, 0.6)});
  page->setLocations({0, 0.6, 1});
  page->setStartPoint(CGPointMake(0.4, -0.05));
  page->setEndPoint(CGPointMake(0.6, 1.2));
  stage->addSublayer(page);
  auto cover = solid(CGRectMake(0, 0, 60, 45), rgb(0.6, 0.1, 0.2));
  cover->setAnchorPoint(CGPointMake(0, 0.5));
  cover->setPosition(CGPointMake(0, 22.5));
  cover->setTransform(CATransform3DMakeRotation(-M_PI / 4, 0, 1, 0));
  stage->addSublayer(cover);
  root->addSublayer(stage);
  // Even-odd ring mask over a two-colour square.
  auto masked = solid(CGRectMake(85, 60, 45, 45), rgb(0.1, 0.5, 0.9));
  masked->addSublayer(solid(CGRectMake(0, 0, 22, 45), rgb(0.9, 0.9, 0.1)));
  CGMutablePathRef ring = CGPathCreateMutable();
  CGPathAddEllipseInRect(ring, nullptr, CGRectMake(0, 0, 45, 45));
  CGPathAddEllipseInRect(ring, nullptr, CGRectMake(12.5, 12.5, 20, 20));
  auto mask = CAShapeLayer::layer();
  mask->setFrame(CGRectMake(0, 0, 45, 45));
  mask->setPath(ring);
  mask->setFillRule(kCAFillRuleEvenOdd);
  masked->setMask(mask);
  root->addSublayer(masked);

  // Group opacity: the overlap does not show through.
  auto group = solid(CGRectMake(135, 60, 20, 45), nullptr);
  group->setOpacity(0.5);
  group->addSublayer(solid(CGRectMake(0, 0, 20, 30), rgb(0, 0, 0)));
  group->addSublayer(solid(CGRectMake(0, 15, 20, 30), rgb(0, 0, 0)));
  root->addSublayer(group);

  return {root, cover};
}

CALayerPtr tabletGalleryPage() {
  auto page = solid(CGRectMake(0, 0, 768, 1024), rgb(1, 1, 1));
  const Gallery scene = galleryScene();
  scene.root->setAnchorPoint(CGPointMake(0, 0));
  scene.root->setPosition(CGPointMake(0, 0));
  scene.root->setAffineTransform(CGAffineTransformMakeScale(4.8, 4.8));
  page->addSublayer(scene.root);
  for (int i = 0; i < 8; ++i) {
    const QColor c = QColor::fromHsv(i * 45, 200, 230);
    page->addSublayer(solid(CGRectMake(i * 96, 600, 96, 424), rgb(c.redF(), c.greenF(), c.blueF())));
  }
  auto sheen = CAGradientLayer::layer();
  sheen->setFrame(CGRectMake(0, 800, 768, 224));
  sheen->setColors({rgb(1, 1, 1, 0), rgb(0, 0, 0, 0.6)});
  page->addSublayer(sheen);
  auto light = std::make_shared<_UIBackdropView>(CGRectMake(40, 480, 688, 200), 2010);
  light->layer()->setCornerRadius(24);
  page->addSublayer(light->layer());
  auto dark = std::make_shared<_UIBackdropView>(CGRectMake(0, 864, 768, 160), 2020);
  page->addSublayer(dark->layer());
  return page;
}

} // namespace lumora::test
