#include "UIControl.h"

#include "UIApplication.h"

#include "Foundation/NSLog.h"

struct UIControl::Registration {
  std::weak_ptr<void> target;
  bool nilTarget = false;
  QString action;
  ActionInvoker invoke;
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

void UIControl::stateDidChange() {
  setNeedsDisplay();
  setNeedsLayout();
}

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
  r->events = events;
  m_registrations.push_back(std::move(r));
}

void UIControl::addTargetActionForControlEvents(std::nullptr_t, const QString &action, UIControlEvents events) {
  addTargetActionForControlEvents(std::shared_ptr<void>(), action, ActionInvoker(), events);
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
  if (!target) {
    // NILTARGET: UIApplication::sendActionToFromForEvent once merged
    (void)action;
    (void)event;
    return;
  }
  // Snapshot: the action may remove its own registration.
  std::shared_ptr<Registration> found;
  for (const auto &r : m_registrations)
    if (r->live && r->action == action && r->isTarget(target)) found = r;
  if (found && found->invoke) found->invoke(target, self, event);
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
