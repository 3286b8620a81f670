#include "UIWindow.h"

#include "PlatformInput.h"
#include "UIApplication.h"
#include "UIEvent.h"
#include "UIGestureRecognizer.h"
#include "UIScreen.h"

#include "Foundation/NSNotificationCenter.h"

#include <algorithm>

namespace {
// Main thread only. Windows register when made visible or key, in that order.
std::vector<std::weak_ptr<UIWindow>> &registry() {
  static std::vector<std::weak_ptr<UIWindow>> windows;
  return windows;
}
std::weak_ptr<UIWindow> g_keyWindow;

void enroll(const UIWindowPtr &window) {
  auto &r = registry();
  std::erase_if(r, [](const std::weak_ptr<UIWindow> &w) { return w.expired(); });
  for (const auto &w : r)
    if (w.lock() == window) return;
  r.push_back(window);
}
} // namespace

UIWindow::~UIWindow() = default;

UIResponderPtr UIWindow::nextResponder() const {
  if (UIResponderPtr controller = UIView::nextResponder()) return controller;
  return UIApplication::sharedApplication();
}

std::shared_ptr<UIScreen> UIWindow::screen() const {
  if (auto s = m_screen.lock()) return s;
  return UIScreen::mainScreen();
}

void UIWindow::makeKeyAndVisible() {
  setHidden(false);
  makeKeyWindow();
}

void UIWindow::makeKeyWindow() {
  const UIWindowPtr self = std::static_pointer_cast<UIWindow>(shared_from_this());
  enroll(self);
  const UIWindowPtr old = g_keyWindow.lock();
  if (old == self) return;
  if (old) {
    old->resignKeyWindow();
    NSNotificationCenter::defaultCenter()->postNotificationName(UIWindowDidResignKeyNotification, old);
  }
  g_keyWindow = self;
  becomeKeyWindow();
  NSNotificationCenter::defaultCenter()->postNotificationName(UIWindowDidBecomeKeyNotification, self);
}

bool UIWindow::isKeyWindow() const { return g_keyWindow.lock().get() == this; }

UIWindowPtr UIWindow::keyWindow() { return g_keyWindow.lock(); }

std::vector<UIWindowPtr> UIWindow::allWindows() {
  std::vector<UIWindowPtr> out;
  for (const auto &w : registry())
    if (auto window = w.lock()) out.push_back(window);
  std::stable_sort(out.begin(), out.end(),
                   [](const UIWindowPtr &a, const UIWindowPtr &b) { return a->windowLevel() < b->windowLevel(); });
  return out;
}

void UIWindow::sendEvent(const std::shared_ptr<UIEvent> &event) {
  if (!event || event->type() != UIEventTypeTouches) return;
  const UIWindowPtr self = std::static_pointer_cast<UIWindow>(shared_from_this());
  const UITouchSet touches = event->touchesForWindow(self);
  UIGestureRecognizer::deliver(event, touches);
  deliverToViews(event, touches);
  UIGestureRecognizer::finish(touches);
}

void UIWindow::deliverToViews(const std::shared_ptr<UIEvent> &event, const UITouchSet &touches) {
  using Call = void (UIResponder::*)(const UITouchSet &, const std::shared_ptr<UIEvent> &);
  static const std::pair<UITouchPhase, Call> phases[] = {
      {UITouchPhaseBegan, &UIResponder::touchesBeganWithEvent},
      {UITouchPhaseMoved, &UIResponder::touchesMovedWithEvent},
      {UITouchPhaseEnded, &UIResponder::touchesEndedWithEvent},
      {UITouchPhaseCancelled, &UIResponder::touchesCancelledWithEvent},
  };
  for (const auto &[phase, call] : phases) {
    // Touches of one view in one phase go together.
    UITouchSet now;
    for (const UITouchPtr &t : touches) {
      if (t->phase() != phase || !platform::touchReachesView(*t)) continue;
      // A lifted finger may wait for a recogniser to decide first.
      if (phase == UITouchPhaseEnded && UIGestureRecognizer::holdsEndOfTouch(t)) continue;
      now.push_back(t);
    }
    auto groups = platform::touchesByView(now);
    for (auto &[view, set] : groups) {
      // A view may have left mid-dispatch (its touches are then cancelled already).
      std::erase_if(set, [](const UITouchPtr &t) { return !platform::touchReachesView(*t); });
      if (set.empty()) continue;
      if (phase == UITouchPhaseEnded || phase == UITouchPhaseCancelled)
        for (const UITouchPtr &t : set)
          t->stopDeliveryToView();
      ((*view).*call)(set, event);
    }
  }
}

void UIWindow::cancelTouchesOfView(const UIView &view) {
  UIGestureRecognizer::cancelRecognizersOfView(view);
  platform::cancelTouchesOfView(*this, view);
}

namespace {
// A window is a root: its layer's placement is its place on the screen.
CGAffineTransform windowToScreen(const UIWindow &window) {
  return CATransform3DGetAffineTransform(window.layer()->transformToSuperlayer());
}
} // namespace

CGPoint UIWindow::convertPointToWindow(CGPoint point, const UIWindowPtr &window) const {
  const CGPoint onScreen = CGPointApplyAffineTransform(point, windowToScreen(*this));
  return window ? window->convertPointFromWindow(onScreen, nullptr) : onScreen;
}

CGPoint UIWindow::convertPointFromWindow(CGPoint point, const UIWindowPtr &window) const {
  const CGPoint onScreen = window ? window->convertPointToWindow(point, nullptr) : point;
  return CGPointApplyAffineTransform(onScreen, CGAffineTransformInvert(windowToScreen(*this)));
}

CGRect UIWindow::convertRectToWindow(const CGRect &rect, const UIWindowPtr &window) const {
  const CGRect onScreen = CGRectApplyAffineTransform(rect, windowToScreen(*this));
  return window ? window->convertRectFromWindow(onScreen, nullptr) : onScreen;
}

CGRect UIWindow::convertRectFromWindow(const CGRect &rect, const UIWindowPtr &window) const {
  const CGRect onScreen = window ? window->convertRectToWindow(rect, nullptr) : rect;
  return CGRectApplyAffineTransform(onScreen, CGAffineTransformInvert(windowToScreen(*this)));
}
