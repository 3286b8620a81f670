#include "UITapGestureRecognizer.h"

#include <cmath>

namespace {
CGFloat distance(CGPoint a, CGPoint b) { return std::hypot(a.x - b.x, a.y - b.y); }
} // namespace

void UITapGestureRecognizer::touchesBeganWithEvent(const UITouchSet &touches, const std::shared_ptr<UIEvent> &) {
  stopTimer(); // the next tap came in time
  for (const UITouchPtr &t : touches) {
    m_starts.push_back({t.get(), t->windowLocation()});
    ++m_fingersThisTap;
    if (m_firstTap && distance(*m_firstTap, t->windowLocation()) > kTapDistance) {
      setState(UIGestureRecognizerStateFailed);
      return;
    }
  }
  if (m_fingersThisTap > m_touchesRequired) setState(UIGestureRecognizerStateFailed);
}

void UITapGestureRecognizer::touchesMovedWithEvent(const UITouchSet &touches, const std::shared_ptr<UIEvent> &) {
  for (const UITouchPtr &t : touches)
    for (const auto &[touch, start] : m_starts)
      if (touch == t.get() && distance(start, t->windowLocation()) > kAllowableMovement) {
        setState(UIGestureRecognizerStateFailed);
        return;
      }
}

void UITapGestureRecognizer::touchesEndedWithEvent(const UITouchSet &touches, const std::shared_ptr<UIEvent> &event) {
  touchesMovedWithEvent(touches, event);
  if (state() != UIGestureRecognizerStatePossible) return;
  // The tap is over once every finger of it has lifted.
  for (const UITouchPtr &t : this->touches())
    if (t->phase() != UITouchPhaseEnded && t->phase() != UITouchPhaseCancelled) return;
  if (m_fingersThisTap != m_touchesRequired) {
    setState(UIGestureRecognizerStateFailed);
    return;
  }
  if (!m_firstTap) m_firstTap = centroid();
  m_fingersThisTap = 0;
  m_starts.clear();
  if (++m_taps >= m_tapsRequired) {
    setState(UIGestureRecognizerStateRecognized);
    return;
  }
  startTimer(kTapInterval, [](UIGestureRecognizer &r) {
    static_cast<UITapGestureRecognizer &>(r).setState(UIGestureRecognizerStateFailed);
  });
}

void UITapGestureRecognizer::touchesCancelledWithEvent(const UITouchSet &, const std::shared_ptr<UIEvent> &) {
  setState(UIGestureRecognizerStateFailed);
}

void UITapGestureRecognizer::reset() {
  m_taps = 0;
  m_fingersThisTap = 0;
  m_starts.clear();
  m_firstTap.reset();
}
