#include "UIPanGestureRecognizer.h"

#include "Foundation/NSClock.h"

#include <cmath>

NSUInteger UIPanGestureRecognizer::liveTouches() const {
  NSUInteger n = 0;
  for (const UITouchPtr &t : touches())
    if (t->phase() != UITouchPhaseEnded && t->phase() != UITouchPhaseCancelled) ++n;
  return n;
}

CGPoint UIPanGestureRecognizer::translationInView(const std::shared_ptr<UIView> &view) const {
  const CGPoint now = windowPointInView(centroid(), view), anchor = windowPointInView(m_anchor, view);
  return {now.x - anchor.x, now.y - anchor.y};
}

void UIPanGestureRecognizer::setTranslationInView(CGPoint t, const std::shared_ptr<UIView> &view) {
  const CGPoint now = windowPointInView(centroid(), view);
  m_anchor = viewPointInWindow({now.x - t.x, now.y - t.y}, view);
}

CGPoint UIPanGestureRecognizer::velocityInView(const std::shared_ptr<UIView> &view) const {
  const CGPoint a = windowPointInView({0, 0}, view), b = windowPointInView(m_velocity, view);
  return {b.x - a.x, b.y - a.y};
}

void UIPanGestureRecognizer::touchesBeganWithEvent(const UITouchSet &, const std::shared_ptr<UIEvent> &) {
  if (liveTouches() > m_maximumTouches) {
    if (state() == UIGestureRecognizerStatePossible) setState(UIGestureRecognizerStateFailed);
    return;
  }
  // A finger joining moves the centre: the translation stays where it was.
  const CGPoint before = translationInView(nullptr);
  m_last = centroid();
  m_lastTime = NSClock::monotonicNow();
  if (state() == UIGestureRecognizerStatePossible && touches().size() == 1)
    m_anchor = m_last;
  else
    setTranslationInView(before, nullptr);
}

void UIPanGestureRecognizer::touchesMovedWithEvent(const UITouchSet &, const std::shared_ptr<UIEvent> &) {
  const CGPoint now = centroid();
  const NSTimeInterval time = NSClock::monotonicNow();
  if (time > m_lastTime)
    m_velocity = {(now.x - m_last.x) / (time - m_lastTime), (now.y - m_last.y) / (time - m_lastTime)};
  m_last = now;
  m_lastTime = time;
  if (state() == UIGestureRecognizerStatePossible) {
    const CGPoint t = translationInView(nullptr);
    if (liveTouches() >= m_minimumTouches && std::hypot(t.x, t.y) >= kHysteresis)
      setState(UIGestureRecognizerStateBegan);
    return;
  }
  setState(UIGestureRecognizerStateChanged);
}

void UIPanGestureRecognizer::touchesEndedWithEvent(const UITouchSet &, const std::shared_ptr<UIEvent> &) {
  if (state() == UIGestureRecognizerStatePossible) {
    if (liveTouches() == 0) setState(UIGestureRecognizerStateFailed);
    return;
  }
  if (liveTouches() < m_minimumTouches) setState(UIGestureRecognizerStateEnded);
}

void UIPanGestureRecognizer::touchesCancelledWithEvent(const UITouchSet &, const std::shared_ptr<UIEvent> &) {
  setState(state() == UIGestureRecognizerStatePossible ? UIGestureRecognizerStateFailed
                                                       : UIGestureRecognizerStateCancelled);
}

void UIPanGestureRecognizer::reset() {
  m_velocity = {0, 0};
  m_lastTime = 0;
}
