#include "UIScrollView.h"

#include "PlatformInput.h"
#include "UIApplication.h"
#include "UIControl.h"
#include "UIPanGestureRecognizer.h"
#include "UIRefreshControl.h"
#include "UIWindow.h"

#include "Foundation/NSRunLoop.h"
#include "Foundation/NSTimer.h"
#include "QuartzCore/CADisplayLink.h"

#include <QDebug>

#include <cmath>
#include <limits>

NS_READABLE_KEYS(UIScrollView, {"contentOffset", [](const UIScrollView &s) { return s.contentOffset(); }},
                 {"contentInset", [](const UIScrollView &s) { return s.contentInset(); }});

namespace {

// A finger resting this long before it lifts leaves no speed behind.
constexpr NSTimeInterval kRestBeforeLift = 0.05;
// How stiff the spring that pulls overshooting content back is (radians a second, critically damped).
constexpr CGFloat kBounceStiffness = 12;
// The rubber band: past an edge, content follows the finger less the further it is pulled.
constexpr CGFloat kRubberBand = 0.55;
const QString kPanAction = QStringLiteral("handlePan:");
const QString kPinchAction = QStringLiteral("handlePinch:");
// Fingers change their distance this much before a pinch begins.
constexpr CGFloat kPinchHysteresis = 8;
// Past a zoom limit the scale follows the fingers this much less (as a power).
constexpr CGFloat kZoomRubberBand = 0.3;

class ScrollViewPan : public UIPanGestureRecognizer {
public:
  ScrollViewPan(const UIActionTargetPtr &target, const QString &action) : UIPanGestureRecognizer(target, action) {}
  bool restedBeforeLift() const { return m_rested; }

  void touchesBeganWithEvent(const UITouchSet &touches, const std::shared_ptr<UIEvent> &event) override {
    m_rested = false;
    m_lastMove = latest(touches);
    if (auto sv = scrollView()) sv->panTouchDown(touches.empty() ? nullptr : touches.front()->view());
    UIPanGestureRecognizer::touchesBeganWithEvent(touches, event);
  }
  void touchesMovedWithEvent(const UITouchSet &touches, const std::shared_ptr<UIEvent> &event) override {
    m_lastMove = latest(touches);
    UIPanGestureRecognizer::touchesMovedWithEvent(touches, event);
  }
  void touchesEndedWithEvent(const UITouchSet &touches, const std::shared_ptr<UIEvent> &event) override {
    m_rested = latest(touches) - m_lastMove > kRestBeforeLift;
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
  // By the touches' own time stamps, not when they are handled.
  static NSTimeInterval latest(const UITouchSet &touches) {
    NSTimeInterval t = 0;
    for (const UITouchPtr &touch : touches)
      t = std::max(t, touch->timestamp());
    return t;
  }
  NSTimeInterval m_lastMove = 0;
  bool m_rested = false;
};

// Two fingers moving apart or together: the scale is their distance over the distance they began at.
class ScrollViewPinch : public UIGestureRecognizer {
public:
  using UIGestureRecognizer::UIGestureRecognizer;
  CGFloat scale() const { return m_start > 0 ? spread() / m_start : 1; }

  void touchesBeganWithEvent(const UITouchSet &, const std::shared_ptr<UIEvent> &) override {
    if (live().size() == 2 && state() == UIGestureRecognizerStatePossible) m_start = spread();
  }
  void touchesMovedWithEvent(const UITouchSet &, const std::shared_ptr<UIEvent> &) override {
    if (live().size() < 2 || m_start <= 0) return;
    if (state() == UIGestureRecognizerStatePossible) {
      if (std::abs(spread() - m_start) < kPinchHysteresis) return;
      // The scale counts from here, so that it starts at 1.
      m_start = spread();
      setState(UIGestureRecognizerStateBegan);
    } else {
      setState(UIGestureRecognizerStateChanged);
    }
  }
  void touchesEndedWithEvent(const UITouchSet &, const std::shared_ptr<UIEvent> &) override { lifted(false); }
  void touchesCancelledWithEvent(const UITouchSet &, const std::shared_ptr<UIEvent> &) override { lifted(true); }
  void reset() override { m_start = 0; }

private:
  std::vector<UITouchPtr> live() const {
    std::vector<UITouchPtr> out;
    for (const UITouchPtr &t : touches())
      if (t->phase() != UITouchPhaseEnded && t->phase() != UITouchPhaseCancelled) out.push_back(t);
    return out;
  }
  CGFloat spread() const {
    const auto fingers = live();
    if (fingers.size() < 2) return m_last;
    const CGPoint a = fingers[0]->locationInView(nullptr), b = fingers[1]->locationInView(nullptr);
    return m_last = std::hypot(a.x - b.x, a.y - b.y);
  }
  void lifted(bool cancelled) {
    if (live().size() >= 2) return;
    if (state() == UIGestureRecognizerStateBegan || state() == UIGestureRecognizerStateChanged)
      setState(cancelled ? UIGestureRecognizerStateCancelled : UIGestureRecognizerStateEnded);
    else
      setState(UIGestureRecognizerStateFailed);
  }
  CGFloat m_start = 0;
  mutable CGFloat m_last = 0; // the last spread of two fingers, for the scale once one has lifted
};

// Holds a touch back from the content until a short delay has passed or the finger lifts; never
// recognises. A drag that begins meanwhile takes the touch before the content hears of it.
class ContentTouchDelay : public UIGestureRecognizer {
public:
  ContentTouchDelay() {
    setDelaysTouchesBegan(true);
    setDelaysTouchesEnded(false);
    setCancelsTouchesInView(false);
  }
  bool holding() const { return state() == UIGestureRecognizerStatePossible && !touches().empty(); }
  void letGo() { setState(UIGestureRecognizerStateFailed); }

  void touchesBeganWithEvent(const UITouchSet &, const std::shared_ptr<UIEvent> &) override {
    if (touches().size() == 1)
      startTimer(UIScrollView::kContentTouchDelay,
                 [](UIGestureRecognizer &r) { static_cast<ContentTouchDelay &>(r).letGo(); });
  }
  void touchesEndedWithEvent(const UITouchSet &, const std::shared_ptr<UIEvent> &) override { letGo(); }
  void touchesCancelledWithEvent(const UITouchSet &, const std::shared_ptr<UIEvent> &) override { letGo(); }
};

// The scroll view's own recognisers run together.
class ScrollGestures : public UIGestureRecognizerDelegate {
public:
  explicit ScrollGestures(std::weak_ptr<UIView> view) : m_view(std::move(view)) {}
  bool shouldRecognizeSimultaneouslyWithGestureRecognizer(const UIGestureRecognizerPtr &a,
                                                          const UIGestureRecognizerPtr &b) override {
    const auto view = m_view.lock();
    return view && a->view() == view && b->view() == view;
  }

private:
  std::weak_ptr<UIView> m_view;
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
  setTrackingMode(false);
  if (m_link) m_link->invalidate();
  if (m_indicatorTimer) m_indicatorTimer->invalidate();
}

UIScrollViewPtr UIScrollView::self() { return std::static_pointer_cast<UIScrollView>(shared_from_this()); }

void UIScrollView::didMoveToSuperview() {
  UIView::didMoveToSuperview();
  installPan();
}

void UIScrollView::installPan() {
  // The recognisers need this view shared, so they are made once the view is in a tree. The delay
  // comes first: a touch it lets go as the finger lifts reaches the content before the pan hears
  // of the lift.
  if (m_pan) return;
  m_gestureDelegate = std::make_shared<ScrollGestures>(std::weak_ptr<UIView>(self()));
  m_touchDelay = std::make_shared<ContentTouchDelay>();
  m_touchDelay->setDelegate(m_gestureDelegate);
  m_touchDelay->setEnabled(m_delaysContentTouches);
  addGestureRecognizer(m_touchDelay);
  m_pan = std::make_shared<ScrollViewPan>(self(), kPanAction);
  m_pan->setEnabled(m_scrollEnabled);
  addGestureRecognizer(m_pan);
  m_pinch = std::make_shared<ScrollViewPinch>(self(), kPinchAction);
  m_pinch->setDelegate(m_gestureDelegate);
  addGestureRecognizer(m_pinch);
}

void UIScrollView::releaseContentTouches() {
  if (auto *delay = static_cast<ContentTouchDelay *>(m_touchDelay.get()); delay && delay->holding()) delay->letGo();
}

void UIScrollView::setContentSize(const CGSize &size) { m_contentSize = size; }

void UIScrollView::setContentInset(const UIEdgeInsets &insets) {
  m_contentInset = insets;
  if (m_tracking || m_dragging || m_zooming || m_motion != Motion::None) return;
  setContentOffset(clamped(contentOffset()));
}

void UIScrollView::setScrollIndicatorInsets(const UIEdgeInsets &insets) {
  m_indicatorInsets = insets;
  placeIndicators();
}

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
  if (m_tracking || m_dragging || m_zooming || m_motion != Motion::None) showIndicators();
  placeIndicators();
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
  if (!m_touchDelay) return;
  releaseContentTouches();
  m_touchDelay->setEnabled(delays);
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
  if (recognizer == m_pinch) return zoomingView() && m_maximumZoomScale > m_minimumZoomScale;
  if (recognizer != m_pan) return UIView::gestureRecognizerShouldBegin(recognizer);
  const auto begins = [&] {
    if (!m_scrollEnabled || (!scrollsHorizontally() && !scrollsVertically())) return false;
    const UIViewPtr touched = m_touchedView.lock();
    if (!touched || touched.get() == this) return true;
    // The content has not heard of the touch yet: nothing of it needs cancelling.
    if (static_cast<ContentTouchDelay &>(*m_touchDelay).holding()) return true;
    return m_canCancelContentTouches && touchesShouldCancelInContentView(touched);
  }();
  // What will not scroll has no reason to keep the content waiting.
  if (!begins) releaseContentTouches();
  return begins;
}

bool UIScrollView::performActionWithSenderForEvent(const QString &action, const std::shared_ptr<UIActionTarget> &sender,
                                                   const std::shared_ptr<UIEvent> &event) {
  if (action == kPanAction && sender == m_pan) {
    handlePan();
    return true;
  }
  if (action == kPinchAction && sender == m_pinch) {
    handlePinch();
    return true;
  }
  return UIView::performActionWithSenderForEvent(action, sender, event);
}

void UIScrollView::setTrackingMode(bool on) {
  if (m_inTrackingMode == on) return;
  m_inTrackingMode = on;
  if (on)
    NSRunLoop::mainRunLoop()->beginMode(UITrackingRunLoopMode);
  else
    NSRunLoop::mainRunLoop()->endMode(UITrackingRunLoopMode);
}

void UIScrollView::panTouchDown(const UIViewPtr &touchedView) {
  m_touchedView = touchedView;
  m_tracking = true;
  // A still finger leaves the run loop's mode alone (hold timers in the content still fire); the
  // drag enters the tracking mode.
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
  setTrackingMode(false);
  m_touchStoppedMotion = false;
  m_touchedView.reset();
  // A finger that stopped the content and lifted without dragging leaves it at rest.
  if (!m_dragging && !m_zooming && m_motion == Motion::None) hideIndicatorsLater();
}

void UIScrollView::handlePan() {
  const UIScrollViewPtr keep = self();
  const UIViewPtr me = keep;
  switch (m_pan->state()) {
  case UIGestureRecognizerStateBegan:
    stopMotion();
    m_dragging = true;
    setTrackingMode(true);
    m_dragStart = contentOffset();
    // Content moves from here on, not by the few points the pan needed to begin.
    m_pan->setTranslationInView({0, 0}, me);
    if (auto d = delegate()) d->scrollViewWillBeginDragging(keep);
    break;
  case UIGestureRecognizerStateChanged: {
    // Fingers that pinch move the content themselves.
    if (m_zooming) break;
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
    if (m_motion == Motion::None) hideIndicatorsLater();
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
  if (!m_tracking && !m_zooming) hideIndicatorsLater();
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
  hideIndicatorsLater();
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
  showIndicators();
  hideIndicatorsLater();
  return true;
}

UIViewPtr UIScrollView::zoomingView() {
  const auto d = delegate();
  return d ? d->viewForZoomingInScrollView(self()) : nullptr;
}

void UIScrollView::applyZoom(const UIViewPtr &zooming, CGFloat scale) {
  const CGSize size = zooming->bounds().size;
  zooming->setTransform(CGAffineTransformMakeScale(scale, scale));
  zooming->setCenter({size.width * scale / 2, size.height * scale / 2});
  setContentSize({size.width * scale, size.height * scale});
}

void UIScrollView::setZoomScaleAnimated(CGFloat scale, bool animated) {
  const UIScrollViewPtr keep = self();
  const UIViewPtr zooming = zoomingView();
  if (!zooming) return;
  scale = std::clamp(scale, m_minimumZoomScale, std::max(m_minimumZoomScale, m_maximumZoomScale));
  const CGFloat old = m_zoomScale;
  m_zoomScale = scale;
  const auto change = [this, zooming, scale, old] {
    applyZoom(zooming, scale);
    const CGRect b = bounds();
    const CGFloat f = old > 0 ? scale / old : 1;
    const CGPoint centre{(b.origin.x + b.size.width / 2) * f, (b.origin.y + b.size.height / 2) * f};
    setContentOffset(clamped({centre.x - b.size.width / 2, centre.y - b.size.height / 2}));
  };
  if (animated)
    UIView::animateWithDuration(kScrollAnimationDuration, change);
  else
    change();
  if (auto d = delegate()) d->scrollViewDidZoom(keep);
}

void UIScrollView::handlePinch() {
  const UIScrollViewPtr keep = self();
  const UIViewPtr zooming = zoomingView();
  const auto &pinch = static_cast<ScrollViewPinch &>(*m_pinch);
  const UIGestureRecognizerState state = pinch.state();
  if (!zooming) {
    m_zooming = false;
    return;
  }
  const CGFloat high = std::max(m_minimumZoomScale, m_maximumZoomScale);
  if (state == UIGestureRecognizerStateBegan) {
    stopMotion();
    m_zooming = true;
    m_pinchStartScale = m_zoomScale;
    m_pinchAnchor = pinch.locationInView(zooming);
    showIndicators();
  }
  if (state == UIGestureRecognizerStateBegan || state == UIGestureRecognizerStateChanged) {
    CGFloat scale = m_pinchStartScale * pinch.scale();
    // Past a limit the fingers pull less, or not at all.
    if (scale > high) scale = m_bouncesZoom ? high * std::pow(scale / high, kZoomRubberBand) : high;
    if (scale < m_minimumZoomScale)
      scale = m_bouncesZoom ? m_minimumZoomScale * std::pow(scale / m_minimumZoomScale, kZoomRubberBand)
                            : m_minimumZoomScale;
    m_zoomScale = scale;
    // The anchor stays under the fingers' centre.
    const CGPoint offset = contentOffset();
    const CGPoint at = pinch.locationInView(keep);
    applyZoom(zooming, scale);
    const CGPoint raw{m_pinchAnchor.x * scale - (at.x - offset.x), m_pinchAnchor.y * scale - (at.y - offset.y)};
    setContentOffset(m_bounces ? raw : clamped(raw));
    layoutIfNeeded();
    if (auto d = delegate()) d->scrollViewDidZoom(keep);
    return;
  }
  if (state != UIGestureRecognizerStateEnded && state != UIGestureRecognizerStateCancelled) return;
  m_zooming = false;
  // Back inside the limits and the edges.
  const CGFloat scale = std::clamp(m_zoomScale, m_minimumZoomScale, high);
  const CGFloat f = scale / m_zoomScale;
  const CGRect b = bounds();
  const CGPoint at = pinch.locationInView(keep);
  const CGPoint screen{at.x - b.origin.x, at.y - b.origin.y};
  m_zoomScale = scale;
  UIView::animateWithDuration(kScrollAnimationDuration, [this, zooming, scale, f, screen, b] {
    applyZoom(zooming, scale);
    setContentOffset(clamped({(b.origin.x + screen.x) * f - screen.x, (b.origin.y + screen.y) * f - screen.y}));
    layoutIfNeeded();
  });
  if (auto d = delegate()) d->scrollViewDidZoom(keep);
  // A finger left down drags on from here.
  if (m_dragging) {
    m_dragStart = contentOffset();
    m_pan->setTranslationInView({0, 0}, keep);
  }
  hideIndicatorsLater();
}

void UIScrollView::setShowsVerticalScrollIndicator(bool shows) {
  m_showsVertical = shows;
  placeIndicators();
}

void UIScrollView::setShowsHorizontalScrollIndicator(bool shows) {
  m_showsHorizontal = shows;
  placeIndicators();
}

void UIScrollView::flashScrollIndicators() {
  showIndicators();
  if (!m_tracking && m_motion == Motion::None && !m_zooming) hideIndicatorsLater();
}

void UIScrollView::showIndicators() {
  if (m_indicatorTimer) m_indicatorTimer->invalidate();
  m_indicatorTimer.reset();
  const bool wasShown = m_indicatorsShown;
  m_indicatorsShown = true;
  for (UIViewPtr *bar : {&m_verticalIndicator, &m_horizontalIndicator}) {
    if (!*bar) {
      *bar = std::make_shared<UIView>();
      (*bar)->setBackgroundColor(UIColor::colorWithWhite(0, 0.35));
      (*bar)->layer()->setCornerRadius(kIndicatorThickness / 2);
      (*bar)->setUserInteractionEnabled(false);
      (*bar)->setAlpha(0);
      addSubview(*bar);
    }
  }
  if (!wasShown)
    UIView::performWithoutAnimation([this] {
      m_verticalIndicator->setAlpha(1);
      m_horizontalIndicator->setAlpha(1);
    });
  placeIndicators();
}

void UIScrollView::hideIndicatorsLater() {
  if (!m_indicatorsShown) return;
  if (m_indicatorTimer) m_indicatorTimer->invalidate();
  std::weak_ptr<UIScrollView> weak = self();
  m_indicatorTimer = NSTimer::scheduledTimerWithTimeInterval(kIndicatorFadeDelay, false, [weak](const NSTimerPtr &) {
    const auto sv = weak.lock();
    if (!sv) return;
    sv->m_indicatorTimer.reset();
    sv->m_indicatorsShown = false;
    UIView::animateWithDuration(kIndicatorFadeDuration, [sv] {
      sv->m_verticalIndicator->setAlpha(0);
      sv->m_horizontalIndicator->setAlpha(0);
    });
  });
}

void UIScrollView::placeIndicators() {
  if (!m_verticalIndicator) return;
  const CGRect b = bounds();
  const UIEdgeInsets &in = m_indicatorInsets;
  const CGPoint low = minimumContentOffset(), high = maximumContentOffset();
  const bool vertical = m_showsVertical && high.y > low.y;
  const bool horizontal = m_showsHorizontal && high.x > low.x;
  // Each bar's track runs along its edge inside the insets, leaving the corner to the other bar.
  const CGFloat corner = kIndicatorThickness + kIndicatorMargin;
  // Along one axis: where the bar starts on its track (from the near inset) and how long it is.
  // The track runs inside the insets, leaving the corner to the other bar.
  const auto bar = [&](CGFloat side, CGFloat nearInset, CGFloat farInset, CGFloat contentNear, CGFloat contentFar,
                       CGFloat whole, CGFloat offset, CGFloat lowest, CGFloat highest, bool other) {
    const CGFloat track = side - nearInset - farInset - 2 * kIndicatorMargin - (other ? corner : 0);
    const CGFloat shown = side - contentNear - contentFar;
    CGFloat length = whole > 0 ? track * std::min<CGFloat>(1, shown / whole) : track;
    // Content pulled past an edge shortens the bar by as much.
    const CGFloat over = offset < lowest ? lowest - offset : offset > highest ? offset - highest : 0;
    length = std::min(track, std::max(kIndicatorMinimumLength, length - over));
    const CGFloat f = highest > lowest ? std::clamp<CGFloat>((offset - lowest) / (highest - lowest), 0, 1) : 0;
    return std::pair{offset + nearInset + kIndicatorMargin + (track - length) * f, length};
  };
  UIView::performWithoutAnimation([&] {
    m_verticalIndicator->setHidden(!vertical);
    m_horizontalIndicator->setHidden(!horizontal);
    if (vertical) {
      const auto [y, length] = bar(b.size.height, in.top, in.bottom, m_contentInset.top, m_contentInset.bottom,
                                   m_contentSize.height, b.origin.y, low.y, high.y, horizontal);
      m_verticalIndicator->setFrame({{CGRectGetMaxX(b) - in.right - corner, y}, {kIndicatorThickness, length}});
      bringSubviewToFront(m_verticalIndicator);
    }
    if (horizontal) {
      const auto [x, length] = bar(b.size.width, in.left, in.right, m_contentInset.left, m_contentInset.right,
                                   m_contentSize.width, b.origin.x, low.x, high.x, vertical);
      m_horizontalIndicator->setFrame({{x, CGRectGetMaxY(b) - in.bottom - corner}, {length, kIndicatorThickness}});
      bringSubviewToFront(m_horizontalIndicator);
    }
  });
}

void UIScrollView::didAddSubview(const UIViewPtr &subview) {
  UIView::didAddSubview(subview);
  // The bars stay above the content.
  if (m_verticalIndicator && subview != m_verticalIndicator && subview != m_horizontalIndicator) {
    bringSubviewToFront(m_verticalIndicator);
    bringSubviewToFront(m_horizontalIndicator);
  }
}

void UIScrollView::layoutSubviews() {
  UIView::layoutSubviews();
  placeIndicators();
}

bool UIScrollView::scrollToTopForStatusBarTapInWindow(const std::shared_ptr<UIWindow> &window) {
  // Only shown views count; exactly one may be asked.
  std::vector<UIScrollViewPtr> found;
  std::vector<UIViewPtr> pending{window};
  while (!pending.empty() && found.size() < 2) {
    const UIViewPtr v = pending.back();
    pending.pop_back();
    if (!v || v->isHidden() || v->alpha() < 0.01) continue;
    if (auto sv = std::dynamic_pointer_cast<UIScrollView>(v); sv && sv->scrollsToTop()) found.push_back(sv);
    for (const UIViewPtr &sub : v->subviews())
      pending.push_back(sub);
  }
  if (found.size() != 1) return false;
  const UIScrollViewPtr sv = found.front();
  if (auto d = sv->delegate(); d && !d->scrollViewShouldScrollToTop(sv)) return false;
  const CGPoint top{sv->contentOffset().x, sv->minimumContentOffset().y};
  if (CGPointEqualToPoint(top, sv->contentOffset())) return false;
  sv->setContentOffsetAnimated(top, true);
  return true;
}

bool UIScrollView::own_accessibilityScrollToFrameForView(const CGRect &frame, const UIViewPtr &view) {
  (void)view;
  const auto w = window();
  const CGRect inWindow = w ? w->convertRectFromWindow(frame, nullptr) : frame;
  const CGPoint before = contentOffset();
  scrollRectToVisibleAnimated(convertRectFromView(inWindow, nullptr), false);
  return !CGPointEqualToPoint(before, contentOffset());
}
