#include "StoreUI/KUGradient.h"

#include "CoreGraphics/CGColorSpace.h"
#include "CoreGraphics/CGContext.h"
#include "CoreGraphics/CGGradient.h"
#include "UIKit/UIGraphics.h"

KUGradient::KUGradient(const CGRect &frame)
    : UIView(frame), m_top(UIColor::colorWithWhite(0.97, 1)), m_bottom(UIColor::colorWithWhite(0.85, 1)) {}

void KUGradient::setColors(const UIColorPtr &top, const UIColorPtr &bottom) {
  m_top = top ? top : UIColor::whiteColor();
  m_bottom = bottom ? bottom : m_top;
  setNeedsDisplay();
}

void KUGradient::drawRect(const CGRect &) {
  const CGContextRef context = UIGraphicsGetCurrentContext();
  if (!context) return;
  const CGGradientRef gradient =
      CGGradientCreateWithColors(CGColorSpaceCreateDeviceRGB(), {m_top->CGColor(), m_bottom->CGColor()}, {0, 1});
  if (!gradient) return;
  const CGRect b = bounds();
  CGContextDrawLinearGradient(context, gradient, CGPointMake(0, CGRectGetMinY(b)), CGPointMake(0, CGRectGetMaxY(b)), 0);
}
