#include "Shell/Controllers/UINavigationController+DelegateAutomaticKeyboardDismissal.h"

#include <mutex>

bool ED::disablesAutomaticKeyboardDismissal(const UINavigationController &navigationController) {
  // The platform takes a root given at creation on first use; asking for the top is such a use.
  const UIViewControllerPtr top = const_cast<UINavigationController &>(navigationController).topViewController();
  if (!top) return navigationController.UIViewController::disablesAutomaticKeyboardDismissal();
  return top->disablesAutomaticKeyboardDismissal();
}

void ED::installDelegateAutomaticKeyboardDismissal() {
  static std::once_flag installed;
  std::call_once(installed, [] {
    UINavigationController::setDisablesAutomaticKeyboardDismissalAnswer(
        [](const UINavigationController &n) { return ED::disablesAutomaticKeyboardDismissal(n); });
  });
}
