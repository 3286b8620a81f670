#include "Views/UIView+QVAdditions.h"

#include "CoreGraphics/CGContext.h"
#include "CoreGraphics/CGPath.h"
#include "Logging/QVLogger.h"
#include "QuartzCore/CACompositor.h"
#include "QuartzCore/CAKeyframeAnimation.h"
#include "QuartzCore/CAShapeLayer.h"
#include "QuartzCore/CATransform3D.h"
#include "UIKit/UIGraphics.h"
#include "UIKit/UIScreen.h"
#include "Views/QVGeometry.h"

#include <cmath>
#include <cstdio>

namespace QV {

namespace {

// The view's own line of its description.
QString describe(const UIView &view) { return view.recursiveDescription().section(u'\n', 0, 0); }

} // namespace

UIImagePtr imageSnapshot(const UIViewPtr &view) {
  if (!view) return nullptr;
  const CGSize size = view->bounds().size;
  if (!(size.width > 0 && size.height > 0)) {
    QVLog(QStringLiteral("Snapshotting a CGSizeZero view: %@"), describe(*view));
    return nullptr;
  }
  QVGraphicsBeginImageContextWithOptions(size, view->isOpaque(), 0);
  CACompositor::renderInContext(*view->layer(), UIGraphicsGetCurrentContext());
  const UIImagePtr image = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  return image;
}

UIImagePtr snapshot_cg(const UIViewPtr &view) {
  if (!view) return nullptr;
  const CGSize size = view->bounds().size;
  const auto width = static_cast<size_t>(std::max<CGFloat>(0, size.width)),
             height = static_cast<size_t>(std::max<CGFloat>(0, size.height));
  const CGContextRef context =
      CGBitmapContextCreate(nullptr, width, height, 8, width * 4, CGColorSpaceCreateDeviceRGB(),
                            kCGImageAlphaPremultipliedLast | kCGBitmapByteOrder32Big);
  if (!context) return nullptr;
  CACompositor::renderInContext(*view->layer(), context);
  return UIImage::imageWithCGImage(CGBitmapContextCreateImage(context), 1);
}

UIViewPtr findFirstResponder(const UIViewPtr &view) {
  if (!view) return nullptr;
  if (view->isFirstResponder()) return view;
  for (const UIViewPtr &subview : view->subviews())
    if (UIViewPtr found = findFirstResponder(subview)) return found;
  return nullptr;
}

void printResponderChain(const UIViewPtr &view) {
  unsigned long n = 0;
  for (UIResponderPtr responder = view; responder; responder = responder->nextResponder()) {
    const auto asView = std::dynamic_pointer_cast<UIView>(responder);
    const QString text =
        asView ? describe(*asView) : QStringLiteral("<responder %1>").arg(QVLogAddress(responder.get()));
    std::printf("%lu. %s\n", ++n, text.toUtf8().constData());
  }
  std::fflush(stdout);
}

CGMutablePathRef roundedRectPath(CGRect b, unsigned corners, CGFloat radius) {
  const CGFloat minX = CGRectGetMinX(b), midX = CGRectGetMidX(b), maxX = CGRectGetMaxX(b);
  const CGFloat minY = CGRectGetMinY(b), midY = CGRectGetMidY(b), maxY = CGRectGetMaxY(b);
  const auto r = [&](unsigned bit) { return (corners & bit) ? radius : 0; };
  const CGMutablePathRef path = CGPathCreateMutable();
  CGPathMoveToPoint(path, nullptr, minX, midY);
  CGPathAddArcToPoint(path, nullptr, minX, minY, midX, minY, r(QVViewCornerTopLeft));
  CGPathAddArcToPoint(path, nullptr, maxX, minY, maxX, midY, r(QVViewCornerTopRight));
  CGPathAddArcToPoint(path, nullptr, maxX, maxY, midX, maxY, r(QVViewCornerBottomRight));
  CGPathAddArcToPoint(path, nullptr, minX, maxY, minX, midY, r(QVViewCornerBottomLeft));
  CGPathCloseSubpath(path);
  return path;
}

void setRoundedCorners(const UIViewPtr &view, unsigned corners, CGFloat radius) {
  if (!view) return;
  const CAShapeLayerPtr mask = CAShapeLayer::layer();
  mask->setPath(roundedRectPath(view->bounds(), corners, radius));
  view->layer()->setMask(mask);
}

void attachPopUpAnimation(const UIViewPtr &view) {
  if (!view) return;
  const auto animation = CAKeyframeAnimation::animationWithKeyPath(QStringLiteral("transform"));
  QVariantList values;
  for (const CGFloat s : {0.5, 1.2, 0.9, 1.0})
    values << QVariant::fromValue(CATransform3DMakeScale(s, s, 1));
  animation->setValues(values);
  animation->setKeyTimes({0, 0.5, 0.9, 1});
  animation->setDuration(0.2);
  animation->setFillMode(kCAFillModeForwards);
  animation->setRemovedOnCompletion(false);
  view->layer()->addAnimationForKey(animation, QStringLiteral("popup"));
}

bool isViewSizeFullScreenInWindow(const UIViewPtr &view, const UIWindowPtr &window, bool ignoreInWindowCheck) {
  if (!view) return false;
  CGRect r = view->bounds();
  const bool inWindow = view->window() != nullptr;
  if (window && inWindow) {
    r = view->convertRectToView(r, window);
    r = window->convertRectToWindow(r, nullptr);
  }
  const std::shared_ptr<UIScreen> screen = window && window->screen() ? window->screen() : UIScreen::mainScreen();
  const CGSize s = screen->bounds().size;
  if (r.size.width == s.width && r.size.height == s.height) return true;
  if (!ignoreInWindowCheck && inWindow) return false;
  return r.size.height == s.width && r.size.width == s.height;
}

CGRect adjustRectCenter(const UIViewPtr &view, CGRect rect, const UIViewPtr &fromView) {
  if (!view) return rect;
  const CGPoint centre = CGPointMake(CGRectGetMidX(rect), CGRectGetMidY(rect));
  const CGPoint converted = view->convertPointFromView(centre, fromView);
  return CGRectOffset(rect, converted.x - centre.x, converted.y - centre.y);
}

void debugHighlightView(const UIViewPtr &view) { debugHighlightViewWithColor(view, UIColor::redColor(), 2); }

void debugHighlightViewBlue(const UIViewPtr &view) { debugHighlightViewWithColor(view, UIColor::blueColor(), 2); }

void debugHighlightViewWithColor(const UIViewPtr &view, const UIColorPtr &color, CGFloat width) {
  if (!view || !color) return;
  const CALayerPtr &layer = view->layer();
  layer->setBorderColor(color->CGColor());
  layer->setBorderWidth(width);
  layer->setCornerRadius(4);
  layer->setBackgroundColor(color->colorWithAlphaComponent(0.3)->CGColor());
}

void setDebugingBorderColor(const UIViewPtr &view, const UIColorPtr &color) {
  if (!view) return;
  view->layer()->setBorderColor(color ? color->CGColor() : CGColorRef());
  view->layer()->setBorderWidth(color ? 1 : 0);
}

UIColorPtr debugingBorderColor(const UIViewPtr &view) {
  if (!view || !view->layer()->borderColor()) return nullptr;
  return UIColor::colorWithCGColor(view->layer()->borderColor());
}

void sizeToFitWidth(const UILabelPtr &label, CGFloat width) {
  if (!label) return;
  const CGRect f = label->frame();
  label->setFrame(CGRectMake(f.origin.x, f.origin.y, width, 0));
  label->setLineBreakMode(NSLineBreakByWordWrapping);
  label->setNumberOfLines(0);
  label->sizeToFit();
}

} // namespace QV
