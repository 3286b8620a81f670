#include "Views/QVPieProgressView.h"

#include "QuartzCore/CABasicAnimation.h"
#include "QuartzCore/CATransaction.h"

#include <cmath>
#include <numbers>

QVPieProgressViewPtr QVPieProgressView::viewWithFrame(const CGRect &frame) {
  auto view = std::make_shared<QVPieProgressView>(frame);
  view->makeLayers();
  return view;
}

void QVPieProgressView::makeLayers() {
  CATransaction::begin();
  CATransaction::setDisableActions(true);
  m_fill = CAShapeLayer::layer();
  m_fill->setFrame(bounds());
  // Angle 0 points up.
  m_fill->setTransform(CATransform3DMakeRotation(-std::numbers::pi / 2, 0, 0, 1));
  m_fill->setFillColor(tintColor()->CGColor());
  m_fill->setLineWidth(1);
  layer()->addSublayer(m_fill);
  m_border = CAShapeLayer::layer();
  m_border->setFrame(bounds());
  m_border->setFillColor(UIColor::clearColor()->CGColor());
  m_border->setStrokeColor(tintColor()->CGColor());
  m_border->setLineWidth(1);
  m_border->setPath(CGPathCreateWithEllipseInRect(m_border->bounds(), nullptr));
  layer()->addSublayer(m_border);
  CATransaction::commit();
  updateFillPath();
  m_laidOutBounds = bounds();
}

void QVPieProgressView::setProgressAnimated(float progress, bool animated) {
  const double duration = animated ? std::fabs(double(progress) - double(m_progress)) : 0;
  m_progress = progress;
  // The fill is not the view's own layer, so the block alone would not time it: its path gets an
  // animation of the block's duration, or changes at once.
  UIView::animateWithDurationDelayOptionsAnimationsCompletion(
      duration, 0, UIViewAnimationOptionBeginFromCurrentState,
      [this, duration] {
        const QVariant from = m_fill ? m_fill->valueForKey(QStringLiteral("path")) : QVariant();
        CATransaction::begin();
        CATransaction::setDisableActions(true);
        updateFillPath();
        CATransaction::commit();
        if (duration <= 0 || !m_fill) return;
        const CABasicAnimationPtr animation = CABasicAnimation::animationWithKeyPath(QStringLiteral("path"));
        animation->setFromValue(from);
        animation->setToValue(m_fill->valueForKey(QStringLiteral("path")));
        animation->setDuration(duration);
        m_fill->addAnimationForKey(animation, QStringLiteral("path"));
      },
      {});
}

void QVPieProgressView::updateFillPath() {
  if (!m_fill) return;
  const CGRect b = bounds();
  const CGPoint c{CGRectGetMidX(b), CGRectGetMidY(b)};
  const CGFloat radius = b.size.width / 2;
  const CGFloat turn = 2 * std::numbers::pi;
  const bool counterClockwise = m_direction == 1;
  const CGFloat sweep = std::clamp<CGFloat>(m_progress, 0, 1) * turn;
  // The arc's extent on screen: the progress, or the remainder (the whole disc at progress 0).
  const CGFloat extent = m_fills ? sweep : turn - sweep;
  const bool screenClockwise = m_fills != counterClockwise;
  // Layer space is y-down: a screen-clockwise arc runs through increasing angles.
  const CGFloat end = screenClockwise ? extent : -extent;
  const CGMutablePathRef path = CGPathCreateMutable();
  CGPathMoveToPoint(path, nullptr, c.x, c.y);
  if (extent > 0) CGPathAddArc(path, nullptr, c.x, c.y, radius, 0, end, !screenClockwise);
  CGPathCloseSubpath(path);
  m_fill->setPath(path);
}

void QVPieProgressView::followBounds() {
  m_laidOutBounds = bounds();
  CATransaction::begin();
  CATransaction::setDisableActions(true);
  // Bounds and position rather than a frame: the fill is rotated.
  const CGRect b = bounds();
  for (const CAShapeLayerPtr &shape : {m_fill, m_border}) {
    shape->setBounds({CGPointZero, b.size});
    shape->setPosition({CGRectGetMidX(b), CGRectGetMidY(b)});
  }
  updateFillPath();
  m_border->setPath(CGPathCreateWithEllipseInRect(m_border->bounds(), nullptr));
  CATransaction::commit();
}

void QVPieProgressView::setFrame(const CGRect &frame) {
  UIView::setFrame(frame);
  if (m_fill && !CGRectEqualToRect(bounds(), m_laidOutBounds)) followBounds();
}

void QVPieProgressView::layoutSubviews() {
  // A bounds change asks for layout: the layers follow then.
  if (!CGRectEqualToRect(bounds(), m_laidOutBounds)) followBounds();
  UIView::layoutSubviews();
}

void QVPieProgressView::tintColorDidChange() {
  UIView::tintColorDidChange();
  if (!m_fill) return;
  m_fill->setFillColor(tintColor()->CGColor());
  m_border->setStrokeColor(tintColor()->CGColor());
}
