#include "ViewControllers/UIViewController+qv_UIViewControllerContaining.h"

#include "Foundation/NSException.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UITabBarController.h"

namespace QV {

namespace {

UIViewControllerPtr topmostAncestor(UIViewController &controller) {
  auto top = std::static_pointer_cast<UIViewController>(controller.shared_from_this());
  while (UIViewControllerPtr parent = top->parentViewController())
    top = parent;
  return top;
}

} // namespace

UIViewControllerPtr qv_parentViewController(const UIViewController &controller) {
  return controller.parentViewController();
}

const std::vector<UIViewControllerPtr> &qv_childViewControllers(const UIViewController &controller) {
  return controller.childViewControllers();
}

void qv_addChildViewController(UIViewController &parent, const UIViewControllerPtr &child) {
  parent.addChildViewController(child);
}

void qv_removeFromParentViewController(UIViewController &controller) { controller.removeFromParentViewController(); }

void qv_removeChildViewController(UIViewController &parent, const UIViewControllerPtr &child) {
  (void)parent, (void)child;
  NSException::raise(NSInternalInconsistencyException,
                     QStringLiteral("qv_removeChildViewController: is never called over the platform's containment"));
}

void qv_presentModalViewControllerAnimated(UIViewController &controller, const UIViewControllerPtr &modal,
                                           bool animated) {
  topmostAncestor(controller)->presentModalViewControllerAnimated(modal, animated);
}

void qv_dismissModalViewControllerAnimated(UIViewController &controller, bool animated) {
  topmostAncestor(controller)->dismissModalViewControllerAnimated(animated);
}

bool canHostChildViewControllers(const UIViewController &controller) {
  return !dynamic_cast<const UITabBarController *>(&controller) &&
         !dynamic_cast<const UINavigationController *>(&controller);
}

} // namespace QV
