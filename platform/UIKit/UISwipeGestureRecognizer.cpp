#include "UISwipeGestureRecognizer.h"

#include <cmath>

void UISwipeGestureRecognizer::touchesBeganWithEvent(const UITouchSet &touches, const std::shared_ptr<UIEvent> &) {
  if (numberOfTouches() > m_touchesRequired) {
    setState(UIGestureRecognizerStateFailed);
    return;
  }
  if (numberOfTouches() == touches.size()) m_startTime = touches.front()->timestamp();
  m_start = centroid();
}

void UISwipeGestureRecognizer::touchesMovedWithEvent(const UITouchSet &touches, const std::shared_ptr<UIEvent> &) {
  if (touches.front()->timestamp() - m_startTime > kMaximumDuration) {
    setState(UIGestureRecognizerStateFailed);
    return;
  }
  const CGPoint now = centroid();
  const CGFloat dx = now.x - m_start.x, dy = now.y - m_start.y;
  const bool horizontal = std::abs(dx) >= std::abs(dy);
  const CGFloat along = horizontal ? std::abs(dx) : std::abs(dy), across = horizontal ? std::abs(dy) : std::abs(dx);
  if (along < kMinimumDistance) return;
  const NSUInteger way = horizontal
                             ? (dx > 0 ? UISwipeGestureRecognizerDirectionRight : UISwipeGestureRecognizerDirectionLeft)
                             : (dy > 0 ? UISwipeGestureRecognizerDirectionDown : UISwipeGestureRecognizerDirectionUp);
  if (!(m_direction & way) || across > along / 2 || numberOfTouches() != m_touchesRequired) {
    setState(UIGestureRecognizerStateFailed);
    return;
  }
  setState(UIGestureRecognizerStateRecognized);
}

void UISwipeGestureRecognizer::touchesEndedWithEvent(const UITouchSet &, const std::shared_ptr<UIEvent> &) {
  setState(UIGestureRecognizerStateFailed); // lifted before the stroke was long enough
}

void UISwipeGestureRecognizer::touchesCancelledWithEvent(const UITouchSet &, const std::shared_ptr<UIEvent> &) {
  setState(UIGestureRecognizerStateFailed);
}
