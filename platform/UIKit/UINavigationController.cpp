#include "UINavigationController.h"

#include "UIApplication.h"
#include "UINavigationBar.h"
#include "UINavigationItem.h"
#include "UIScreen.h"
#include "UIToolbar.h"
#include "UIWindow.h"

#include "Foundation/NSLog.h"
#include "Foundation/NSRunLoop.h"
#include "QuartzCore/CABasicAnimation.h"

#include <algorithm>
#include <mutex>

NS_READABLE_KEYS(UILayoutContainerView, {"delegate", [](const UILayoutContainerView &v) { return v.delegate(); }});

namespace {

constexpr double kSlideDuration = 0.35;
// How far the view underneath moves with a slide: a third of the width.
constexpr CGFloat kUnderneathShift = 1.0 / 3;

bool contains(const std::vector<UIViewControllerPtr> &list, const UIViewControllerPtr &c) {
  return std::find(list.begin(), list.end(), c) != list.end();
}

// Stacks made with a root they have not taken yet, so that the root finds its navigation
// controller before the first call on the new controller adopts it.
struct Pending {
  const UIViewController *child;
  UINavigationController *navigation;
};
std::mutex g_pendingMutex;
std::vector<Pending> &pending() {
  static std::vector<Pending> list;
  return list;
}
void forgetPending(const UINavigationController *navigation) {
  std::lock_guard lock(g_pendingMutex);
  std::erase_if(pending(), [navigation](const Pending &p) { return p.navigation == navigation; });
}

// The flags the appearance callbacks of a controller joining or leaving the stack read.
void setMoving(UIViewController &c, bool to, bool from) {
  c.setMovingToParentViewController(to);
  c.setMovingFromParentViewController(from);
}

// The slide's move of a page: in between its ends the page's frame lies on whole device pixels,
// so that a frame puts the pages' pictures down as they are instead of resampling (and blending
// across threads) at a fraction of a pixel. The ends are the page's own positions.
class SlideMove : public CABasicAnimation {
public:
  explicit SlideMove(CGFloat scale) : m_scale(scale) {}
  CAAnimationPtr copy() const override { return std::make_shared<SlideMove>(*this); }
  void applyTo(CALayer &presentation, double progress) const override {
    CABasicAnimation::applyTo(presentation, progress);
    if (m_scale <= 0 || progress <= 0 || progress >= 1) return;
    const CGPoint at = presentation.position(), anchor = presentation.anchorPoint();
    const CGSize size = presentation.bounds().size;
    const auto snap = [this](CGFloat centre, CGFloat extent) {
      return std::round((centre - extent) * m_scale) / m_scale + extent;
    };
    presentation.setPosition({snap(at.x, size.width * anchor.x), snap(at.y, size.height * anchor.y)});
  }

private:
  CGFloat m_scale;
};

// Ends the slide once both pages' moves have stopped.
class SlideEnd : public CAAnimationDelegate {
public:
  SlideEnd(int moves, std::function<void()> done) : m_left(moves), m_done(std::move(done)) {}
  void animationDidStop(const CAAnimationPtr &, bool) override {
    if (--m_left == 0 && m_done) std::exchange(m_done, nullptr)();
  }

private:
  int m_left;
  std::function<void()> m_done;
};

} // namespace

// The bars' delegate. The navigation bar asks before its back button pops an item: the stack pops
// its top controller instead, which leaves the bar's items as the stack's. The navigation bar
// reaches up under the status bar when it sits at the screen's top; the toolbar is at the bottom.
class _UINavigationBarDelegate : public UINavigationBarDelegate, public UIToolbarDelegate {
public:
  explicit _UINavigationBarDelegate(UINavigationController *owner) : m_owner(owner) {}
  bool shouldPopItem(const UINavigationBarPtr &, const UINavigationItemPtr &item) override {
    const auto stack = m_owner->viewControllers();
    if (stack.size() > 1 && stack.back()->navigationItem() == item) m_owner->popViewControllerAnimated(true);
    return true;
  }
  UIBarPosition positionForBar(const std::shared_ptr<UIBarPositioning> &bar) override {
    if (std::dynamic_pointer_cast<UIToolbar>(bar)) return UIBarPositionBottom;
    return m_topAttached ? UIBarPositionTopAttached : UIBarPositionTop;
  }
  bool m_topAttached = false;

private:
  UINavigationController *m_owner;
};

// Container view.

std::shared_ptr<UILayoutContainerView>
UILayoutContainerView::containerFor(const std::shared_ptr<UIViewController> &owner, std::function<void()> layout) {
  auto container = std::make_shared<UILayoutContainerView>(UIScreen::mainScreen()->bounds());
  container->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  // The owner places everything at each layout.
  container->setAutoresizesSubviews(false);
  container->m_contentView = std::make_shared<UIView>(container->bounds());
  container->m_contentView->setAutoresizesSubviews(false);
  container->addSubview(container->m_contentView);
  container->m_delegate = owner;
  container->m_layout = std::move(layout);
  return container;
}

CGFloat UILayoutContainerView::statusBarOverlap() const {
  const CGRect status = UIApplication::sharedApplication()->statusBarFrame();
  const CGFloat height = std::min(status.size.width, status.size.height);
  if (height <= 0) return 0;
  CGFloat top;
  if (const UIWindowPtr window = this->window())
    top = window->convertPointToWindow(convertPointToView({0, 0}, nullptr), nullptr).y;
  else if (UIViewPtr root = superview()) {
    // Off screen, the tree's root stands where the screen's top is.
    while (UIViewPtr up = root->superview())
      root = up;
    top = convertPointToView({0, 0}, root).y + root->frame().origin.y;
  } else
    top = frame().origin.y;
  return std::clamp(height - top, CGFloat(0), height);
}

void UILayoutContainerView::layoutSubviews() {
  UIView::layoutSubviews();
  if (m_layout && !m_delegate.expired()) m_layout();
}

// Life.

UINavigationController::UINavigationController() = default;

UINavigationController::UINavigationController(const UIViewControllerPtr &rootViewController) {
  if (!rootViewController) return;
  m_pendingRoot = rootViewController;
  std::lock_guard lock(g_pendingMutex);
  pending().push_back({rootViewController.get(), this});
}

UINavigationController::UINavigationController(NavigationBarClass navigationBarClass, ToolbarClass toolbarClass)
    : m_navigationBarClass(std::move(navigationBarClass)), m_toolbarClass(std::move(toolbarClass)) {}

UINavigationController::UINavigationController(const QString &nibName, const std::shared_ptr<NSBundle> &bundle)
    : UIViewController(nibName, bundle) {}

UINavigationController::~UINavigationController() {
  forgetPending(this);
  for (const UIViewControllerPtr &c : m_stack)
    observeToolbarItems(c, false);
}

UINavigationControllerPtr UINavigationController::self() {
  return std::static_pointer_cast<UINavigationController>(shared_from_this());
}

UINavigationControllerPtr UINavigationController::pendingNavigationControllerOf(const UIViewController &controller) {
  UINavigationController *navigation = nullptr;
  {
    std::lock_guard lock(g_pendingMutex);
    for (const Pending &p : pending())
      if (p.child == &controller) navigation = p.navigation;
  }
  if (!navigation) return nullptr;
  const auto strong = std::static_pointer_cast<UINavigationController>(navigation->weak_from_this().lock());
  if (strong) strong->takePendingRoot();
  return strong;
}

void UINavigationController::takePendingRoot() {
  if (!m_pendingRoot) return;
  forgetPending(this);
  const UIViewControllerPtr root = std::move(m_pendingRoot);
  m_pendingRoot.reset();
  if (weak_from_this().expired()) return;
  changeStack({root}, UINavigationControllerOperationNone, false);
}

std::shared_ptr<UINavigationController> UIViewController::navigationController() const {
  for (UIViewControllerPtr c = parentViewController(); c; c = c->parentViewController())
    if (auto navigation = std::dynamic_pointer_cast<UINavigationController>(c)) return navigation;
  return UINavigationController::pendingNavigationControllerOf(*this);
}

// The stack.

std::vector<UIViewControllerPtr> UINavigationController::viewControllers() {
  takePendingRoot();
  return m_stack;
}

namespace {
// Main thread only, like every controller.
UINavigationController::KeyboardDismissalAnswer &keyboardDismissalAnswer() {
  static UINavigationController::KeyboardDismissalAnswer answer;
  return answer;
}
} // namespace

bool UINavigationController::disablesAutomaticKeyboardDismissal() const {
  if (const auto &answer = keyboardDismissalAnswer()) return answer(*this);
  return UIViewController::disablesAutomaticKeyboardDismissal();
}

void UINavigationController::setDisablesAutomaticKeyboardDismissalAnswer(KeyboardDismissalAnswer answer) {
  keyboardDismissalAnswer() = std::move(answer);
}

UIViewControllerPtr UINavigationController::topViewController() {
  takePendingRoot();
  return m_stack.empty() ? nullptr : m_stack.back();
}

UIViewControllerPtr UINavigationController::visibleViewController() {
  const UIViewControllerPtr top = topViewController();
  if (!top) return nullptr;
  if (UIViewControllerPtr presented = top->presentedViewController()) return presented;
  return top;
}

void UINavigationController::setViewControllersAnimated(const std::vector<UIViewControllerPtr> &controllers,
                                                        bool animated) {
  takePendingRoot();
  std::vector<UIViewControllerPtr> stack;
  for (const UIViewControllerPtr &c : controllers)
    if (c && !contains(stack, c)) stack.push_back(c);
  const UIViewControllerPtr newTop = stack.empty() ? nullptr : stack.back();
  const auto operation =
      newTop && !contains(m_stack, newTop) ? UINavigationControllerOperationPush : UINavigationControllerOperationPop;
  changeStack(std::move(stack), operation, animated);
}

void UINavigationController::pushViewControllerAnimated(const UIViewControllerPtr &controller, bool animated) {
  takePendingRoot();
  if (!controller) return;
  if (contains(m_stack, controller) || std::dynamic_pointer_cast<UINavigationController>(controller)) {
    NSLog(QStringLiteral("UINavigationController: pushing a controller that is already on the stack, or a "
                         "navigation controller, is not supported; ignored"));
    return;
  }
  if (const UIViewControllerPtr parent = controller->parentViewController())
    if (std::dynamic_pointer_cast<UINavigationController>(parent)) {
      NSLog(QStringLiteral("UINavigationController: the pushed controller is on another stack; ignored"));
      return;
    }
  auto stack = m_stack;
  stack.push_back(controller);
  changeStack(std::move(stack), UINavigationControllerOperationPush, animated);
}

UIViewControllerPtr UINavigationController::popViewControllerAnimated(bool animated) {
  takePendingRoot();
  // A pop during a transition pops from the stack that transition leaves.
  finishTransition();
  if (m_stack.size() < 2) return nullptr;
  const UIViewControllerPtr popped = m_stack.back();
  auto stack = m_stack;
  stack.pop_back();
  changeStack(std::move(stack), UINavigationControllerOperationPop, animated);
  return popped;
}

std::vector<UIViewControllerPtr> UINavigationController::popToRootViewControllerAnimated(bool animated) {
  takePendingRoot();
  finishTransition();
  if (m_stack.empty()) return {};
  return popToViewControllerAnimated(m_stack.front(), animated);
}

std::vector<UIViewControllerPtr>
UINavigationController::popToViewControllerAnimated(const UIViewControllerPtr &controller, bool animated) {
  takePendingRoot();
  finishTransition();
  const auto at = std::find(m_stack.begin(), m_stack.end(), controller);
  if (at == m_stack.end() || at + 1 == m_stack.end()) return {};
  std::vector<UIViewControllerPtr> popped(at + 1, m_stack.end());
  std::vector<UIViewControllerPtr> stack(m_stack.begin(), at + 1);
  changeStack(std::move(stack), UINavigationControllerOperationPop, animated);
  return popped;
}

bool UINavigationController::isOnScreen() { return isViewLoaded() && view()->window() && isAppeared(); }

void UINavigationController::changeStack(std::vector<UIViewControllerPtr> stack,
                                         UINavigationControllerOperation operation, bool animated) {
  finishTransition();
  if (stack == m_stack) return;
  const auto keep = self();
  Transition t;
  t.serial = ++m_serial;
  t.operation = operation;
  t.from = m_stack.empty() ? nullptr : m_stack.back();
  t.to = stack.empty() ? nullptr : stack.back();
  for (const UIViewControllerPtr &c : m_stack)
    if (!contains(stack, c)) t.removed.push_back(c);
  for (const UIViewControllerPtr &c : stack)
    if (!contains(m_stack, c)) t.added.push_back(c);

  for (const UIViewControllerPtr &c : t.removed) {
    observeToolbarItems(c, false);
    c->willMoveToParentViewController(nullptr);
  }
  for (const UIViewControllerPtr &c : t.added) {
    addChildViewController(c);
    observeToolbarItems(c, true);
  }
  m_stack = std::move(stack);

  t.onScreen = isOnScreen() && t.from != t.to;
  t.animated = animated && t.onScreen && t.from && t.to;
  updateBarItems(t.animated);
  updateToolbarItems(t.animated);
  startTransition(std::move(t));
}

// The transition is recorded before anyone is called: a push or pop from a callback finishes it
// (completeTransition) and starts its own, and this one then stops where it is.
void UINavigationController::startTransition(Transition transition) {
  const auto keep = self();
  const std::uint64_t serial = transition.serial;
  m_transition = std::move(transition);
  const auto running = [this, serial] { return m_transition && m_transition->serial == serial; };
  // The arriving view loads before anyone hears of it.
  if (isViewLoaded() && m_transition->to) m_transition->to->view();
  if (!running()) return;
  if (m_transition->onScreen)
    if (const auto d = delegate()) d->willShowViewControllerAnimated(keep, m_transition->to, m_transition->animated);
  if (!running()) return;
  if (isViewLoaded() && m_transition->onScreen) beginAppearance(*m_transition);
  if (!running()) return;
  if (isViewLoaded() && m_transition->to) {
    const Geometry g = geometry();
    UIView::performWithoutAnimation([&] { placeContent(m_transition->to, g); });
  }
  if (!m_transition->animated) {
    completeTransition(serial);
    return;
  }
  UIViewControllerAnimatedTransitioningPtr animator;
  if (const auto d = delegate())
    animator = d->animationControllerForOperationFromViewControllerToViewController(
        keep, m_transition->operation, m_transition->from, m_transition->to);
  if (!running()) return;
  if (!animator) {
    slide(*m_transition);
    return;
  }
  m_transition->animator = animator;
  auto context = std::make_shared<_UIViewControllerTransitionContext>();
  const UIViewPtr fromView = m_transition->from->view(), toView = m_transition->to->view();
  const CGRect toFrame = toView->frame();
  // The animator adds the view that arrives.
  toView->removeFromSuperview();
  context->setContainerView(m_transitionView);
  context->setAnimated(true);
  context->setFrom(m_transition->from, fromView, fromView->frame(), CGRectZero);
  context->setTo(m_transition->to, toView, CGRectZero, toFrame);
  const std::weak_ptr<UINavigationController> weak = keep;
  context->setCompletion([weak, serial](bool didComplete) {
    if (!didComplete) {
      static bool logged = false;
      if (!logged)
        NSLog(
            QStringLiteral("UINavigationController: cancelling a push or pop is not built; the transition completes"));
      logged = true;
    }
    if (const auto self = weak.lock()) self->completeTransition(serial);
  });
  context->startCompletionTimeout(m_transition->operation == UINavigationControllerOperationPush
                                      ? QStringLiteral("UINavigationController push")
                                      : QStringLiteral("UINavigationController pop"));
  m_transition->context = context;
  animator->animateTransition(context);
}

// Appearance first: the views then enter and leave the window quietly.
void UINavigationController::beginAppearance(Transition &t) {
  if (t.began) return;
  t.began = true;
  if (t.from) {
    setMoving(*t.from, false, contains(t.removed, t.from));
    t.from->beginAppearanceTransitionAnimated(false, t.animated);
  }
  if (t.to) {
    setMoving(*t.to, contains(t.added, t.to), false);
    t.to->beginAppearanceTransitionAnimated(true, t.animated);
  }
  m_appearedTop = t.to;
}

void UINavigationController::slide(const Transition &t) {
  const UIViewPtr fromView = t.from->view(), toView = t.to->view();
  const CGRect toFrame = toView->frame(), fromFrame = fromView->frame();
  const CGFloat width = m_transitionView->bounds().size.width;
  const bool push = t.operation == UINavigationControllerOperationPush;
  const CGFloat shift = std::round(width * kUnderneathShift);
  const CGPoint fromStart = fromView->layer()->position();
  UIView::performWithoutAnimation([&] {
    if (push)
      m_transitionView->insertSubviewAboveSubview(toView, fromView);
    else
      m_transitionView->insertSubviewBelowSubview(toView, fromView);
    toView->setFrame(CGRectOffset(toFrame, push ? width : -shift, 0));
  });
  const CGPoint toStart = toView->layer()->position();
  const std::weak_ptr<UINavigationController> weak = self();
  const std::uint64_t serial = t.serial;
  if (!UIView::areAnimationsEnabled()) {
    // As an animation block with animations off: the pages jump, and the slide ends on the next turn.
    UIView::performWithoutAnimation([&] {
      toView->setFrame(toFrame);
      fromView->setFrame(CGRectOffset(fromFrame, push ? -shift : width, 0));
    });
    NSRunLoop::mainRunLoop()->post([weak, serial] {
      if (const auto self = weak.lock()) self->completeTransition(serial);
    });
    return;
  }
  UIView::performWithoutAnimation([&] {
    toView->setFrame(toFrame);
    fromView->setFrame(CGRectOffset(fromFrame, push ? -shift : width, 0));
  });
  const UIWindowPtr window = view()->window();
  const std::shared_ptr<UIScreen> screen = window ? window->screen() : nullptr;
  const CGFloat scale = (screen ? screen : UIScreen::mainScreen())->scale();
  auto ended = std::make_shared<SlideEnd>(2, [weak, serial] {
    if (const auto self = weak.lock()) self->completeTransition(serial);
  });
  for (const auto &[moving, start] : {std::pair{toView, toStart}, std::pair{fromView, fromStart}}) {
    auto move = std::make_shared<SlideMove>(scale);
    move->setKeyPath(QStringLiteral("position"));
    move->setFromValue(QVariant::fromValue(start));
    move->setToValue(QVariant::fromValue(moving->layer()->position()));
    move->setDuration(kSlideDuration);
    move->setTimingFunction(CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionEaseInEaseOut));
    move->setDelegate(ended);
    moving->layer()->addAnimationForKey(move, QStringLiteral("position"));
  }
}

void UINavigationController::finishTransition() {
  if (!m_transition) return;
  if (const auto context = m_transition->context) {
    // The animator's own completion comes later and is ignored then.
    for (const UIViewControllerPtr &c : {m_transition->from, m_transition->to})
      if (c && c->isViewLoaded()) c->view()->layer()->removeAllAnimations();
    context->completeTransition(true);
    return;
  }
  for (const UIViewControllerPtr &c : {m_transition->from, m_transition->to})
    if (c && c->isViewLoaded()) c->view()->layer()->removeAllAnimations();
  completeTransition(m_transition->serial);
}

void UINavigationController::completeTransition(std::uint64_t serial) {
  if (!m_transition || m_transition->serial != serial) return;
  const auto keep = self();
  Transition t = std::move(*m_transition);
  m_transition.reset();
  if (isViewLoaded()) {
    UIView::performWithoutAnimation([&] {
      if (t.from && t.from != t.to && t.from->isViewLoaded()) {
        const UIViewPtr fromView = t.from->view();
        if (fromView->superview() == m_transitionView) fromView->removeFromSuperview();
        fromView->setTransform(CGAffineTransformIdentity);
      }
      // Whatever the animator left, the top's view ends in its place.
      if (const UIViewControllerPtr top = m_stack.empty() ? nullptr : m_stack.back()) placeContent(top, geometry());
    });
  }
  if (t.animator) t.animator->animationEnded(true);
  // Finished before it had begun (a push from a callback of its start): both sides still hear it.
  if (t.onScreen && isViewLoaded()) beginAppearance(t);
  if (t.onScreen) {
    if (t.from) t.from->endAppearanceTransition();
    if (t.to) t.to->endAppearanceTransition();
  }
  for (const UIViewControllerPtr &c : {t.from, t.to})
    if (c) setMoving(*c, false, false);
  for (const UIViewControllerPtr &c : t.removed)
    c->removeFromParentViewController();
  for (const UIViewControllerPtr &c : t.added)
    if (c->parentViewController() == keep) c->didMoveToParentViewController(keep);
  if (t.onScreen)
    if (const auto d = delegate()) d->didShowViewControllerAnimated(keep, t.to, t.animated);
}

// Appearance of the stack as a whole: the top hears it.

void UINavigationController::viewWillAppear(bool animated) {
  UIViewController::viewWillAppear(animated);
  finishTransition();
  const UIViewControllerPtr top = topViewController();
  if (!top) return;
  if (const auto d = delegate()) d->willShowViewControllerAnimated(self(), top, animated);
  m_appearedTop = top;
  top->beginAppearanceTransitionAnimated(true, animated);
}

void UINavigationController::viewDidAppear(bool animated) {
  UIViewController::viewDidAppear(animated);
  const UIViewControllerPtr top = topViewController();
  const UIViewControllerPtr appeared = m_appearedTop.lock();
  // The stack changed between will and did: the one that began ends, and the top appears.
  if (appeared && appeared != top) {
    appeared->endAppearanceTransition();
    appeared->beginAppearanceTransitionAnimated(false, false);
    appeared->endAppearanceTransition();
    if (top) top->beginAppearanceTransitionAnimated(true, false);
  }
  m_appearedTop = top;
  if (!top) return;
  top->endAppearanceTransition();
  if (const auto d = delegate()) d->didShowViewControllerAnimated(self(), top, animated);
}

void UINavigationController::viewWillDisappear(bool animated) {
  UIViewController::viewWillDisappear(animated);
  finishTransition();
  if (const UIViewControllerPtr top = topViewController()) {
    m_appearedTop = top;
    top->beginAppearanceTransitionAnimated(false, animated);
  }
}

void UINavigationController::viewDidDisappear(bool animated) {
  UIViewController::viewDidDisappear(animated);
  const UIViewControllerPtr top = topViewController();
  if (const UIViewControllerPtr appeared = m_appearedTop.lock(); appeared && appeared != top) {
    appeared->endAppearanceTransition();
    if (top) top->beginAppearanceTransitionAnimated(false, false);
  }
  m_appearedTop.reset();
  if (top) top->endAppearanceTransition();
}

UIViewControllerPtr UINavigationController::childViewControllerForStatusBarHidden() const {
  return m_stack.empty() ? nullptr : m_stack.back();
}

UIViewControllerPtr UINavigationController::childViewControllerForStatusBarStyle() const {
  // A shown bar decides the style; without it the top does.
  return m_navigationBarHidden && !m_stack.empty() ? m_stack.back() : nullptr;
}

// Views and bars.

void UINavigationController::loadView() {
  const std::weak_ptr<UINavigationController> weak = self();
  const auto container = UILayoutContainerView::containerFor(self(), [weak] {
    if (const auto self = weak.lock()) self->layoutContainer();
  });
  m_transitionView = container->contentView();
  m_transitionView->setClipsToBounds(true);
  container->addSubview(navigationBar());
  setView(container);
  takePendingRoot();
  if (!m_toolbarHidden) container->addSubview(toolbar());
  if (const UIViewControllerPtr top = m_stack.empty() ? nullptr : m_stack.back())
    UIView::performWithoutAnimation([&] { placeContent(top, geometry()); });
}

std::shared_ptr<UINavigationBar> UINavigationController::navigationBar() {
  if (!m_navigationBar) {
    m_navigationBar = m_navigationBarClass ? m_navigationBarClass() : nullptr;
    if (!m_navigationBar) m_navigationBar = std::make_shared<UINavigationBar>();
    if (!m_barDelegate) m_barDelegate = std::make_shared<_UINavigationBarDelegate>(this);
    m_navigationBar->setDelegate(std::static_pointer_cast<UINavigationBarDelegate>(m_barDelegate));
    m_navigationBar->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    m_navigationBar->setHidden(m_navigationBarHidden);
    updateBarItems(false);
  }
  return m_navigationBar;
}

std::shared_ptr<UIToolbar> UINavigationController::toolbar() {
  if (!m_toolbar) {
    m_toolbar = m_toolbarClass ? m_toolbarClass() : nullptr;
    if (!m_toolbar) m_toolbar = std::make_shared<UIToolbar>();
    if (!m_barDelegate) m_barDelegate = std::make_shared<_UINavigationBarDelegate>(this);
    m_toolbar->setDelegate(std::static_pointer_cast<UIToolbarDelegate>(m_barDelegate));
    m_toolbar->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
    m_toolbar->setHidden(m_toolbarHidden);
    updateToolbarItems(false);
  }
  return m_toolbar;
}

void UINavigationController::updateBarItems(bool animated) {
  if (!m_navigationBar) return;
  std::vector<std::shared_ptr<UINavigationItem>> items;
  items.reserve(m_stack.size());
  for (const UIViewControllerPtr &c : m_stack)
    items.push_back(c->navigationItem());
  m_navigationBar->setItemsAnimated(items, animated);
}

void UINavigationController::updateToolbarItems(bool animated) {
  if (!m_toolbar) return;
  m_toolbar->setItemsAnimated(m_stack.empty() ? std::vector<UIBarButtonItemPtr>{} : m_stack.back()->toolbarItems(),
                              animated);
}

void UINavigationController::observeToolbarItems(const UIViewControllerPtr &controller, bool observe) {
  if (!observe) {
    const auto at = std::find_if(m_toolbarObservers.begin(), m_toolbarObservers.end(),
                                 [&](const auto &o) { return o.first == controller.get(); });
    if (at == m_toolbarObservers.end()) return;
    controller->removeToolbarItemsObserver(at->second);
    m_toolbarObservers.erase(at);
    return;
  }
  // The top's changes reach the toolbar.
  const std::weak_ptr<UINavigationController> weak = self();
  const std::weak_ptr<UIViewController> weakController = controller;
  const NSInteger token = controller->addToolbarItemsObserver([weak, weakController](bool animated) {
    const auto self = weak.lock();
    const auto c = weakController.lock();
    if (self && c && !self->m_stack.empty() && self->m_stack.back() == c) self->updateToolbarItems(animated);
  });
  m_toolbarObservers.emplace_back(controller.get(), token);
}

void UINavigationController::setNavigationBarHiddenAnimated(bool hidden, bool animated) {
  setBarHidden(false, hidden, animated);
}

void UINavigationController::setToolbarHiddenAnimated(bool hidden, bool animated) {
  setBarHidden(true, hidden, animated);
}

void UINavigationController::setBarHidden(bool isToolbar, bool hidden, bool animated) {
  bool &flag = isToolbar ? m_toolbarHidden : m_navigationBarHidden;
  if (flag == hidden) return;
  flag = hidden;
  const UIViewPtr bar = isToolbar ? UIViewPtr(toolbar()) : UIViewPtr(navigationBar());
  if (!isViewLoaded()) {
    bar->setHidden(hidden);
    return;
  }
  if (!bar->superview()) view()->addSubview(bar);
  const bool animate = animated && view()->window();
  if (!animate) {
    bar->setHidden(hidden);
    layoutContainer();
    return;
  }
  // Slides from where it was hidden (or shown) to where it now belongs; hides once out of sight.
  bar->setHidden(false);
  const std::weak_ptr<UINavigationController> weak = self();
  UIView::animateWithDurationDelayOptionsAnimationsCompletion(
      UINavigationControllerHideShowBarDuration, 0, UIViewAnimationOptionBeginFromCurrentState,
      [this] { layoutContainer(); },
      [weak, isToolbar](bool) {
        const auto self = weak.lock();
        if (!self) return;
        const UIViewPtr bar = isToolbar ? UIViewPtr(self->m_toolbar) : UIViewPtr(self->m_navigationBar);
        if (bar) bar->setHidden(isToolbar ? self->m_toolbarHidden : self->m_navigationBarHidden);
      });
}

// Layout.

UINavigationController::Geometry UINavigationController::geometry() {
  Geometry g;
  const CGRect b = view()->bounds();
  const CGFloat status = std::static_pointer_cast<UILayoutContainerView>(view())->statusBarOverlap();
  const CGFloat barHeight = navigationBar()->sizeThatFits({b.size.width, 0}).height;
  m_barDelegate->m_topAttached = status > 0;
  g.bar = m_navigationBarHidden ? CGRectMake(0, -barHeight, b.size.width, barHeight)
                                : CGRectMake(0, status, b.size.width, barHeight);
  // Above what covers this controller's own bottom (a tab bar).
  const CGFloat below = bottomLayoutGuide().length();
  const CGFloat toolbarHeight = m_toolbar ? m_toolbar->sizeThatFits({b.size.width, 0}).height : barHeight;
  g.toolbar = m_toolbarHidden ? CGRectMake(0, b.size.height, b.size.width, toolbarHeight)
                              : CGRectMake(0, b.size.height - below - toolbarHeight, b.size.width, toolbarHeight);
  g.coveredTop = std::max({m_navigationBarHidden ? status : CGRectGetMaxY(g.bar), topLayoutGuide().length()});
  g.coveredBottom = std::max(m_toolbarHidden ? 0 : b.size.height - g.toolbar.origin.y, below);
  return g;
}

CGRect UINavigationController::contentFrameFor(const UIViewControllerPtr &c, const Geometry &g) {
  const CGRect b = m_transitionView->bounds();
  const NSUInteger edges = c->edgesForExtendedLayout();
  CGFloat top = 0, bottom = b.size.height;
  const bool barShown = !m_navigationBarHidden;
  const bool underBar = !barShown || m_navigationBar->isTranslucent() || c->extendedLayoutIncludesOpaqueBars();
  if (barShown && (!(edges & UIRectEdgeTop) || !underBar)) top = CGRectGetMaxY(g.bar);
  const bool toolbarShown = !m_toolbarHidden;
  const bool underToolbar = !toolbarShown || m_toolbar->isTranslucent() || c->extendedLayoutIncludesOpaqueBars();
  if (!(edges & UIRectEdgeBottom) || !underToolbar) bottom -= g.coveredBottom;
  return CGRectMake(0, top, b.size.width, std::max(CGFloat(0), bottom - top));
}

void UINavigationController::placeContent(const UIViewControllerPtr &c, const Geometry &g) {
  const UIViewPtr &v = c->view();
  const CGRect frame = contentFrameFor(c, g);
  v->setFrame(frame);
  if (v->superview() != m_transitionView) m_transitionView->addSubview(v);
  c->setLayoutGuideLengths(
      std::max(CGFloat(0), g.coveredTop - frame.origin.y),
      std::max(CGFloat(0), CGRectGetMaxY(frame) - (m_transitionView->bounds().size.height - g.coveredBottom)));
}

void UINavigationController::layoutContainer() {
  if (!isViewLoaded()) return;
  const CGRect b = view()->bounds();
  const Geometry g = geometry();
  m_transitionView->setFrame(b);
  navigationBar()->setFrame(g.bar);
  if (m_toolbar) m_toolbar->setFrame(g.toolbar);
  // During a transition the animation owns the views' frames.
  if (m_transition) return;
  if (const UIViewControllerPtr top = m_stack.empty() ? nullptr : m_stack.back()) placeContent(top, g);
}
