#pragma once
// The stack of search pages, its bar hidden. In the tablet's form sheet it lets the keyboard go
// whenever the field stops being first responder: a selected result waits for that.

#include "UIKit/UINavigationController.h"

class EDSearchNavigationController : public UINavigationController {
public:
  using UINavigationController::UINavigationController;
  bool disablesAutomaticKeyboardDismissal() const override { return false; }
};
