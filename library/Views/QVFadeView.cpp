#include "Views/QVFadeView.h"

#include "UIKit/UIColor.h"

QVFadeView::QVFadeView(const CGRect &frame) : QVGradientView(frame) { setUserInteractionEnabled(false); }

void QVFadeView::setBackgroundColor(const UIColorPtr &color) {
  if (!color) {
    gradientLayer()->setColors({});
    return;
  }
  gradientLayer()->setColors({color->CGColor(), color->colorWithAlphaComponent(0)->CGColor()});
}

void QVFadeView::setDirection(int direction) {
  static constexpr struct {
    CGPoint start, end;
  } kDirections[] = {{{0, 0}, {0, 1}}, {{0, 1}, {0, 0}}, {{0, 0}, {1, 0}}, {{1, 0}, {0, 0}}};
  if (direction < 0 || direction > 3) return;
  gradientLayer()->setStartPoint(kDirections[direction].start);
  gradientLayer()->setEndPoint(kDirections[direction].end);
}
