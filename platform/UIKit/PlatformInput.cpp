#include "PlatformInput.h"

#include "UIApplication.h"
#include "UIGestureRecognizer.h"
#include "UIKeyCommand.h"
#include "UIKeyInput.h"
#include "UIView.h"
#include "UIWindow.h"
#include "_UIModalScope.h"

#include "Foundation/NSClock.h"

#include <QDebug>
#include <algorithm>

#include <cmath>
#include <map>
#include <optional>
#include <set>

namespace {

// Main thread only, like all input.
struct TouchState {
  std::shared_ptr<UIEvent> event;
  std::map<NSInteger, UITouchPtr> active; // by finger
  std::set<NSInteger> dropped;            // fingers kept out until they lift
  struct {
    std::weak_ptr<UIWindow> window;
    CGPoint location;
    NSTimeInterval time = -1;
    NSUInteger count = 0;
  } lastTap;
};

TouchState &state() {
  static TouchState s;
  return s;
}

// Another view's exclusive touch keeps new fingers out, as does an exclusive view hit while other
// fingers are down elsewhere.
bool keepsOut(const UIViewPtr &view) {
  for (const auto &[id, t] : state().active) {
    const UIViewPtr other = t->view();
    if (!other || other == view || !t->isDeliveredToView()) continue;
    if (other->isExclusiveTouch() || (view && view->isExclusiveTouch())) return true;
  }
  return false;
}

// A view taking one touch only hears no second one (its recognisers still do).
bool secondTouchOfSingleTouchView(const UIViewPtr &view) {
  if (!view || view->isMultipleTouchEnabled()) return false;
  for (const auto &[id, t] : state().active)
    if (t->view() == view && t->isDeliveredToView()) return true;
  return false;
}

NSUInteger tapCountFor(const UIWindowPtr &window, CGPoint p, NSTimeInterval now) {
  const auto &last = state().lastTap;
  if (last.time < 0 || last.window.lock() != window || now - last.time > platform::kMultiTapInterval) return 1;
  if (std::hypot(p.x - last.location.x, p.y - last.location.y) > platform::kMultiTapDistance) return 1;
  return last.count + 1;
}

} // namespace

namespace platform {

std::shared_ptr<UIEvent> touchesEvent() {
  auto &s = state();
  if (!s.event) s.event = std::make_shared<UIEvent>(UIEventTypeTouches, UIEventSubtypeNone, NSClock::monotonicNow());
  return s.event;
}

void sendTouches(const std::shared_ptr<UIWindow> &window, const std::vector<TouchPoint> &points) {
  if (!window) return;
  auto &s = state();
  const std::shared_ptr<UIEvent> event = touchesEvent();
  const NSTimeInterval now = NSClock::monotonicNow();
  // Every finger not named now is stationary, on this window or another: the event goes to each
  // window with touches, and none may hear an old phase again.
  for (const auto &[id, t] : s.active)
    t->setPhase(UITouchPhaseStationary, t->timestamp());

  bool changed = false;
  NSTimeInterval latest = 0;
  for (const TouchPoint &p : points) {
    const NSTimeInterval at = p.timestamp >= 0 ? std::min(p.timestamp, now) : now;
    const bool lifts = p.phase == UITouchPhaseEnded || p.phase == UITouchPhaseCancelled;
    if (s.dropped.count(p.identifier)) {
      if (lifts) s.dropped.erase(p.identifier);
      continue;
    }
    const auto it = s.active.find(p.identifier);
    if (p.phase == UITouchPhaseBegan) {
      if (it != s.active.end()) continue; // the finger is down already
      const std::shared_ptr<UIApplication> app = UIApplication::sharedApplication();
      if (app && app->isIgnoringInteractionEvents()) {
        s.dropped.insert(p.identifier);
        continue;
      }
      const UIViewPtr hit = window->hitTestWithEvent(p.location, event);
      if (keepsOut(hit)) {
        s.dropped.insert(p.identifier);
        continue;
      }
      auto touch = std::make_shared<UITouch>(window, hit, p.location, tapCountFor(window, p.location, at), at);
      if (secondTouchOfSingleTouchView(hit)) touch->stopDeliveryToView();
      s.active.emplace(p.identifier, touch);
      event->addTouch(touch);
      latest = std::max(latest, at);
      changed = true;
      continue;
    }
    if (it == s.active.end()) continue; // never came down here
    const UITouchPtr &touch = it->second;
    if (p.phase == UITouchPhaseMoved) {
      if (p.location == touch->windowLocation()) continue;
      touch->moveTo(p.location, at);
    } else {
      if (p.location != touch->windowLocation()) touch->moveTo(p.location, at);
      touch->setPhase(p.phase, at);
    }
    latest = std::max(latest, at);
    changed = true;
  }
  if (!changed) return;

  event->setTimestamp(latest);
  const UIEventPtr keep = event;
  if (const std::shared_ptr<UIApplication> app = UIApplication::sharedApplication())
    app->sendEvent(event);
  else
    window->sendEvent(event);

  // Lifted fingers leave the event after everyone has seen them.
  for (auto it = s.active.begin(); it != s.active.end();) {
    const UITouchPtr t = it->second;
    if (t->phase() != UITouchPhaseEnded && t->phase() != UITouchPhaseCancelled) {
      ++it;
      continue;
    }
    if (t->phase() == UITouchPhaseEnded) {
      s.lastTap.window = t->window();
      s.lastTap.location = t->windowLocation();
      s.lastTap.time = t->timestamp();
      s.lastTap.count = t->tapCount();
    }
    event->removeTouch(t.get());
    it = s.active.erase(it);
  }
}

NSTimeInterval clockTimeOfWindowEvent(quint64 milliseconds) {
  if (milliseconds == 0) return -1;
  static std::optional<NSTimeInterval> offset; // main thread only, like all input
  const NSTimeInterval now = NSClock::monotonicNow(), seen = NSTimeInterval(milliseconds) / 1000;
  if (!offset || seen + *offset > now) offset = now - seen;
  return seen + *offset;
}

bool touchReachesView(const UITouch &touch) { return touch.isDeliveredToView() && !touch.isBeginHeld(); }

void cancelTouchesOfView(const UIWindow &window, const UIView &view) {
  const std::shared_ptr<UIEvent> event = state().event;
  if (!event) return;
  const UITouchSet touches = event->allTouches();
  for (const UITouchPtr &t : touches) {
    const UIViewPtr v = t->view();
    if (!v || t->window().get() != &window || !t->isDeliveredToView() || !v->isDescendantOfView(&view)) continue;
    t->stopDeliveryToView();
    v->touchesCancelledWithEvent({t}, event);
  }
}

void sendKey(const QString &input, NSInteger modifierFlags, const QString &text) {
  auto event = std::make_shared<UIPhysicalKeyboardEvent>(input, modifierFlags, text, NSClock::monotonicNow());
  if (const auto app = UIApplication::sharedApplication())
    app->sendEvent(event);
  else
    dispatchKey(*event);
}

void dispatchKey(const UIPhysicalKeyboardEvent &event) {
  UIResponderPtr first = UIResponder::currentFirstResponder();
  // Under a modal surface keys start at the surface, never at a responder it covers.
  if (!_UIModalScope::takesKeys(first.get())) first = nullptr;
  UIResponderPtr start = first;
  if (!start) start = _UIModalScope::top();
  if (!start) start = UIWindow::keyWindow();
  if (!start) start = UIApplication::sharedApplication();
  for (UIResponderPtr r = start; r; r = r->nextResponder()) {
    const auto commands = r->keyCommands();
    for (const UIKeyCommandPtr &command : commands) {
      if (!command->matches(event.input(), event.modifierFlags())) continue;
      // The action goes up the chain from the responder that offered it.
      for (UIResponderPtr taker = r; taker; taker = taker->nextResponder())
        if (taker->performActionWithSenderForEvent(command->action(), command, nullptr)) return;
      return;
    }
  }
  typeText(event.text());
}

void typeText(const QString &text) {
  const UIResponderPtr first = UIResponder::currentFirstResponder();
  auto *input = dynamic_cast<UIKeyInput *>(first.get());
  if (!input || text.isEmpty() || !_UIModalScope::takesKeys(first.get())) return;
  if (text == QLatin1String("\b"))
    input->deleteBackward();
  else
    input->insertText(text);
}

namespace {
ScrollWheelHandler &scrollWheelHandler() {
  static ScrollWheelHandler handler;
  return handler;
}
} // namespace

void setScrollWheelHandler(ScrollWheelHandler handler) { scrollWheelHandler() = std::move(handler); }

void sendScrollWheel(const std::shared_ptr<UIWindow> &window, CGPoint location, CGPoint delta) {
  if (!window) return;
  const auto &handler = scrollWheelHandler();
  if (!handler) {
    static bool logged = false;
    if (!logged) qWarning("scroll wheel: no scroll views yet; the wheel scrolls nothing");
    logged = true;
    return;
  }
  handler(window->hitTestWithEvent(location, nullptr), location, delta);
}

std::vector<std::pair<UIViewPtr, UITouchSet>> touchesByView(const UITouchSet &touches) {
  std::vector<std::pair<UIViewPtr, UITouchSet>> groups;
  for (const UITouchPtr &t : touches) {
    const UIViewPtr v = t->view();
    if (!v) continue;
    auto it = std::find_if(groups.begin(), groups.end(), [&](const auto &g) { return g.first == v; });
    if (it == groups.end())
      groups.push_back({v, {t}});
    else
      it->second.push_back(t);
  }
  return groups;
}

void resetTouches() {
  auto &s = state();
  if (s.event)
    for (const auto &[id, t] : s.active)
      s.event->removeTouch(t.get());
  s.active.clear();
  s.dropped.clear();
  s.lastTap = {};
  UIGestureRecognizer::forgetHeldTouches();
}

} // namespace platform
