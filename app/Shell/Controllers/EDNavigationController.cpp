#include "Shell/Controllers/EDNavigationController.h"

#include "Shell/Controllers/UINavigationController+DelegateAutomaticKeyboardDismissal.h"
#include "UIKit/UINavigationBar.h"

EDNavigationController::EDNavigationController() { ED::installDelegateAutomaticKeyboardDismissal(); }

EDNavigationController::EDNavigationController(const UIViewControllerPtr &rootViewController)
    : UINavigationController(rootViewController) {
  ED::installDelegateAutomaticKeyboardDismissal();
}

EDNavigationController::EDNavigationController(NavigationBarClass navigationBarClass, ToolbarClass toolbarClass)
    : UINavigationController(std::move(navigationBarClass), std::move(toolbarClass)) {
  ED::installDelegateAutomaticKeyboardDismissal();
}

void EDNavigationController::viewDidLoad() {
  UINavigationController::viewDidLoad();
  navigationBar()->setTranslucent(false);
}

UIViewControllerPtr EDNavigationController::top() const {
  // The platform takes a root given at creation on first use; asking for the top is such a use.
  return const_cast<EDNavigationController *>(this)->topViewController();
}

// An empty stack would answer no orientation at all, which the platform cannot rotate to.
bool EDNavigationController::shouldAutorotate() const {
  const UIViewControllerPtr t = top();
  return t ? t->shouldAutorotate() : UINavigationController::shouldAutorotate();
}

NSUInteger EDNavigationController::supportedInterfaceOrientations() const {
  const UIViewControllerPtr t = top();
  return t ? t->supportedInterfaceOrientations() : UINavigationController::supportedInterfaceOrientations();
}

UIInterfaceOrientation EDNavigationController::preferredInterfaceOrientationForPresentation() const {
  const UIViewControllerPtr t = top();
  return t ? t->preferredInterfaceOrientationForPresentation()
           : UINavigationController::preferredInterfaceOrientationForPresentation();
}
