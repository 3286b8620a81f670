#include "Shell/Controllers/EDModalNavigationViewController.h"

#include "Shell/Controllers/UINavigationController+DelegateAutomaticKeyboardDismissal.h"

EDModalNavigationViewController::EDModalNavigationViewController() { ED::installDelegateAutomaticKeyboardDismissal(); }

EDModalNavigationViewController::EDModalNavigationViewController(const UIViewControllerPtr &rootViewController)
    : UINavigationController(rootViewController) {
  ED::installDelegateAutomaticKeyboardDismissal();
}

EDModalNavigationViewController::EDModalNavigationViewController(const QString &nibName,
                                                                 const std::shared_ptr<NSBundle> &bundle)
    : UINavigationController(nibName, bundle) {
  ED::installDelegateAutomaticKeyboardDismissal();
}
