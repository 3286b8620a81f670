#include "ViewControllers/QVTransitioningNavigationController.h"

#include "Transitions/QVSlideTransition.h"
#include "ViewControllers/UIViewController+QVAdditions.h"
#include "ViewControllers/UIViewController+qv_UIViewControllerContaining.h"

#include "Foundation/NSException.h"

#include <algorithm>

QVViewControllerTransitionPtr QVTransitioningNavigationController::newDefaultTransition() {
  auto slide = QVSlideTransition::transition();
  slide->setType(QVSlideTransitionTypeLeft);
  return slide;
}

QVTransitioningNavigationControllerPtr QVTransitioningNavigationController::initWithRootViewController(
    const UIViewControllerPtr &rootViewController, const QVViewControllerTransitionPtr &defaultTransition) {
  NSAssert(rootViewController != nullptr, "Invalid parameter not satisfying: %s", "rootViewController");
  auto controller = QVViewController::make<QVTransitioningNavigationController>(Private{});
  controller->m_rootViewController = rootViewController;
  controller->m_topViewController = rootViewController;
  controller->m_defaultTransition = defaultTransition ? defaultTransition : newDefaultTransition();
  QV::qv_addChildViewController(*controller, rootViewController);
  rootViewController->didMoveToParentViewController(controller);
  controller->storeViewControllers({rootViewController});
  return controller;
}

QVTransitioningNavigationControllerPtr QVTransitioningNavigationController::self() {
  return std::static_pointer_cast<QVTransitioningNavigationController>(shared_from_this());
}

void QVTransitioningNavigationController::storeViewControllers(std::vector<UIViewControllerPtr> controllers) {
  m_viewControllers = std::move(controllers);
  m_viewControllersObservers.notify(m_viewControllers);
}

bool QVTransitioningNavigationController::onStack(const UIViewControllerPtr &controller) const {
  return std::find(m_viewControllers.begin(), m_viewControllers.end(), controller) != m_viewControllers.end();
}

void QVTransitioningNavigationController::setViewControllers(const std::vector<UIViewControllerPtr> &controllers) {
  // An empty stack would leave nothing to show or pop to.
  NSAssert(!controllers.empty(), "ViewController must contain atleast one viewController");
  m_rootViewController = controllers.front();
  storeViewControllers(controllers);
}

void QVTransitioningNavigationController::viewDidLoad() {
  QVViewController::viewDidLoad();
  const UIViewPtr &top = m_topViewController->view();
  top->setFrame(view()->bounds());
  view()->addSubview(top);
}

void QVTransitioningNavigationController::viewDidLayoutSubviews() {
  QVViewController::viewDidLayoutSubviews();
  if (m_usesDidLayoutSubviews && m_topViewController) m_topViewController->view()->setFrame(view()->bounds());
}

bool QVTransitioningNavigationController::shouldAutorotateToInterfaceOrientation(
    UIInterfaceOrientation orientation) const {
  return QVViewController::shouldAutorotateToInterfaceOrientation(orientation) &&
         (!m_topViewController || m_topViewController->shouldAutorotateToInterfaceOrientation(orientation));
}

void QVTransitioningNavigationController::pushViewControllerAnimated(const UIViewControllerPtr &controller,
                                                                     bool animated) {
  pushViewControllerWithTransition(controller, pushTransitionForViewControllerAnimated(controller, animated));
}

void QVTransitioningNavigationController::pushViewControllerWithTransition(
    const UIViewControllerPtr &controller, const QVViewControllerTransitionPtr &transition) {
  NSParameterAssert(controller != nullptr);
  NSAssert(!onStack(controller), "Pushing the same view controller instance more than once is not supported (%@)",
           QV::description(*controller));
  auto stack = m_viewControllers;
  stack.push_back(controller);
  storeViewControllers(std::move(stack));
  updateViewControllersWithTransitionReverse(transition, false);
}

UIViewControllerPtr QVTransitioningNavigationController::popViewControllerAnimated(bool animated) {
  return popViewControllerWithTransition(popTransition(animated));
}

UIViewControllerPtr
QVTransitioningNavigationController::popViewControllerWithTransition(const QVViewControllerTransitionPtr &transition) {
  const std::size_t n = m_viewControllers.size();
  const UIViewControllerPtr target = m_viewControllers[n >= 2 ? n - 2 : 0];
  const auto popped = popToViewControllerWithTransition(target, transition);
  NSAssert(popped.size() <= 1, "Unexpected popped viewController count %lu", (unsigned long)popped.size());
  return popped.empty() ? nullptr : popped.front();
}

std::vector<UIViewControllerPtr> QVTransitioningNavigationController::popToRootViewControllerAnimated(bool animated) {
  return popToRootViewControllerWithTransition(popTransition(animated));
}

std::vector<UIViewControllerPtr> QVTransitioningNavigationController::popToRootViewControllerWithTransition(
    const QVViewControllerTransitionPtr &transition) {
  return popToViewControllerWithTransition(m_rootViewController, transition);
}

std::vector<UIViewControllerPtr>
QVTransitioningNavigationController::popToViewControllerAnimated(const UIViewControllerPtr &controller, bool animated) {
  return popToViewControllerWithTransition(controller, popTransition(animated));
}

std::vector<UIViewControllerPtr> QVTransitioningNavigationController::popToViewControllerWithTransition(
    const UIViewControllerPtr &controller, const QVViewControllerTransitionPtr &transition) {
  if (!controller || controller == m_topViewController) return {};
  const auto at = std::find(m_viewControllers.begin(), m_viewControllers.end(), controller);
  NSAssert(at != m_viewControllers.end(), "Tried to pop to a view controller that doesn't exist.");
  std::vector<UIViewControllerPtr> popped(at + 1, m_viewControllers.end());
  // The target is already the last element, on its way on screen: nothing to pop.
  if (popped.empty()) return {};
  m_poppedViewControllers = popped;
  for (const UIViewControllerPtr &c : popped)
    c->willMoveToParentViewController(nullptr);
  storeViewControllers({m_viewControllers.begin(), at + 1});
  updateViewControllersWithTransitionReverse(transition, true, popped, true);
  return popped;
}

UIViewControllerPtr QVTransitioningNavigationController::swapTopViewControllerWithViewControllerAnimated(
    const UIViewControllerPtr &controller, bool animated) {
  return swapTopViewControllerWithViewControllerWithTransition(
      controller, swapTransitionForViewControllerAnimated(controller, animated));
}

UIViewControllerPtr QVTransitioningNavigationController::swapTopViewControllerWithViewControllerWithTransition(
    const UIViewControllerPtr &controller, const QVViewControllerTransitionPtr &transition) {
  NSAssert(controller != nullptr, "Invalid parameter not satisfying: %s", "viewController");
  if (controller == m_topViewController) return nullptr;
  const UIViewControllerPtr former = m_topViewController;
  auto stack = m_viewControllers;
  const UIViewControllerPtr replaced = stack.back();
  stack.back() = controller;
  if (stack.size() == 1) m_rootViewController = controller;
  storeViewControllers(std::move(stack));
  updateViewControllersWithTransitionReverse(transition, false, {replaced});
  return former;
}

void QVTransitioningNavigationController::setViewControllersAnimated(
    const std::vector<UIViewControllerPtr> &controllers, bool animated) {
  NSAssert(!controllers.empty(), "ViewController must contain atleast one viewController");
  setViewControllersWithTransition(controllers, swapTransitionForViewControllerAnimated(controllers.back(), animated));
}

void QVTransitioningNavigationController::setViewControllersWithTransition(
    const std::vector<UIViewControllerPtr> &controllers, const QVViewControllerTransitionPtr &transition) {
  NSAssert(!controllers.empty(), "ViewController must contain atleast one viewController");
  std::vector<UIViewControllerPtr> dropped;
  for (const UIViewControllerPtr &c : m_viewControllers)
    if (std::find(controllers.begin(), controllers.end(), c) == controllers.end()) dropped.push_back(c);
  m_rootViewController = controllers.front();
  storeViewControllers(controllers);
  updateViewControllersWithTransitionReverse(transition, false, std::move(dropped));
}

QVViewControllerTransitionPtr QVTransitioningNavigationController::popTransition(bool animated) {
  return transitionForViewControllerAnimated(m_topViewController, animated);
}

QVViewControllerTransitionPtr
QVTransitioningNavigationController::pushTransitionForViewControllerAnimated(const UIViewControllerPtr &controller,
                                                                             bool animated) {
  return transitionForViewControllerAnimated(controller, animated);
}

QVViewControllerTransitionPtr
QVTransitioningNavigationController::swapTransitionForViewControllerAnimated(const UIViewControllerPtr &controller,
                                                                             bool animated) {
  return pushTransitionForViewControllerAnimated(controller, animated);
}

QVViewControllerTransitionPtr
QVTransitioningNavigationController::transitionForViewControllerAnimated(const UIViewControllerPtr &controller,
                                                                         bool animated) {
  QVViewControllerTransitionPtr transition;
  if (const auto kit = std::dynamic_pointer_cast<QVViewController>(controller)) transition = kit->transitionItem();
  if (!transition) transition = m_defaultTransition;
  if (transition) transition->setAnimated(animated);
  return transition;
}

void QVTransitioningNavigationController::updateViewControllersWithTransitionReverse(
    const QVViewControllerTransitionPtr &transition, bool reverse, std::vector<UIViewControllerPtr> leaving,
    bool told) {
  const QVViewControllerTransitionPtr queued = transitionFromViewControllerToViewControllerTransitionReverse(
      nullptr, m_viewControllers.back(), transition, reverse);
  if (!leaving.empty()) m_leaving.push_back({queued, std::move(leaving), told});
}

void QVTransitioningNavigationController::willShowViewControllerAnimated(const UIViewControllerPtr &controller,
                                                                         bool animated) {
  if (const auto d = delegate()) d->willShowViewControllerAnimated(self(), controller, animated);
}

void QVTransitioningNavigationController::didShowViewControllerAnimated(const UIViewControllerPtr &controller,
                                                                        bool animated) {
  if (const auto d = delegate()) d->didShowViewControllerAnimated(self(), controller, animated);
}

void QVTransitioningNavigationController::fireTransition(const QVViewControllerTransitionPtr &transition) {
  // A queued change starts from whatever is on top when its turn comes.
  if (!transition->fromViewController()) transition->setFromViewController(m_topViewController);
  if (transition->fromViewController() == transition->toViewController()) {
    // What it was to show is on top already (a change that ended on the same controller).
    releaseLeaving(transition);
    QVViewController::childTransitionWasDeclined(transition);
    return;
  }
  willShowViewControllerAnimated(transition->toViewController(), transition->animated());
  QVViewController::fireTransition(transition);
}

void QVTransitioningNavigationController::childTransitionDidComplete(const QVTransitionPtr &transition, bool finished) {
  const auto t = std::dynamic_pointer_cast<QVViewControllerTransition>(transition);
  if (t && t->toViewController()) {
    m_topViewController = t->toViewController();
    didShowViewControllerAnimated(m_topViewController, t->animated());
  }
  releaseLeaving(transition);
  QVViewController::childTransitionDidComplete(transition, finished);
}

void QVTransitioningNavigationController::childTransitionWasDeclined(const QVTransitionPtr &transition) {
  releaseLeaving(transition);
  QVViewController::childTransitionWasDeclined(transition);
}

void QVTransitioningNavigationController::releaseLeaving(const QVTransitionPtr &transition) {
  const auto at = std::find_if(m_leaving.begin(), m_leaving.end(),
                               [&](const Leaving &entry) { return entry.transition == transition; });
  if (at == m_leaving.end()) return;
  const std::vector<UIViewControllerPtr> leaving = std::move(at->controllers);
  const bool told = at->told;
  m_leaving.erase(at);
  if (m_poppedViewControllers == leaving) m_poppedViewControllers.clear();
  for (const UIViewControllerPtr &c : leaving) {
    // Pushed again, or still on screen: it stays.
    if (onStack(c) || c == m_topViewController || QV::qv_parentViewController(*c).get() != this) continue;
    if (c->isViewLoaded() && isViewLoaded() && c->view()->superview() == view()) c->view()->removeFromSuperview();
    if (!told) c->willMoveToParentViewController(nullptr);
    QV::qv_removeFromParentViewController(*c);
  }
}

namespace QV {

QVTransitioningNavigationControllerPtr transitioningNavigationController(const UIViewController &controller) {
  const UIViewControllerPtr parent = qv_parentViewController(controller);
  if (!parent) return nullptr;
  if (auto container = std::dynamic_pointer_cast<QVTransitioningNavigationController>(parent)) return container;
  return transitioningNavigationController(*parent);
}

} // namespace QV
