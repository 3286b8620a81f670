#pragma once
// A navigation controller for modal form flows: the keyboard goes when a text field resigns, even
// while the controller is presented as a form sheet.

#include "UIKit/UINavigationController.h"

#include <memory>

class EDModalNavigationViewController;
using EDModalNavigationViewControllerPtr = std::shared_ptr<EDModalNavigationViewController>;

class EDModalNavigationViewController : public UINavigationController {
public:
  EDModalNavigationViewController();
  explicit EDModalNavigationViewController(const UIViewControllerPtr &rootViewController);
  EDModalNavigationViewController(const QString &nibName, const std::shared_ptr<NSBundle> &bundle);

  bool disablesAutomaticKeyboardDismissal() const override { return false; }
};
