#include "UIWindow.h"

#include "PlatformInput.h"
#include "UIApplication.h"
#include "UIEvent.h"
#include "UIGestureRecognizer.h"
#include "UIPresentation.h"
#include "UIScreen.h"
#include "UIViewController.h"
#include "UIViewControllerTransitioning.h"
#include "_UIAlertWindow.h"
#include "_UIPopover.h"

#include "Foundation/NSNotificationCenter.h"

#include <algorithm>
#include <cmath>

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

// Controllers.

void UIWindow::setRootViewController(const std::shared_ptr<UIViewController> &controller) {
  if (controller == m_rootViewController) return;
  const UIViewControllerPtr old = std::exchange(m_rootViewController, controller);
  if (old && old->isViewLoaded() && old->view()->superview().get() == this) old->view()->removeFromSuperview();
  if (m_rootViewController && !isHidden()) installRootView();
}

void UIWindow::didChangeHidden() {
  // A window shown without becoming key is on screen all the same.
  if (!isHidden()) enroll(std::static_pointer_cast<UIWindow>(shared_from_this()));
  if (!isHidden() && m_rootViewController) installRootView();
}

void UIWindow::installRootView() {
  const UIViewControllerPtr root = m_rootViewController;
  const UIViewPtr &view = root->view();
  if (view->superview().get() == this) return;
  // Settled before the view appears, so that its will-appear sees its final geometry.
  updateStatusBarAppearance();
  setInterfaceFrameOfView(view, interfaceBounds());
  root->setLayoutGuideLengths(statusBarCover(), 0);
  insertSubviewAtIndex(view, 0);
}

std::vector<UIViewControllerPtr> UIWindow::interfaceControllers() const {
  std::vector<UIViewControllerPtr> out;
  for (UIViewControllerPtr c = m_rootViewController; c;
       c = c->m_presentation ? c->m_presentation->presented() : nullptr)
    out.push_back(c);
  return out;
}

CGRect UIWindow::interfaceBounds() const {
  CGRect b = bounds();
  if (!platform::screenCoordinatesFollowOrientation() && UIDeviceProfile::current().isLandscape())
    std::swap(b.size.width, b.size.height);
  return {{0, 0}, b.size};
}

namespace {
// The turn of the interface in the portrait screen.
double angleOf(UIInterfaceOrientation o) {
  switch (o) {
  case UIInterfaceOrientationPortraitUpsideDown: return M_PI;
  case UIInterfaceOrientationLandscapeLeft: return -M_PI_2;
  case UIInterfaceOrientationLandscapeRight: return M_PI_2;
  default: return 0;
  }
}
} // namespace

CGAffineTransform UIWindow::interfaceTransform() const {
  if (platform::screenCoordinatesFollowOrientation()) return CGAffineTransformIdentity;
  const double angle = angleOf(UIDeviceProfile::current().statusBarOrientation);
  return angle == 0 ? CGAffineTransformIdentity : CGAffineTransformMakeRotation(angle);
}

void UIWindow::setInterfaceFrameOfView(const UIViewPtr &view, const CGRect &frame) const {
  if (!view) return;
  const CGAffineTransform turn = interfaceTransform();
  const CGRect interface = interfaceBounds();
  const CGSize window = bounds().size;
  // The interface turns about the window's centre.
  const CGPoint offset = CGPointApplyAffineTransform(
      {CGRectGetMidX(frame) - interface.size.width / 2, CGRectGetMidY(frame) - interface.size.height / 2}, turn);
  view->setTransform(turn);
  view->setBounds({view->bounds().origin, frame.size});
  view->setCenter({window.width / 2 + offset.x, window.height / 2 + offset.y});
}

CGFloat UIWindow::statusBarCover() const { return UIDeviceProfile::current().statusBarHidden ? 0 : 20; }

void UIWindow::layoutInterface() {
  const CGFloat cover = statusBarCover();
  if (m_rootViewController && m_rootViewController->isViewLoaded() &&
      m_rootViewController->view()->superview().get() == this) {
    setInterfaceFrameOfView(m_rootViewController->view(), interfaceBounds());
    m_rootViewController->setLayoutGuideLengths(cover, 0);
  }
  for (const UIViewControllerPtr &c : interfaceControllers())
    if (const auto &p = c->m_presentation) {
      p->layout();
      if (p->coversInterface()) p->presented()->setLayoutGuideLengths(cover, 0);
    }
}

void UIWindow::updateStatusBarAppearance() {
  // The top controller presented over the whole screen decides; a sheet does not.
  UIViewControllerPtr decider;
  for (const UIViewControllerPtr &c : interfaceControllers()) {
    const auto *p = c->m_presenting.lock() ? c->m_presenting.lock()->m_presentation.get() : nullptr;
    if (!p || p->coversInterface()) decider = c;
  }
  if (!decider) return;
  UIViewControllerPtr hiding = decider, styling = decider;
  while (UIViewControllerPtr child = hiding->childViewControllerForStatusBarHidden())
    hiding = child;
  while (UIViewControllerPtr child = styling->childViewControllerForStatusBarStyle())
    styling = child;
  const bool hidden = hiding->prefersStatusBarHidden();
  const auto app = UIApplication::sharedApplication();
  if (UIDeviceProfile::current().statusBarHidden != hidden) {
    UIDeviceProfile p = UIDeviceProfile::current();
    p.statusBarHidden = hidden;
    UIDeviceProfile::setCurrent(p);
    layoutInterface();
  }
  if (app) app->setStatusBarStyle(styling->preferredStatusBarStyle());
}

bool UIWindow::allowsInterfaceOrientation(UIInterfaceOrientation orientation) const {
  const auto controllers = interfaceControllers();
  if (controllers.empty()) return false;
  // The root and the top presented controller both have a say.
  for (const UIViewControllerPtr &c : {controllers.front(), controllers.back()})
    if (!c->shouldAutorotate() || !(c->supportedInterfaceOrientations() & (NSUInteger(1) << orientation))) return false;
  return true;
}

namespace {
std::optional<UIWindow::Rotation> g_rotation;

enum class RotationStep { Will, Animate, Did };

// The older callbacks, from a controller down to the children on screen it forwards them to.
void sendRotation(const UIViewControllerPtr &c, RotationStep step, const UIWindow::Rotation &r) {
  switch (step) {
  case RotationStep::Will: c->willRotateToInterfaceOrientationDuration(r.to, r.duration); break;
  case RotationStep::Animate: c->willAnimateRotationToInterfaceOrientationDuration(r.to, r.duration); break;
  case RotationStep::Did: c->didRotateFromInterfaceOrientation(r.from); break;
  }
  if (!c->shouldAutomaticallyForwardRotationMethods()) return;
  const auto children = c->childViewControllers();
  for (const UIViewControllerPtr &child : children)
    if (child->isViewLoaded() && child->view()->window()) sendRotation(child, step, r);
}
} // namespace

std::optional<UIWindow::Rotation> UIWindow::currentRotation() { return g_rotation; }

double UIWindow::rotationDuration() { return UIDeviceProfile::current().idiom == UIUserInterfaceIdiomPad ? 0.4 : 0.3; }

void UIWindow::rotateToInterfaceOrientation(UIInterfaceOrientation orientation, bool animated) {
  const UIInterfaceOrientation from = UIDeviceProfile::current().statusBarOrientation;
  if (from == orientation) return;
  const UIWindowPtr self = std::static_pointer_cast<UIWindow>(shared_from_this());
  const Rotation rotation{from, orientation, animated ? rotationDuration() : 0.0};
  const auto controllers = interfaceControllers();
  auto setOrientation = [orientation] {
    UIDeviceProfile p = UIDeviceProfile::current();
    p.statusBarOrientation = orientation;
    UIDeviceProfile::setCurrent(p);
  };
  auto run = [&](const std::function<void()> &body, std::function<void()> done) {
    if (rotation.duration > 0) {
      UIView::animateWithDurationDelayOptionsAnimationsCompletion(
          rotation.duration, 0, UIViewAnimationOptionCurveEaseInOut, body, [done = std::move(done)](bool) { done(); });
    } else {
      UIView::performWithoutAnimation(body);
      done();
    }
  };
  auto relayout = [self, controllers] {
    self->layoutInterface();
    for (const UIViewControllerPtr &c : controllers)
      if (c->isViewLoaded()) c->view()->layoutIfNeeded();
    // Once the anchors have their new places.
    _UIPopover::interfaceDidTurn(*self);
    if (self.get() != _UIAlertWindow::current().get()) _UIAlertWindow::interfaceDidTurn();
  };

  if (!platform::screenCoordinatesFollowOrientation()) {
    for (const UIViewControllerPtr &c : controllers)
      sendRotation(c, RotationStep::Will, rotation);
    setOrientation();
    run(
        [&] {
          relayout();
          for (const UIViewControllerPtr &c : controllers)
            sendRotation(c, RotationStep::Animate, rotation);
        },
        [controllers, rotation] {
          for (const UIViewControllerPtr &c : controllers)
            sendRotation(c, RotationStep::Did, rotation);
        });
    return;
  }

  setOrientation();
  CGRect frame = this->frame();
  if (UIInterfaceOrientationIsLandscape(from) != UIInterfaceOrientationIsLandscape(orientation))
    std::swap(frame.size.width, frame.size.height);
  auto coordinator = std::make_shared<_UIViewControllerTransitionCoordinator>();
  coordinator->setDuration(rotation.duration);
  coordinator->setContainerView(self);
  coordinator->setTargetTransform(CGAffineTransformMakeRotation(angleOf(from) - angleOf(orientation)));
  g_rotation = rotation;
  for (const UIViewControllerPtr &c : controllers) {
    const auto *p = c->m_presenting.lock() ? c->m_presenting.lock()->m_presentation.get() : nullptr;
    const CGSize size = p && p->style() != UIModalPresentationFullScreen ? p->presentedFrame().size : frame.size;
    c->viewWillTransitionToSizeWithTransitionCoordinator(size, coordinator);
  }
  g_rotation.reset();
  run(
      [&] {
        setFrame(frame);
        relayout();
        coordinator->runAlongsideAnimations();
      },
      [coordinator] { coordinator->runCompletions(); });
}

namespace platform {
bool controllersFollowDeviceOrientation() {
  for (const UIWindowPtr &w : UIWindow::allWindows())
    if (w->rootViewController()) return true;
  return false;
}
} // namespace platform
