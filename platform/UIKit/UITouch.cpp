#include "UITouch.h"

#include "UIView.h"
#include "UIWindow.h"

UITouch::UITouch(const std::shared_ptr<UIWindow> &window, const std::shared_ptr<UIView> &view, CGPoint location,
                 NSUInteger tapCount, NSTimeInterval timestamp)
    : m_window(window), m_view(view), m_location(location), m_previous(location), m_tapCount(tapCount),
      m_timestamp(timestamp) {}

CGPoint UITouch::inView(CGPoint p, const std::shared_ptr<UIView> &view) const {
  const std::shared_ptr<UIWindow> w = window();
  if (!view || view == w) return p;
  if (!w) return p;
  return view->convertPointFromView(p, w);
}

CGPoint UITouch::locationInView(const std::shared_ptr<UIView> &view) const { return inView(m_location, view); }
CGPoint UITouch::previousLocationInView(const std::shared_ptr<UIView> &view) const { return inView(m_previous, view); }

std::vector<std::shared_ptr<UIGestureRecognizer>> UITouch::gestureRecognizers() const {
  std::vector<std::shared_ptr<UIGestureRecognizer>> out;
  for (const auto &weak : m_recognizers)
    if (auto r = weak.lock()) out.push_back(r);
  return out;
}

void UITouch::moveTo(CGPoint location, NSTimeInterval timestamp) {
  m_previous = m_location;
  m_location = location;
  m_phase = UITouchPhaseMoved;
  m_timestamp = timestamp;
}

void UITouch::setPhase(UITouchPhase phase, NSTimeInterval timestamp) {
  if (phase == UITouchPhaseStationary || phase == UITouchPhaseEnded || phase == UITouchPhaseCancelled)
    m_previous = m_location;
  m_phase = phase;
  m_timestamp = timestamp;
}
