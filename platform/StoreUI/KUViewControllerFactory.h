#pragma once
// Makes the pages a store page shows inside itself: the placeholder while it loads, the page host
// once its HTML has come, and the lockout when it cannot be shown. An application may give the
// client controller a factory of its own that makes other kinds.

#include "StoreUI/KUScriptInterface.h"

#include "UIKit/UIViewController.h"

#include <memory>

class KUWebPageViewController;

class KUViewControllerFactory {
public:
  virtual ~KUViewControllerFactory() = default;

  virtual UIViewControllerPtr newPlaceholderViewController();
  virtual std::shared_ptr<KUWebPageViewController> newWebPageViewController(
      const std::shared_ptr<KUScriptInterface> &scriptInterface);
  // Without a network (`offline`) or for another failure, with the reason shown under the title.
  virtual UIViewControllerPtr newNetworkLockoutViewController(bool offline, const QString &reason);
};
using KUViewControllerFactoryPtr = std::shared_ptr<KUViewControllerFactory>;
