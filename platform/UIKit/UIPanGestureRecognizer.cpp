#include "UIPanGestureRecognizer.h"

#include <algorithm>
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

namespace {

// The slope of a least-squares line through the samples' (time, coordinate) pairs.
template <typename Samples> CGPoint leastSquaresSlope(const Samples &samples, std::size_t from) {
  const std::size_t n = samples.size() - from;
  double t0 = 0, x0 = 0, y0 = 0;
  for (std::size_t i = from; i < samples.size(); ++i) {
    t0 += samples[i].time;
    x0 += samples[i].location.x;
    y0 += samples[i].location.y;
  }
  t0 /= double(n);
  x0 /= double(n);
  y0 /= double(n);
  double tt = 0, tx = 0, ty = 0;
  for (std::size_t i = from; i < samples.size(); ++i) {
    const double dt = samples[i].time - t0;
    tt += dt * dt;
    tx += dt * (samples[i].location.x - x0);
    ty += dt * (samples[i].location.y - y0);
  }
  if (tt <= 0) return {0, 0};
  return {tx / tt, ty / tt};
}

} // namespace

void UIPanGestureRecognizer::sample(const UITouchSet &touches) {
  NSTimeInterval time = m_samples.empty() ? 0 : m_samples.back().time;
  for (const UITouchPtr &t : touches)
    time = std::max(time, t->timestamp());
  const CGPoint location = centroid();
  // Several changes at one instant: the latest place counts.
  if (!m_samples.empty() && m_samples.back().time == time)
    m_samples.back().location = location;
  else
    m_samples.push_back({time, location});
  // The window's samples; a slow move has only one there, and the one before it is the second.
  std::size_t from = m_samples.size() - 1;
  while (from > 0 && time - m_samples[from - 1].time <= kVelocityWindow)
    --from;
  if (from > 0 && m_samples.size() - from < 2) --from;
  // Older ones never count again (the one just before may, as a later window's second point).
  if (from > 1) {
    m_samples.erase(m_samples.begin(), m_samples.begin() + std::ptrdiff_t(from - 1));
    from = 1;
  }
  CGPoint v = m_samples.size() - from < 2 ? CGPoint{0, 0} : leastSquaresSlope(m_samples, from);
  const CGFloat speed = std::hypot(v.x, v.y);
  if (speed > kMaximumVelocity) v = {v.x * kMaximumVelocity / speed, v.y * kMaximumVelocity / speed};
  m_velocity = v;
}

void UIPanGestureRecognizer::touchesBeganWithEvent(const UITouchSet &touches, const std::shared_ptr<UIEvent> &) {
  if (liveTouches() > m_maximumTouches) {
    if (state() == UIGestureRecognizerStatePossible) setState(UIGestureRecognizerStateFailed);
    return;
  }
  // A finger joining moves the centre: the translation stays where it was, and the speed starts
  // again from the new centre.
  const CGPoint before = translationInView(nullptr);
  m_samples.clear();
  sample(touches);
  if (state() == UIGestureRecognizerStatePossible && this->touches().size() == 1)
    m_anchor = centroid();
  else
    setTranslationInView(before, nullptr);
}

void UIPanGestureRecognizer::touchesMovedWithEvent(const UITouchSet &touches, const std::shared_ptr<UIEvent> &) {
  sample(touches);
  if (state() == UIGestureRecognizerStatePossible) {
    const CGPoint t = translationInView(nullptr);
    if (liveTouches() >= m_minimumTouches && std::hypot(t.x, t.y) >= kHysteresis)
      setState(UIGestureRecognizerStateBegan);
    return;
  }
  setState(UIGestureRecognizerStateChanged);
}

void UIPanGestureRecognizer::touchesEndedWithEvent(const UITouchSet &touches, const std::shared_ptr<UIEvent> &) {
  // Where and when the fingers lift is the last sample (a finger resting before it lifts slows).
  if (liveTouches() == 0) sample(touches);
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
  m_samples.clear();
}
