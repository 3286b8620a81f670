#include "EDTriangleView.h"

#include "UIKit/UIGraphics.h"

EDTriangleViewPtr EDTriangleView::viewWithFrame(const CGRect &frame) {
  auto view = std::make_shared<EDTriangleView>(frame);
  view->setBackgroundColor(UIColor::clearColor());
  return view;
}

void EDTriangleView::setTriangleColor(const UIColorPtr &color) {
  m_triangleColor = color;
  setNeedsDisplay();
}

void EDTriangleView::drawRect(const CGRect &) {
  const CGContextRef context = UIGraphicsGetCurrentContext();
  if (!context) return;
  const CGRect b = bounds();
  CGContextSaveGState(context);
  if (m_triangleColor) CGContextSetFillColorWithColor(context, m_triangleColor->CGColor());
  CGContextBeginPath(context);
  CGContextMoveToPoint(context, CGRectGetMidX(b), CGRectGetMinY(b));
  CGContextAddLineToPoint(context, CGRectGetMaxX(b), CGRectGetMaxY(b));
  CGContextAddLineToPoint(context, CGRectGetMinX(b), CGRectGetMaxY(b));
  CGContextClosePath(context);
  CGContextFillPath(context);
  CGContextRestoreGState(context);
}
