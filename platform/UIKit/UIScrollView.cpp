#include "UIScrollView.h"

#include "PlatformInput.h"
#include "UIControl.h"
#include "UIPanGestureRecognizer.h"
#include "UIRefreshControl.h"

#include "Foundation/NSClock.h"
#include "Foundation/NSRunLoop.h"
#include "QuartzCore/CADisplayLink.h"

#include <QDebug>

#include <cmath>
#include <limits>

namespace {

// A finger resting this long before it lifts leaves no speed behind.
constexpr NSTimeInterval kRestBeforeLift = 0.05;
// How stiff the spring that pulls overshooting content back is (radians a second, critically damped).
constexpr CGFloat kBounceStiffness = 12;
// The rubber band: past an edge, content follows the finger less the further it is pulled.
constexpr CGFloat kRubberBand = 0.55;
const QString kPanAction = QStringLiteral("handlePan:");

class ScrollViewPan : public UIPanGestureRecognizer {
public:
  ScrollViewPan(const UIActionTargetPtr &target, const QString &action) : UIPanGestureRecognizer(target, action) {}
  bool restedBeforeLift() const { return m_rested; }

  void touchesBeganWithEvent(const UITouchSet &touches, const std::shared_ptr<UIEvent> &event) override {
    m_rested = false;
    m_lastMove = NSClock::monotonicNow();
    if (auto sv = scrollView()) sv->panTouchDown(touches.empty() ? nullptr : touches.front()->view());
    UIPanGestureRecognizer::touchesBeganWithEvent(touches, event);
  }
  void touchesMovedWithEvent(const UITouchSet &touches, const std::shared_ptr<UIEvent> &event) override {
    m_lastMove = NSClock::monotonicNow();
    UIPanGestureRecognizer::touchesMovedWithEvent(touches, event);
  }
  void touchesEndedWithEvent(const UITouchSet &touches, const std::shared_ptr<UIEvent> &event) override {
    m_rested = NSClock::monotonicNow() - m_lastMove > kRestBeforeLift;
    const auto sv = scrollView();
    const bool last = std::all_of(this->touches().begin(), this->touches().end(), [](const UITouchPtr &t) {
      return t->phase() == UITouchPhaseEnded || t->phase() == UITouchPhaseCancelled;
    });
    UIPanGestureRecognizer::touchesEndedWithEvent(touches, event);
    if (sv && last) sv->panTouchesLifted();
  }
  void touchesCancelledWithEvent(const UITouchSet &touches, const std::shared_ptr<UIEvent> &event) override {
    m_rested = true;
    const auto sv = scrollView();
    UIPanGestureRecognizer::touchesCancelledWithEvent(touches, event);
    if (sv) sv->panTouchesLifted();
  }

private:
  UIScrollViewPtr scrollView() const { return std::dynamic_pointer_cast<UIScrollView>(view()); }
  NSTimeInterval m_lastMove = 0;
  bool m_rested = false;
};

CGFloat rubberBand(CGFloat overshoot, CGFloat dimension) {
  if (dimension <= 0) return 0;
  const CGFloat a = std::abs(overshoot);
  const CGFloat banded = (1 - 1 / (a * kRubberBand / dimension + 1)) * dimension;
  return overshoot < 0 ? -banded : banded;
}

} // namespace

UIScrollView::UIScrollView(const CGRect &frame) : UIView(frame) {
  // The wheel scrolls the innermost scroll view under the pointer that can move that way; set again by
  // each scroll view made, so it is in place whatever was set in between.
  platform::setScrollWheelHandler([](const UIViewPtr &hit, CGPoint, CGPoint delta) {
    for (UIViewPtr v = hit; v; v = v->superview())
      if (auto *sv = dynamic_cast<UIScrollView *>(v.get()); sv && sv->scrollByWheelDelta(delta)) return true;
    return false;
  });
}

UIScrollView::~UIScrollView() {
  if (m_link) m_link->invalidate();
}

UIScrollViewPtr UIScrollView::self() { return std::static_pointer_cast<UIScrollView>(shared_from_this()); }

void UIScrollView::didMoveToSuperview() {
  UIView::didMoveToSuperview();
  installPan();
}

void UIScrollView::installPan() {
  // The pan needs this view shared, so it is made once the view is in a tree.
  if (m_pan) return;
  m_pan = std::make_shared<ScrollViewPan>(self(), kPanAction);
  m_pan->setEnabled(m_scrollEnabled);
  addGestureRecognizer(m_pan);
}

void UIScrollView::setContentSize(const CGSize &size) { m_contentSize = size; }

void UIScrollView::setContentOffset(CGPoint offset) {
  const CGRect b = bounds();
  if (CGPointEqualToPoint(b.origin, offset)) return;
  setBounds({offset, b.size});
  setNeedsLayout();
  didScroll();
}

NSInteger UIScrollView::addContentOffsetObserver(std::function<void(CGPoint)> observer) {
  const NSInteger token = m_nextObserver++;
  m_offsetObservers.emplace_back(token, std::make_shared<std::function<void(CGPoint)>>(std::move(observer)));
  return token;
}

void UIScrollView::removeContentOffsetObserver(NSInteger token) {
  std::erase_if(m_offsetObservers, [token](const auto &o) { return o.first == token; });
}

void UIScrollView::didScroll() {
  const UIScrollViewPtr keep = self();
  // A snapshot, so that observers may come and go while called; one removed meanwhile is skipped.
  const auto observers = m_offsetObservers;
  for (const auto &[token, observer] : observers) {
    const bool live = std::any_of(m_offsetObservers.begin(), m_offsetObservers.end(),
                                  [token = token](const auto &o) { return o.first == token; });
    if (live) (*observer)(contentOffset());
  }
  if (auto d = delegate()) d->scrollViewDidScroll(keep);
  if (auto control = m_refreshControl.lock(); control && control->superview() == keep)
    control->scrollViewDidMove(*this);
}

void UIScrollView::setContentOffsetAnimated(CGPoint offset, bool animated) {
  if (!animated) {
    if (m_motion == Motion::Animating) stopMotion();
    setContentOffset(offset);
    return;
  }
  stopMotion();
  m_from = contentOffset();
  m_to = offset;
  if (CGPointEqualToPoint(m_from, m_to)) return;
  startMotion(Motion::Animating);
}

void UIScrollView::setScrollEnabled(bool enabled) {
  m_scrollEnabled = enabled;
  if (m_pan) m_pan->setEnabled(enabled);
}

void UIScrollView::setDelaysContentTouches(bool delays) {
  m_delaysContentTouches = delays;
  if (delays) {
    static bool logged = false;
    if (!logged) qWarning("UIScrollView: holding content touches back is not built; they reach their views at once");
    logged = true;
  }
}

bool UIScrollView::touchesShouldCancelInContentView(const UIViewPtr &view) {
  return !dynamic_cast<const UIControl *>(view.get());
}

CGPoint UIScrollView::minimumContentOffset() const { return {-m_contentInset.left, -m_contentInset.top}; }

CGPoint UIScrollView::maximumContentOffset() const {
  const CGSize size = bounds().size;
  const CGPoint low = minimumContentOffset();
  return {std::max(low.x, m_contentSize.width + m_contentInset.right - size.width),
          std::max(low.y, m_contentSize.height + m_contentInset.bottom - size.height)};
}

bool UIScrollView::scrollsHorizontally() const {
  return m_alwaysBounceHorizontal || maximumContentOffset().x > minimumContentOffset().x;
}

bool UIScrollView::scrollsVertically() const {
  return m_alwaysBounceVertical || maximumContentOffset().y > minimumContentOffset().y;
}

CGPoint UIScrollView::clamped(CGPoint p) const {
  const CGPoint low = minimumContentOffset(), high = maximumContentOffset();
  return {std::clamp(p.x, low.x, high.x), std::clamp(p.y, low.y, high.y)};
}

CGPoint UIScrollView::rubberBanded(CGPoint p) const {
  const CGPoint c = clamped(p);
  if (!m_bounces) return c;
  const CGSize size = bounds().size;
  return {c.x + rubberBand(p.x - c.x, size.width), c.y + rubberBand(p.y - c.y, size.height)};
}

bool UIScrollView::gestureRecognizerShouldBegin(const std::shared_ptr<UIGestureRecognizer> &recognizer) {
  if (recognizer != m_pan) return UIView::gestureRecognizerShouldBegin(recognizer);
  if (!m_scrollEnabled || (!scrollsHorizontally() && !scrollsVertically())) return false;
  const UIViewPtr touched = m_touchedView.lock();
  if (!touched || touched.get() == this) return true;
  return m_canCancelContentTouches && touchesShouldCancelInContentView(touched);
}

bool UIScrollView::performActionWithSenderForEvent(const QString &action, const std::shared_ptr<UIActionTarget> &sender,
                                                   const std::shared_ptr<UIEvent> &event) {
  if (action == kPanAction && sender == m_pan) {
    handlePan();
    return true;
  }
  return UIView::performActionWithSenderForEvent(action, sender, event);
}

void UIScrollView::panTouchDown(const UIViewPtr &touchedView) {
  m_touchedView = touchedView;
  m_tracking = true;
  // A finger on moving content stops it where it is.
  m_touchStoppedMotion = m_motion != Motion::None;
  interruptMotion();
}

void UIScrollView::interruptMotion() {
  const UIScrollViewPtr keep = self();
  const bool wasDecelerating = m_motion == Motion::Decelerating;
  stopMotion();
  if (wasDecelerating)
    if (auto d = delegate()) d->scrollViewDidEndDecelerating(keep);
}

void UIScrollView::panTouchesLifted() {
  m_tracking = false;
  m_touchStoppedMotion = false;
  m_touchedView.reset();
}

void UIScrollView::handlePan() {
  const UIScrollViewPtr keep = self();
  const UIViewPtr me = keep;
  switch (m_pan->state()) {
  case UIGestureRecognizerStateBegan:
    stopMotion();
    m_dragging = true;
    m_dragStart = contentOffset();
    // Content moves from here on, not by the few points the pan needed to begin.
    m_pan->setTranslationInView({0, 0}, me);
    if (auto d = delegate()) d->scrollViewWillBeginDragging(keep);
    break;
  case UIGestureRecognizerStateChanged: {
    const CGPoint t = m_pan->translationInView(me);
    CGPoint raw{m_dragStart.x - (scrollsHorizontally() ? t.x : 0), m_dragStart.y - (scrollsVertically() ? t.y : 0)};
    setContentOffset(rubberBanded(raw));
    layoutIfNeeded();
    break;
  }
  case UIGestureRecognizerStateEnded:
  case UIGestureRecognizerStateCancelled: {
    const bool rested = static_cast<ScrollViewPan &>(*m_pan).restedBeforeLift();
    const CGPoint v = rested ? CGPoint{0, 0} : m_pan->velocityInView(me);
    m_velocity = {scrollsHorizontally() ? -v.x : 0, scrollsVertically() ? -v.y : 0};
    if (std::hypot(m_velocity.x, m_velocity.y) < kMinimumSpeed) m_velocity = {0, 0};
    // Where the deceleration would come to rest, within the edges: the same steps, run ahead.
    CGPoint natural = contentOffset();
    for (CGPoint v = m_velocity; v.x != 0 || v.y != 0;) {
      constexpr CGFloat kOpen = std::numeric_limits<CGFloat>::infinity();
      stepAxis(natural.x, v.x, -kOpen, kOpen, CADisplayLink::kFrameDuration);
      stepAxis(natural.y, v.y, -kOpen, kOpen, CADisplayLink::kFrameDuration);
    }
    natural = clamped(natural);
    CGPoint target = natural;
    if (auto d = delegate())
      d->scrollViewWillEndDraggingWithVelocityTargetContentOffset(keep, {m_velocity.x / 1000, m_velocity.y / 1000},
                                                                  &target);
    m_toTarget = !CGPointEqualToPoint(target, natural);
    m_from = contentOffset();
    m_to = target;
    const bool outside = !CGPointEqualToPoint(clamped(contentOffset()), contentOffset());
    const bool decelerate = m_toTarget ? !CGPointEqualToPoint(target, contentOffset())
                                       : (outside || m_velocity.x != 0 || m_velocity.y != 0);
    m_dragging = false;
    if (auto d = delegate()) d->scrollViewDidEndDraggingWillDecelerate(keep, decelerate);
    if (decelerate && m_motion == Motion::None && !m_dragging) {
      m_decelerating = true;
      startMotion(Motion::Decelerating);
    }
    break;
  }
  default: break;
  }
}

void UIScrollView::startMotion(Motion motion) {
  m_motion = motion;
  m_elapsed = 0;
  if (m_link) return;
  std::weak_ptr<UIScrollView> weak = self();
  m_link = CADisplayLink::displayLinkWithTargetSelector([weak](const CADisplayLinkPtr &link) {
    if (auto sv = weak.lock())
      sv->frame(link->duration());
    else
      link->invalidate();
  });
  m_link->addToRunLoopForMode(NSRunLoop::mainRunLoop(), NSRunLoopCommonModes);
}

void UIScrollView::stopMotion() {
  m_motion = Motion::None;
  m_decelerating = false;
  if (m_link) {
    m_link->invalidate();
    m_link.reset();
  }
}

bool UIScrollView::stepAxis(CGFloat &x, CGFloat &v, CGFloat low, CGFloat high, double dt) const {
  const CGFloat edge = std::clamp(x, low, high);
  if (x != edge) {
    // Past an edge: a critically damped spring pulls the content back.
    const CGFloat a = -kBounceStiffness * kBounceStiffness * (x - edge) - 2 * kBounceStiffness * v;
    v += a * dt;
    const CGFloat next = x + v * dt;
    if (std::abs(next - edge) < 0.5 && std::abs(v) < kMinimumSpeed) {
      x = edge;
      v = 0;
      return false;
    }
    x = next;
    return true;
  }
  if (v == 0) return false;
  v *= std::pow(m_decelerationRate, 1000 * dt);
  CGFloat next = x + v * dt;
  if ((next < low || next > high) && !m_bounces) {
    next = std::clamp(next, low, high);
    v = 0;
  }
  x = next;
  if (std::abs(v) < kMinimumSpeed && next >= low && next <= high) v = 0;
  return v != 0 || x < low || x > high;
}

void UIScrollView::frame(double dt) {
  const UIScrollViewPtr keep = self();
  m_elapsed += dt;
  bool going = false;
  CGPoint p = contentOffset();
  if (m_motion == Motion::Animating || m_toTarget) {
    const double duration = m_motion == Motion::Animating ? kScrollAnimationDuration : 0;
    double f;
    if (m_motion == Motion::Animating) {
      const double s = std::min(1.0, m_elapsed / duration);
      f = 1 - (1 - s) * (1 - s); // eases out
      going = s < 1;
    } else {
      // Decelerating onto the delegate's target: the same exponential shape, scaled to reach it.
      f = 1 - std::pow(m_decelerationRate, 1000 * m_elapsed);
      going = std::hypot((m_to.x - m_from.x) * (1 - f), (m_to.y - m_from.y) * (1 - f)) >= 0.5;
    }
    p = going ? CGPoint{m_from.x + (m_to.x - m_from.x) * f, m_from.y + (m_to.y - m_from.y) * f} : m_to;
  } else {
    const CGPoint low = minimumContentOffset(), high = maximumContentOffset();
    const bool gx = stepAxis(p.x, m_velocity.x, low.x, high.x, dt);
    const bool gy = stepAxis(p.y, m_velocity.y, low.y, high.y, dt);
    going = gx || gy;
  }
  setContentOffset(p);
  // Each frame shows its content laid out for the new offset (the table's rows, say), as a touch
  // landing now would find it.
  layoutIfNeeded();
  if (going || m_motion == Motion::None) return;
  const Motion ended = m_motion;
  stopMotion();
  m_toTarget = false;
  if (auto d = delegate()) {
    if (ended == Motion::Animating)
      d->scrollViewDidEndScrollingAnimation(keep);
    else
      d->scrollViewDidEndDecelerating(keep);
  }
}

void UIScrollView::scrollRectToVisibleAnimated(const CGRect &rect, bool animated) {
  const CGRect b = bounds();
  // The part of the bounds the insets leave visible.
  const CGRect visible{{b.origin.x + m_contentInset.left, b.origin.y + m_contentInset.top},
                       {b.size.width - m_contentInset.left - m_contentInset.right,
                        b.size.height - m_contentInset.top - m_contentInset.bottom}};
  auto axis = [](CGFloat offset, CGFloat vLow, CGFloat vSize, CGFloat rLow, CGFloat rSize) {
    if (rLow < vLow || rSize > vSize) return offset - (vLow - rLow);
    if (rLow + rSize > vLow + vSize) return offset + (rLow + rSize - vLow - vSize);
    return offset;
  };
  const CGPoint target =
      clamped({axis(b.origin.x, visible.origin.x, visible.size.width, rect.origin.x, rect.size.width),
               axis(b.origin.y, visible.origin.y, visible.size.height, rect.origin.y, rect.size.height)});
  setContentOffsetAnimated(target, animated);
}

bool UIScrollView::scrollByWheelDelta(CGPoint delta) {
  if (!m_scrollEnabled || m_dragging) return false;
  const CGPoint from = contentOffset();
  const CGPoint to =
      clamped({from.x + (scrollsHorizontally() ? delta.x : 0), from.y + (scrollsVertically() ? delta.y : 0)});
  if (CGPointEqualToPoint(from, to)) return false;
  interruptMotion();
  setContentOffset(to);
  layoutIfNeeded();
  return true;
}

void UIScrollView::setZoomScaleAnimated(CGFloat scale, bool animated) {
  const UIScrollViewPtr keep = self();
  const auto d = delegate();
  const UIViewPtr zooming = d ? d->viewForZoomingInScrollView(keep) : nullptr;
  if (!zooming) return;
  scale = std::clamp(scale, m_minimumZoomScale, std::max(m_minimumZoomScale, m_maximumZoomScale));
  const CGFloat old = m_zoomScale;
  m_zoomScale = scale;
  const auto change = [this, zooming, scale, old] {
    const CGSize size = zooming->bounds().size;
    zooming->setTransform(CGAffineTransformMakeScale(scale, scale));
    zooming->setCenter({size.width * scale / 2, size.height * scale / 2});
    setContentSize({size.width * scale, size.height * scale});
    const CGRect b = bounds();
    const CGFloat f = old > 0 ? scale / old : 1;
    const CGPoint centre{(b.origin.x + b.size.width / 2) * f, (b.origin.y + b.size.height / 2) * f};
    setContentOffset(clamped({centre.x - b.size.width / 2, centre.y - b.size.height / 2}));
  };
  if (animated)
    UIView::animateWithDuration(kScrollAnimationDuration, change);
  else
    change();
  if (d) d->scrollViewDidZoom(keep);
}
