#include "Controllers/Teacher/Media/EDMediaCropRectView.h"

#include "QuartzCore/CAShapeLayer.h"
#include "Shell/Categories/UIView+EDAdditions.h"
#include "UIKit/UIColor.h"

EDMediaCropRectView::EDMediaCropRectView(bool circularMode) : m_circularMode(circularMode) {
  setUserInteractionEnabled(false);
  m_borderView = std::make_shared<UIView>();
  m_borderView->layer()->setBorderColor(UIColor::whiteColor()->CGColor());
  m_borderView->layer()->setBorderWidth(ED::onePixelForMainScreen());
}

void EDMediaCropRectView::setCropRect(const CGRect &rect) {
  m_cropRect = rect;
  setFrame(frame());
}

void EDMediaCropRectView::setFrame(const CGRect &frame) {
  UIView::setFrame(frame);
  rebuild();
  setNeedsLayout();
}

void EDMediaCropRectView::rebuild() {
  // Once shared: the layer and the subview need the view itself.
  if (!m_borderView->superview()) {
    setBackgroundColor(UIColor::colorWithWhite(0, 0.6));
    addSubview(m_borderView);
  }
  // Even-odd: the frame shape is a hole in the dimmed bounds.
  auto mask = std::make_shared<CAShapeLayer>();
  mask->setFrame(bounds());
  const CGMutablePathRef path = CGPathCreateMutable();
  if (m_circularMode)
    CGPathAddEllipseInRect(path, nullptr, m_cropRect);
  else
    CGPathAddRect(path, nullptr, m_cropRect);
  CGPathAddRect(path, nullptr, bounds());
  mask->setPath(path);
  mask->setFillColor(UIColor::blackColor()->CGColor());
  mask->setFillRule(kCAFillRuleEvenOdd);
  layer()->setMask(mask);
  m_borderView->setHidden(m_circularMode);
  const CGFloat pixel = ED::onePixelForMainScreen();
  m_borderView->setFrame(CGRectInset(m_cropRect, -pixel, -pixel));
}
