#include "UIControl.h"

#include "UIApplication.h"
#include "UITapGestureRecognizer.h"
#include "UITouch.h"

NS_READABLE_KEYS(UIControl, {"isSelected", [](const UIControl &c) { return c.isSelected(); }},
                 {"isEnabled", [](const UIControl &c) { return c.isEnabled(); }});

struct UIControl::Registration {
  std::weak_ptr<void> target;
  bool nilTarget = false;
  QString action;
  ActionInvoker invoke;                // a bound method
  std::weak_ptr<UIActionTarget> named; // else an object that takes actions by name
  UIControlEvents events = 0;
  bool live = true; // false once removed: a dispatch in progress skips it

  bool isTarget(const std::shared_ptr<void> &t) const {
    if (!t) return nilTarget;
    return !nilTarget && !target.owner_before(t) && !t.owner_before(target) && !target.expired();
  }
};

UIControl::UIControl(const CGRect &frame) : UIView(frame) {}

UIControl::~UIControl() = default;

void UIControl::setEnabled(bool enabled) {
  if (enabled == m_enabled) return;
  m_enabled = enabled;
  if (!enabled) abandonTracking(nullptr);
  stateDidChange();
}

void UIControl::setSelected(bool selected) {
  if (selected == m_selected) return;
  m_selected = selected;
  stateDidChange();
}

void UIControl::setHighlighted(bool highlighted) {
  if (highlighted == m_highlighted) return;
  m_highlighted = highlighted;
  stateDidChange();
}

UIControlState UIControl::state() const {
  UIControlState s = UIControlStateNormal;
  if (isHighlighted()) s |= UIControlStateHighlighted;
  if (!isEnabled()) s |= UIControlStateDisabled;
  if (isSelected()) s |= UIControlStateSelected;
  return s;
}

void UIControl::stateDidChange() {}

void UIControl::setContentVerticalAlignment(UIControlContentVerticalAlignment alignment) {
  m_verticalAlignment = alignment;
  setNeedsLayout();
}

void UIControl::setContentHorizontalAlignment(UIControlContentHorizontalAlignment alignment) {
  m_horizontalAlignment = alignment;
  setNeedsLayout();
}

void UIControl::addTargetActionForControlEvents(const std::shared_ptr<void> &target, const QString &action,
                                                ActionInvoker invoke, UIControlEvents events) {
  add(target, {}, action, std::move(invoke), events);
}

void UIControl::addTargetActionForControlEvents(const UIActionTargetPtr &target, const QString &action,
                                                UIControlEvents events) {
  add(target, target, action, {}, events);
}

void UIControl::add(const std::shared_ptr<void> &target, const std::weak_ptr<UIActionTarget> &named,
                    const QString &action, ActionInvoker invoke, UIControlEvents events) {
  if (action.isEmpty() || events == 0) return;
  for (const auto &r : m_registrations) {
    if (r->isTarget(target) && r->action == action) {
      r->events |= events;
      return;
    }
  }
  auto r = std::make_shared<Registration>();
  r->target = target;
  r->nilTarget = !target;
  r->action = action;
  r->invoke = target ? std::move(invoke) : ActionInvoker();
  r->named = named;
  r->events = events;
  m_registrations.push_back(std::move(r));
}

void UIControl::addTargetActionForControlEvents(std::nullptr_t, const QString &action, UIControlEvents events) {
  add(nullptr, {}, action, {}, events);
}

void UIControl::removeTargetActionForControlEvents(const std::shared_ptr<void> &target, const QString &action,
                                                   UIControlEvents events) {
  for (const auto &r : m_registrations) {
    if (target && !r->isTarget(target)) continue;
    if (!action.isEmpty() && r->action != action) continue;
    r->events &= ~events;
    if (r->events == 0) r->live = false;
  }
  // Registrations whose target has gone are dropped along the way.
  std::erase_if(m_registrations, [](const auto &r) { return !r->live || (!r->nilTarget && r->target.expired()); });
}

std::vector<std::shared_ptr<void>> UIControl::allTargets() const {
  std::vector<std::shared_ptr<void>> targets;
  bool nilSeen = false;
  for (const auto &r : m_registrations) {
    if (!r->live) continue;
    if (r->nilTarget) {
      if (!nilSeen) targets.push_back(nullptr);
      nilSeen = true;
      continue;
    }
    const std::shared_ptr<void> t = r->target.lock();
    if (!t) continue;
    const bool seen = std::any_of(targets.begin(), targets.end(),
                                  [&](const auto &o) { return o && !o.owner_before(t) && !t.owner_before(o); });
    if (!seen) targets.push_back(t);
  }
  return targets;
}

UIControlEvents UIControl::allControlEvents() const {
  UIControlEvents all = 0;
  for (const auto &r : m_registrations)
    if (r->live && (r->nilTarget || !r->target.expired())) all |= r->events;
  return all;
}

QStringList UIControl::actionsForTargetForControlEvent(const std::shared_ptr<void> &target,
                                                       UIControlEvents event) const {
  QStringList actions;
  for (const auto &r : m_registrations)
    if (r->live && (r->events & event) && r->isTarget(target)) actions.append(r->action);
  return actions;
}

void UIControl::sendActionToForEvent(const QString &action, const std::shared_ptr<void> &target,
                                     const std::shared_ptr<UIEvent> &event) {
  const UIControlPtr self = std::static_pointer_cast<UIControl>(shared_from_this());
  const auto app = UIApplication::sharedApplication();
  if (!target) {
    if (app) (void)app->sendActionToFromForEvent(action, nullptr, self, event);
    return;
  }
  // Held here: the action may remove its own registration.
  std::shared_ptr<Registration> found;
  for (const auto &r : m_registrations)
    if (r->live && r->action == action && r->isTarget(target)) found = r;
  if (!found) return;
  if (found->invoke)
    found->invoke(target, self, event);
  else if (const UIActionTargetPtr named = found->named.lock(); named && app)
    (void)app->sendActionToFromForEvent(action, named, self, event);
}

void UIControl::sendActionsForControlEvents(UIControlEvents events) { sendActionsForControlEvents(events, nullptr); }

void UIControl::sendActionsForControlEvents(UIControlEvents events, const std::shared_ptr<UIEvent> &event) {
  const UIControlPtr keep = std::static_pointer_cast<UIControl>(shared_from_this());
  const std::vector<std::shared_ptr<Registration>> snapshot = m_registrations;
  for (const auto &r : snapshot) {
    // Removed or changed by an earlier action of this dispatch: skipped.
    if (!r->live || !(r->events & events)) continue;
    if (r->nilTarget) {
      sendActionToForEvent(r->action, nullptr, event);
    } else if (const std::shared_ptr<void> target = r->target.lock()) {
      sendActionToForEvent(r->action, target, event);
    }
  }
}

bool UIControl::beginTrackingWithTouch(const std::shared_ptr<UITouch> &, const std::shared_ptr<UIEvent> &) {
  return true;
}
bool UIControl::continueTrackingWithTouch(const std::shared_ptr<UITouch> &, const std::shared_ptr<UIEvent> &) {
  return true;
}
void UIControl::endTrackingWithTouch(const std::shared_ptr<UITouch> &, const std::shared_ptr<UIEvent> &) {}
void UIControl::cancelTrackingWithEvent(const std::shared_ptr<UIEvent> &) {}

UIViewPtr UIControl::hitTestWithEvent(CGPoint point, const std::shared_ptr<UIEvent> &event) {
  if (!isEnabled()) return nullptr;
  return UIView::hitTestWithEvent(point, event);
}

void UIControl::didChangeHidden() {
  if (isHidden()) abandonTracking(nullptr);
}

void UIControl::didMoveToWindow() {
  if (!window()) abandonTracking(nullptr);
}

void UIControl::abandonTracking(const std::shared_ptr<UIEvent> &event) {
  if (!m_following) return;
  const UIControlPtr keep = std::static_pointer_cast<UIControl>(shared_from_this());
  m_following = false;
  m_touch.reset();
  m_touchInside = false;
  setHighlighted(false);
  if (m_tracking) cancelTrackingWithEvent(event);
  m_tracking = false;
  sendActionsForControlEvents(UIControlEventTouchCancel, event);
}

std::shared_ptr<UITouch> UIControl::followedTouch(const UITouchSet &touches) const {
  const std::shared_ptr<UITouch> followed = m_touch.lock();
  for (const auto &t : touches)
    if (t == followed) return t;
  return nullptr;
}

bool UIControl::touchCountsAsInside(const std::shared_ptr<UITouch> &touch) {
  const UIViewPtr self = std::static_pointer_cast<UIView>(shared_from_this());
  const CGRect area = CGRectInset(bounds(), -kTouchSlop, -kTouchSlop);
  return CGRectContainsPoint(area, touch->locationInView(self));
}

void UIControl::touchesBeganWithEvent(const UITouchSet &touches, const std::shared_ptr<UIEvent> &event) {
  // One touch at a time; a second finger is not followed.
  if (m_following || touches.empty()) return;
  const UIControlPtr keep = std::static_pointer_cast<UIControl>(shared_from_this());
  const std::shared_ptr<UITouch> &touch = touches.front();
  m_touch = touch;
  m_following = true;
  m_touchInside = true;
  m_tracking = beginTrackingWithTouch(touch, event);
  setHighlighted(true);
  if (!m_following) return; // given up inside beginTracking (disabled, hidden)
  sendActionsForControlEvents(UIControlEventTouchDown | (touch->tapCount() > 1 ? UIControlEventTouchDownRepeat : 0),
                              event);
}

void UIControl::touchesMovedWithEvent(const UITouchSet &touches, const std::shared_ptr<UIEvent> &event) {
  const std::shared_ptr<UITouch> touch = followedTouch(touches);
  if (!m_following || !touch) return;
  const UIControlPtr keep = std::static_pointer_cast<UIControl>(shared_from_this());
  const bool wasInside = m_touchInside;
  m_touchInside = touchCountsAsInside(touch);
  setHighlighted(m_touchInside);
  if (m_tracking) m_tracking = continueTrackingWithTouch(touch, event);
  if (!m_following) return;
  UIControlEvents events;
  if (m_touchInside)
    events = wasInside ? UIControlEventTouchDragInside : UIControlEventTouchDragEnter | UIControlEventTouchDragInside;
  else
    events = wasInside ? UIControlEventTouchDragExit | UIControlEventTouchDragOutside : UIControlEventTouchDragOutside;
  sendActionsForControlEvents(events, event);
}

void UIControl::touchesEndedWithEvent(const UITouchSet &touches, const std::shared_ptr<UIEvent> &event) {
  const std::shared_ptr<UITouch> touch = followedTouch(touches);
  if (!m_following || !touch) return;
  const UIControlPtr keep = std::static_pointer_cast<UIControl>(shared_from_this());
  m_touchInside = touchCountsAsInside(touch);
  setHighlighted(false);
  if (m_tracking) endTrackingWithTouch(touch, event);
  if (m_following)
    sendActionsForControlEvents(m_touchInside ? UIControlEventTouchUpInside : UIControlEventTouchUpOutside, event);
  m_following = false;
  m_touch.reset();
  m_tracking = false;
  m_touchInside = false;
}

void UIControl::touchesCancelledWithEvent(const UITouchSet &touches, const std::shared_ptr<UIEvent> &event) {
  if (followedTouch(touches)) abandonTracking(event);
}

bool UIControl::isOwnTap(const std::shared_ptr<UIGestureRecognizer> &recognizer) const {
  const auto *tap = dynamic_cast<const UITapGestureRecognizer *>(recognizer.get());
  return tap && tap->view().get() != this && tap->numberOfTapsRequired() == 1 && tap->numberOfTouchesRequired() == 1;
}

UIAccessibilityTraits UIControl::accessibilityStateTraits() const {
  return (isSelected() ? UIAccessibilityTraitSelected : UIAccessibilityTraitNone) |
         (isEnabled() ? UIAccessibilityTraitNone : UIAccessibilityTraitNotEnabled);
}

UIAccessibilityTraits UIControl::ownAccessibilityTraits() const {
  return accessibilitySettings().traits.value_or(accessibilityStateTraits());
}
