#pragma once
// A navigation controller with an opaque bar whose top screen decides rotation.

#include "UIKit/UINavigationController.h"

#include <memory>

class EDNavigationController;
using EDNavigationControllerPtr = std::shared_ptr<EDNavigationController>;

class EDNavigationController : public UINavigationController {
public:
  EDNavigationController();
  explicit EDNavigationController(const UIViewControllerPtr &rootViewController);
  EDNavigationController(NavigationBarClass navigationBarClass, ToolbarClass toolbarClass);

  void viewDidLoad() override;
  // The top screen's answers; the base's while the stack is empty.
  bool shouldAutorotate() const override;
  NSUInteger supportedInterfaceOrientations() const override;
  UIInterfaceOrientation preferredInterfaceOrientationForPresentation() const override;

private:
  UIViewControllerPtr top() const;
};
