#include "UIGestureRecognizer.h"

#include "PlatformInput.h"

#include "UIView.h"
#include "UIWindow.h"

#include "Foundation/NSRunLoop.h"

#include <algorithm>
#include <atomic>

namespace {
// Touches whose beginning or end a recogniser holds back from their views. Main thread only.
std::vector<UITouchPtr> &heldTouches() {
  static std::vector<UITouchPtr> held;
  return held;
}

std::vector<UIGestureRecognizerPtr> recognizersOf(const UITouch &touch) {
  std::vector<UIGestureRecognizerPtr> out;
  for (const auto &weak : const_cast<UITouch &>(touch).recognizers())
    if (auto r = weak.lock()) out.push_back(r);
  return out;
}

void sendToViews(const UITouchSet &touches, void (UIResponder::*call)(const UITouchSet &, const UIEventPtr &)) {
  const auto groups = platform::touchesByView(touches);
  const UIEventPtr event = platform::touchesEvent();
  for (auto &[view, set] : groups)
    ((*view).*call)(set, event);
}
} // namespace

bool UIGestureRecognizersRecognizeTogether(const UIGestureRecognizerPtr &a, const UIGestureRecognizerPtr &b) {
  if (auto d = a->delegate(); d && d->shouldRecognizeSimultaneouslyWithGestureRecognizer(a, b)) return true;
  if (auto d = b->delegate(); d && d->shouldRecognizeSimultaneouslyWithGestureRecognizer(b, a)) return true;
  return false;
}

UIGestureRecognizer::UIGestureRecognizer(const UIActionTargetPtr &target, const QString &action) {
  if (target && !action.isEmpty()) m_targets.push_back({target, action});
}

namespace {
// Recognizers that have had touches since their last reset, all views together: a view leaving
// its window looks for one among its own only while there is one at all.
std::atomic<int> UIGestureRecognizer_inGesture{0};
} // namespace

UIGestureRecognizer::~UIGestureRecognizer() {
  if (m_timer) m_timer->invalidate();
  setInGesture(false);
}

void UIGestureRecognizer::setInGesture(bool inGesture) {
  if (inGesture == m_inGesture) return;
  m_inGesture = inGesture;
  UIGestureRecognizer_inGesture.fetch_add(inGesture ? 1 : -1, std::memory_order_relaxed);
}

void UIGestureRecognizer::addTargetAction(const UIActionTargetPtr &target, const QString &action) {
  if (!target || action.isEmpty()) return;
  for (const Target &t : m_targets)
    if (t.target.lock() == target && t.action == action) return;
  m_targets.push_back({target, action});
}

void UIGestureRecognizer::removeTargetAction(const UIActionTargetPtr &target, const QString &action) {
  std::erase_if(m_targets, [&](const Target &t) {
    const auto held = t.target.lock();
    return (!target || held == target || !held) && (action.isEmpty() || t.action == action);
  });
}

void UIGestureRecognizer::setEnabled(bool enabled) {
  if (m_enabled == enabled) return;
  if (!enabled) {
    if (m_state == UIGestureRecognizerStateBegan || m_state == UIGestureRecognizerStateChanged)
      setState(UIGestureRecognizerStateCancelled);
    else if (m_state == UIGestureRecognizerStatePossible && m_inGesture)
      setState(UIGestureRecognizerStateFailed);
  }
  m_enabled = enabled;
}

void UIGestureRecognizer::requireGestureRecognizerToFail(const UIGestureRecognizerPtr &other) {
  if (!other || other.get() == this) return;
  m_required.push_back(other);
  other->m_dependents.push_back(weak_from_this());
}

CGPoint UIGestureRecognizer::centroid() const {
  if (m_touches.empty()) return m_lastLocation;
  CGPoint sum{0, 0};
  for (const UITouchPtr &t : m_touches) {
    const CGPoint p = t->windowLocation();
    sum.x += p.x;
    sum.y += p.y;
  }
  const auto n = CGFloat(m_touches.size());
  return {sum.x / n, sum.y / n};
}

CGPoint UIGestureRecognizer::windowPointInView(CGPoint p, const std::shared_ptr<UIView> &view) const {
  if (!view) return p;
  const UIViewPtr own = m_view.lock();
  const std::shared_ptr<UIWindow> w = own ? own->window() : view->window();
  return w ? view->convertPointFromView(p, w) : p;
}

CGPoint UIGestureRecognizer::viewPointInWindow(CGPoint p, const std::shared_ptr<UIView> &view) const {
  if (!view) return p;
  const UIViewPtr own = m_view.lock();
  const std::shared_ptr<UIWindow> w = own ? own->window() : view->window();
  return w ? view->convertPointToView(p, w) : p;
}

CGPoint UIGestureRecognizer::locationInView(const std::shared_ptr<UIView> &view) const {
  return windowPointInView(centroid(), view);
}

CGPoint UIGestureRecognizer::locationOfTouchInView(NSUInteger index, const std::shared_ptr<UIView> &view) const {
  if (index >= m_touches.size()) return CGPointZero;
  return m_touches[index]->locationInView(view);
}

void UIGestureRecognizer::touchesBeganWithEvent(const UITouchSet &, const std::shared_ptr<UIEvent> &) {}
void UIGestureRecognizer::touchesMovedWithEvent(const UITouchSet &, const std::shared_ptr<UIEvent> &) {}
void UIGestureRecognizer::touchesEndedWithEvent(const UITouchSet &, const std::shared_ptr<UIEvent> &) {}
void UIGestureRecognizer::touchesCancelledWithEvent(const UITouchSet &, const std::shared_ptr<UIEvent> &) {}

void UIGestureRecognizer::startTimer(NSTimeInterval seconds, std::function<void(UIGestureRecognizer &)> fire) {
  stopTimer();
  std::weak_ptr<UIGestureRecognizer> weak = weak_from_this();
  // In the common modes: a press inside a scroll view still counts while it tracks the finger.
  m_timer = NSTimer::timerWithTimeInterval(seconds, false, [weak, fire = std::move(fire)](const NSTimerPtr &) {
    if (auto self = weak.lock()) {
      self->m_timer.reset();
      fire(*self);
    }
  });
  NSRunLoop::currentRunLoop()->addTimer(m_timer, NSRunLoopCommonModes);
}

void UIGestureRecognizer::stopTimer() {
  if (m_timer) m_timer->invalidate();
  m_timer.reset();
}

bool UIGestureRecognizer::isActive() const {
  return m_state == UIGestureRecognizerStateBegan || m_state == UIGestureRecognizerStateChanged;
}

bool UIGestureRecognizer::isTerminal() const {
  return m_state == UIGestureRecognizerStateEnded || m_state == UIGestureRecognizerStateCancelled ||
         m_state == UIGestureRecognizerStateFailed;
}

bool UIGestureRecognizer::sharesTouchWith(const UIGestureRecognizer &other) const {
  for (const UITouchPtr &t : m_touches)
    if (std::find(other.m_touches.begin(), other.m_touches.end(), t) != other.m_touches.end()) return true;
  return false;
}

bool UIGestureRecognizer::waitsForFailure() const {
  for (const auto &weak : m_required)
    if (auto r = weak.lock(); r && r->view() && r->m_inGesture && r->m_state == UIGestureRecognizerStatePossible)
      return true;
  return false;
}

void UIGestureRecognizer::setState(UIGestureRecognizerState state) {
  const UIGestureRecognizerPtr keep = shared_from_this();
  if (state == m_state && state != UIGestureRecognizerStateChanged) return;
  switch (state) {
  case UIGestureRecognizerStatePossible: resetToPossible(); return;
  case UIGestureRecognizerStateBegan:
  case UIGestureRecognizerStateEnded:
    if (m_state == UIGestureRecognizerStatePossible) {
      recognize(state);
      return;
    }
    if (state == UIGestureRecognizerStateBegan || !isActive()) return;
    break;
  case UIGestureRecognizerStateChanged:
    if (!isActive()) return;
    break;
  case UIGestureRecognizerStateCancelled:
    if (!isActive()) {
      if (m_state == UIGestureRecognizerStatePossible) fail();
      return;
    }
    break;
  case UIGestureRecognizerStateFailed:
    if (m_state == UIGestureRecognizerStatePossible) fail();
    return;
  }
  m_state = state;
  sendActions();
  if (isTerminal() && m_touches.empty()) resetToPossible();
}

bool UIGestureRecognizer::mayRecognize() {
  const UIGestureRecognizerPtr self = shared_from_this();
  // The recogniser's view and every view its touches began on may refuse (a control keeps a
  // tap meant for it), then the delegate.
  std::vector<UIViewPtr> views;
  if (auto v = view()) views.push_back(v);
  for (const UITouchPtr &t : m_touches)
    if (auto v = t->view(); v && std::find(views.begin(), views.end(), v) == views.end()) views.push_back(v);
  for (const UIViewPtr &v : views)
    if (!v->gestureRecognizerShouldBegin(self)) return false;
  if (auto d = delegate(); d && !d->gestureRecognizerShouldBegin(self)) return false;
  // A rival that already owns these touches keeps this one out.
  for (const UITouchPtr &t : m_touches)
    for (const UIGestureRecognizerPtr &other : recognizersOf(*t)) {
      if (other == self || !other->view()) continue;
      const bool owns = other->isActive() || other->m_state == UIGestureRecognizerStateEnded;
      if (owns && !UIGestureRecognizersRecognizeTogether(self, other)) return false;
    }
  return true;
}

void UIGestureRecognizer::recognize(UIGestureRecognizerState state) {
  if (!m_enabled || !view()) return;
  for (const auto &weak : m_required)
    if (auto r = weak.lock(); r && r->view() && r->m_inGesture && r->m_state != UIGestureRecognizerStatePossible &&
                              r->m_state != UIGestureRecognizerStateFailed) {
      fail(); // what this one had to wait for has recognised
      return;
    }
  if (waitsForFailure()) {
    m_pending = state;
    return;
  }
  m_pending.reset();
  if (!mayRecognize()) {
    fail();
    return;
  }
  const UIGestureRecognizerPtr self = shared_from_this();
  m_state = state;
  // Rivals on the same touches that cannot run alongside fail, and so do those waiting for this
  // one to fail.
  std::vector<UIGestureRecognizerPtr> losers;
  for (const UITouchPtr &t : m_touches)
    for (const UIGestureRecognizerPtr &other : recognizersOf(*t))
      if (other != self && other->m_state == UIGestureRecognizerStatePossible &&
          std::find(losers.begin(), losers.end(), other) == losers.end() &&
          !UIGestureRecognizersRecognizeTogether(self, other))
        losers.push_back(other);
  for (const auto &weak : m_dependents)
    if (auto d = weak.lock(); d && d->m_state == UIGestureRecognizerStatePossible && d->m_inGesture &&
                              std::find(losers.begin(), losers.end(), d) == losers.end())
      losers.push_back(d);
  for (const UIGestureRecognizerPtr &l : losers)
    l->fail();
  if (m_cancelsTouchesInView) cancelViewTouches();
  sendActions();
  if (m_state == UIGestureRecognizerStateEnded && m_touches.empty()) resetToPossible();
}

void UIGestureRecognizer::fail() {
  const UIGestureRecognizerPtr keep = shared_from_this();
  if (m_state != UIGestureRecognizerStatePossible) return;
  stopTimer();
  m_pending.reset();
  m_state = UIGestureRecognizerStateFailed;
  if (m_touches.empty()) resetToPossible();
  notifyDependents();
  releaseHeldTouches();
}

void UIGestureRecognizer::notifyDependents() {
  // Recognisers that recognised while waiting for this one go ahead once nothing else holds them.
  const auto dependents = m_dependents;
  for (const auto &weak : dependents)
    if (auto d = weak.lock(); d && d->m_pending && !d->waitsForFailure()) {
      const UIGestureRecognizerState pending = *d->m_pending;
      d->recognize(pending);
    }
}

void UIGestureRecognizer::sendActions() {
  const UIGestureRecognizerPtr self = shared_from_this();
  const std::vector<Target> targets = m_targets;
  for (const Target &t : targets)
    if (auto target = t.target.lock()) target->performActionWithSenderForEvent(t.action, self, nullptr);
}

void UIGestureRecognizer::resetToPossible() {
  const bool wasPossible = m_state == UIGestureRecognizerStatePossible;
  stopTimer();
  m_pending.reset();
  m_state = UIGestureRecognizerStatePossible;
  setInGesture(false);
  for (const UITouchPtr &t : m_touches)
    std::erase_if(t->recognizers(), [this](const auto &w) { return w.lock().get() == this || w.expired(); });
  m_touches.clear();
  reset();
  if (wasPossible) notifyDependents();
  releaseHeldTouches();
}

void UIGestureRecognizer::cancelViewTouches() {
  UITouchSet cancelled;
  auto &held = heldTouches();
  // Its touches, and lifted ones whose end waited for it.
  UITouchSet mine = m_touches;
  for (const UITouchPtr &t : held)
    if (std::find(mine.begin(), mine.end(), t) == mine.end())
      for (const UIGestureRecognizerPtr &r : recognizersOf(*t))
        if (r.get() == this) mine.push_back(t);
  for (const UITouchPtr &t : mine) {
    if (!t->isDeliveredToView()) continue;
    t->stopDeliveryToView();
    // A view that never heard of the touch hears nothing now either.
    if (!t->isBeginHeld()) cancelled.push_back(t);
    std::erase(held, t);
  }
  sendToViews(cancelled, &UIResponder::touchesCancelledWithEvent);
}

bool UIGestureRecognizer::acceptsTouch(const UITouchPtr &touch) {
  if (!m_enabled || isTerminal() || m_pending) return false;
  if (auto d = delegate(); d && !d->shouldReceiveTouch(shared_from_this(), touch)) return false;
  return true;
}

void UIGestureRecognizer::attachTouches(const UITouchSet &touches) {
  for (const UITouchPtr &t : touches) {
    if (t->phase() != UITouchPhaseBegan || !t->recognizers().empty()) continue;
    bool holds = false;
    for (UIViewPtr v = t->view(); v; v = v->superview()) {
      if (v->gestureRecognizers().empty()) continue;
      const auto recognizers = v->gestureRecognizers();
      for (const UIGestureRecognizerPtr &r : recognizers) {
        if (!r->acceptsTouch(t)) continue;
        t->recognizers().push_back(r);
        r->m_touches.push_back(t);
        r->setInGesture(true);
        holds = holds || r->m_delaysTouchesBegan;
      }
    }
    if (holds) {
      t->setBeginHeld(true);
      heldTouches().push_back(t);
    }
  }
}

void UIGestureRecognizer::deliver(const std::shared_ptr<UIEvent> &event, const UITouchSet &touches) {
  attachTouches(touches);
  std::vector<UIGestureRecognizerPtr> all;
  for (const UITouchPtr &t : touches)
    for (const UIGestureRecognizerPtr &r : recognizersOf(*t))
      if (std::find(all.begin(), all.end(), r) == all.end()) all.push_back(r);
  using Call = void (UIGestureRecognizer::*)(const UITouchSet &, const std::shared_ptr<UIEvent> &);
  static const std::pair<UITouchPhase, Call> phases[] = {
      {UITouchPhaseBegan, &UIGestureRecognizer::touchesBeganWithEvent},
      {UITouchPhaseMoved, &UIGestureRecognizer::touchesMovedWithEvent},
      {UITouchPhaseEnded, &UIGestureRecognizer::touchesEndedWithEvent},
      {UITouchPhaseCancelled, &UIGestureRecognizer::touchesCancelledWithEvent},
  };
  for (const UIGestureRecognizerPtr &r : all) {
    for (const auto &[phase, call] : phases) {
      // Removed, finished or waiting for another's failure: it hears no more.
      if (!r->view() || r->isTerminal() || r->m_pending) break;
      UITouchSet set;
      for (const UITouchPtr &t : touches)
        if (t->phase() == phase && std::find(r->m_touches.begin(), r->m_touches.end(), t) != r->m_touches.end())
          set.push_back(t);
      if (set.empty()) continue;
      r->m_lastLocation = r->centroid();
      ((*r).*call)(set, event);
    }
  }
}

void UIGestureRecognizer::finish(const UITouchSet &touches) {
  std::vector<UIGestureRecognizerPtr> all;
  for (const UITouchPtr &t : touches)
    if (t->phase() == UITouchPhaseEnded || t->phase() == UITouchPhaseCancelled)
      for (const UIGestureRecognizerPtr &r : recognizersOf(*t))
        if (std::find(all.begin(), all.end(), r) == all.end()) all.push_back(r);
  for (const UIGestureRecognizerPtr &r : all) {
    r->m_lastLocation = r->centroid();
    std::erase_if(r->m_touches, [](const UITouchPtr &t) {
      return t->phase() == UITouchPhaseEnded || t->phase() == UITouchPhaseCancelled;
    });
    if (r->m_touches.empty() && r->isTerminal()) r->resetToPossible();
  }
}

bool UIGestureRecognizer::holdsBeginOfTouch(const UITouch &touch) { return touch.isBeginHeld(); }

bool UIGestureRecognizer::holdsEndOfTouch(const UITouchPtr &touch) {
  if (touch->phase() != UITouchPhaseEnded) return false;
  if (touch->isBeginHeld()) return true;
  for (const UIGestureRecognizerPtr &r : recognizersOf(*touch))
    if (r->view() && r->m_state == UIGestureRecognizerStatePossible && r->m_inGesture && r->m_delaysTouchesEnded) {
      touch->setEndHeld(true);
      heldTouches().push_back(touch);
      return true;
    }
  return false;
}

void UIGestureRecognizer::releaseHeldTouches() {
  auto &held = heldTouches();
  if (held.empty()) return;
  const std::vector<UITouchPtr> snapshot = held;
  for (const UITouchPtr &t : snapshot) {
    bool stillHeld = false;
    for (const UIGestureRecognizerPtr &r : recognizersOf(*t))
      if (r->view() && r->m_state == UIGestureRecognizerStatePossible && r->m_inGesture &&
          (t->isBeginHeld() ? r->m_delaysTouchesBegan : r->m_delaysTouchesEnded))
        stillHeld = true;
    if (stillHeld) continue;
    std::erase(held, t);
    if (!t->isDeliveredToView()) continue;
    const UIViewPtr v = t->view();
    if (!v) continue;
    if (t->isBeginHeld() && t->phase() == UITouchPhaseCancelled) {
      t->stopDeliveryToView(); // the view never heard of it
      continue;
    }
    const UIEventPtr event = platform::touchesEvent();
    if (t->isBeginHeld()) {
      t->setBeginHeld(false);
      v->touchesBeganWithEvent({t}, event);
      if (t->phase() == UITouchPhaseEnded) {
        // Its end may still wait for a recogniser that delays ends only.
        if (!holdsEndOfTouch(t)) {
          t->stopDeliveryToView();
          v->touchesEndedWithEvent({t}, event);
        }
      }
    } else if (t->isEndHeld()) {
      t->setEndHeld(false);
      t->stopDeliveryToView();
      v->touchesEndedWithEvent({t}, event);
    }
  }
}

void UIGestureRecognizer::forgetHeldTouches() { heldTouches().clear(); }

void UIGestureRecognizer::attachToView(const std::shared_ptr<UIView> &view) { m_view = view; }

void UIGestureRecognizer::detachFromView() {
  const UIGestureRecognizerPtr keep = shared_from_this();
  m_view.reset();
  resetToPossible();
}

void UIGestureRecognizer::cancelRecognizersOfView(const UIView &view) {
  // Every view leaving a window comes here, and mostly no gesture is under way: the lists are
  // copied (a cancelled recognizer's action may change them) only where one is. The look is read
  // only: nothing it calls can change the tree under it.
  struct Look {
    static bool anyInGesture(const UIView &v) {
      for (const UIGestureRecognizerPtr &r : v.gestureRecognizers())
        if (r->m_inGesture) return true;
      for (const UIViewPtr &sub : v.subviews())
        if (anyInGesture(*sub)) return true;
      return false;
    }
  };
  if (UIGestureRecognizer_inGesture.load(std::memory_order_relaxed) == 0 || !Look::anyInGesture(view)) return;
  const std::vector<UIGestureRecognizerPtr> recognizers = view.gestureRecognizers();
  for (const UIGestureRecognizerPtr &r : recognizers) {
    if (!r->m_inGesture) continue;
    if (r->isActive())
      r->setState(UIGestureRecognizerStateCancelled);
    else if (r->m_state == UIGestureRecognizerStatePossible)
      r->fail();
    r->resetToPossible();
  }
  const std::vector<UIViewPtr> subviews = view.subviews();
  for (const UIViewPtr &v : subviews)
    cancelRecognizersOfView(*v);
}
