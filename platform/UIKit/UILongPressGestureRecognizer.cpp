#include "UILongPressGestureRecognizer.h"

#include <cmath>

void UILongPressGestureRecognizer::touchesBeganWithEvent(const UITouchSet &touches, const std::shared_ptr<UIEvent> &) {
  for (const UITouchPtr &t : touches)
    m_starts.push_back({t.get(), t->windowLocation()});
  if (state() != UIGestureRecognizerStatePossible) return;
  if (numberOfTouches() > m_touchesRequired) {
    setState(UIGestureRecognizerStateFailed);
    return;
  }
  if (numberOfTouches() < m_touchesRequired) return;
  // Held long enough and still enough: it begins.
  startTimer(m_minimumPressDuration, [](UIGestureRecognizer &r) {
    static_cast<UILongPressGestureRecognizer &>(r).setState(UIGestureRecognizerStateBegan);
  });
}

void UILongPressGestureRecognizer::touchesMovedWithEvent(const UITouchSet &touches, const std::shared_ptr<UIEvent> &) {
  if (state() == UIGestureRecognizerStateBegan || state() == UIGestureRecognizerStateChanged) {
    setState(UIGestureRecognizerStateChanged);
    return;
  }
  for (const UITouchPtr &t : touches)
    for (const auto &[touch, start] : m_starts)
      if (touch == t.get() &&
          std::hypot(t->windowLocation().x - start.x, t->windowLocation().y - start.y) > m_allowableMovement) {
        setState(UIGestureRecognizerStateFailed);
        return;
      }
}

void UILongPressGestureRecognizer::touchesEndedWithEvent(const UITouchSet &, const std::shared_ptr<UIEvent> &) {
  // Lifted too soon it fails; once begun it ends.
  setState(state() == UIGestureRecognizerStatePossible ? UIGestureRecognizerStateFailed
                                                       : UIGestureRecognizerStateEnded);
}

void UILongPressGestureRecognizer::touchesCancelledWithEvent(const UITouchSet &, const std::shared_ptr<UIEvent> &) {
  setState(state() == UIGestureRecognizerStatePossible ? UIGestureRecognizerStateFailed
                                                       : UIGestureRecognizerStateCancelled);
}

void UILongPressGestureRecognizer::reset() { m_starts.clear(); }
