#include "Shell/Categories/UIView+EDAdditions.h"

#include "QuartzCore/CAShapeLayer.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIScreen.h"
#include "Views/UIView+QVAdditions.h"

#include <cfloat>
#include <cmath>

namespace {

CGFloat EDViewAdditions_screenScale() {
  const CGFloat scale = UIScreen::mainScreen()->scale();
  return scale > 0 ? scale : 1;
}

CGFloat EDViewAdditions_aligned(CGFloat value, CGFloat scale) { return std::round(value * scale) / scale; }

} // namespace

CGRect EDRectPixelAlignedOrigin(CGRect rect) {
  const CGFloat s = EDViewAdditions_screenScale();
  rect.origin.x = EDViewAdditions_aligned(rect.origin.x, s);
  rect.origin.y = EDViewAdditions_aligned(rect.origin.y, s);
  return rect;
}

CGRect EDRectPixelAligned(CGRect rect) {
  const CGFloat s = EDViewAdditions_screenScale();
  rect = EDRectPixelAlignedOrigin(rect);
  rect.size.width = EDViewAdditions_aligned(rect.size.width, s);
  rect.size.height = EDViewAdditions_aligned(rect.size.height, s);
  return rect;
}

namespace ED {

CGRect verticallyCenteredFrameForChildFrame(const UIViewPtr &view, CGRect f) {
  f.origin.y = view->bounds().size.height * 0.5 - f.size.height * 0.5;
  return f;
}

CGRect horizontallyCenteredFrameForChildFrame(const UIViewPtr &view, CGRect f) {
  f.origin.x = CGRectGetMidX(view->bounds()) - f.size.width * 0.5;
  return CGRectIntegral(f);
}

CGRect centeredChildFrameWithChildBounds(const UIViewPtr &view, CGRect b) {
  const CGRect bounds = view->bounds();
  return CGRectIntegral(CGRectMake(CGRectGetMidX(bounds) - b.size.width * 0.5,
                                   CGRectGetMidY(bounds) - b.size.height * 0.5, b.size.width, b.size.height));
}

CGRect leftAlignedChildFrame(const UIViewPtr &, CGRect f, CGFloat leftMargin) {
  f.origin.x = leftMargin;
  return f;
}

CGRect rightAlignedChildFrame(const UIViewPtr &view, CGRect f, CGFloat rightMargin) {
  f.origin.x = view->bounds().size.width - f.size.width - rightMargin;
  return f;
}

CGRect bottomAlignedFrame(const UIViewPtr &view, CGRect f, CGFloat bottomMargin) {
  f.origin.y = view->bounds().size.height - f.size.height - bottomMargin;
  return f;
}

CGRect leftAlignedFrame(const UIViewPtr &view, CGRect f, CGFloat rightMargin) {
  f.origin.x = CGRectGetMinX(view->frame()) - f.size.width - rightMargin;
  return f;
}

CGRect rightAlignedFrame(const UIViewPtr &view, CGRect f, CGFloat leftMargin) {
  f.origin.x = CGRectGetMaxX(view->frame()) + leftMargin;
  return f;
}

CGFloat onePixelForMainScreen() { return 1.0 / EDViewAdditions_screenScale(); }

void applyBorderRadiusWithMask(const UIViewPtr &view, const CGPathRef &path) {
  if (!view) return;
  const CAShapeLayerPtr mask = CAShapeLayer::layer();
  mask->setFrame(view->bounds());
  mask->setPath(path);
  view->layer()->setMask(mask);
}

void setBottomCornerRadius(const UIViewPtr &view, CGFloat radius) {
  if (!view) return;
  applyBorderRadiusWithMask(
      view, QV::roundedRectPath(view->bounds(), QV::QVViewCornerBottomLeft | QV::QVViewCornerBottomRight, radius));
}

void setTopCornerRadius(const UIViewPtr &view, CGFloat radius) {
  if (!view) return;
  applyBorderRadiusWithMask(
      view, QV::roundedRectPath(view->bounds(), QV::QVViewCornerTopLeft | QV::QVViewCornerTopRight, radius));
}

void addCircleMaskWithSize(const UIViewPtr &view, CGSize size) {
  if (!view) return;
  const CGRect circle = CGRectMake(0, 0, size.width, size.height);
  const CAShapeLayerPtr mask = CAShapeLayer::layer();
  mask->setBounds(circle);
  mask->setPath(CGPathCreateWithEllipseInRect(circle, nullptr));
  mask->setFillColor(UIColor::blackColor()->CGColor());
  mask->setPosition(CGPointMake(size.width / 2, size.height / 2));
  view->layer()->setMask(mask);
}

UIViewPtr findBottomBorderView(const UIViewPtr &view) {
  if (!view) return nullptr;
  // The bar draws its hairline as a subview at most a couple of points tall.
  const CGFloat limit = UIScreen::mainScreen()->scale() + FLT_EPSILON;
  for (const UIViewPtr &subview : std::vector<UIViewPtr>(view->subviews())) {
    if (subview->bounds().size.height <= limit) return subview;
    if (UIViewPtr border = findBottomBorderView(subview)) {
      border->setBackgroundColor(UIColor::grayColor());
      return border;
    }
  }
  return nullptr;
}

} // namespace ED
