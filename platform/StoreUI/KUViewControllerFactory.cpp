#include "StoreUI/KUViewControllerFactory.h"

#include "StoreUI/KUNetworkLockoutViewController.h"
#include "StoreUI/KUPlaceholderViewController.h"
#include "StoreUI/KUWebPageViewController.h"

UIViewControllerPtr KUViewControllerFactory::newPlaceholderViewController() {
  return std::make_shared<KUPlaceholderViewController>();
}

std::shared_ptr<KUWebPageViewController> KUViewControllerFactory::newWebPageViewController(
    const std::shared_ptr<KUScriptInterface> &scriptInterface) {
  return std::make_shared<KUWebPageViewController>(scriptInterface ? scriptInterface
                                                                   : std::make_shared<KUScriptInterface>());
}

UIViewControllerPtr KUViewControllerFactory::newNetworkLockoutViewController(bool offline, const QString &reason) {
  return std::make_shared<KUNetworkLockoutViewController>(
      offline ? QStringLiteral("Cannot Connect to Store") : QStringLiteral("Cannot Open Page"), reason);
}
