#pragma once
// The store inside the application: a tab bar of store pages run by the store's client
// controller. The store pages make it and register the maker; until then make() logs once and
// answers nil (the store does not open).

#include "Foundation/NSURL.h"
#include "UIKit/UIViewController.h"
#include "UIKit/UIViewControllerTransitioning.h"

#include <functional>
#include <memory>

class EDStoreController;
using EDStoreControllerPtr = std::shared_ptr<EDStoreController>;

class EDStoreController {
public:
  using Maker = std::function<EDStoreControllerPtr()>;
  virtual ~EDStoreController() = default;

  // init, registered as the store's shared client controller, with the application's page factory.
  static EDStoreControllerPtr make();
  static void setMaker(Maker maker);

  // What the study screen pushes.
  virtual UIViewControllerPtr tabBarController() = 0;
  virtual bool isActive() const = 0;
  virtual void becomeActive() = 0;
  virtual void resignActive() = 0;
  virtual void tearDownUI() = 0;
  virtual void openClientURL(const NSURL &url) = 0;
};

// The scale-and-fade transition into and out of the store (registered with the store pages;
// without it the platform's push is used).
class EDStoreZoomAnimationController {
public:
  using Maker = std::function<UIViewControllerAnimatedTransitioningPtr(double duration, bool presenting)>;
  EDStoreZoomAnimationController() = delete;
  static UIViewControllerAnimatedTransitioningPtr make(double duration, bool presenting);
  static void setMaker(Maker maker);
};
