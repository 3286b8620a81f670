#pragma once
// Switching every tab of a tab bar controller at once (and, through the shim header, hiding or
// showing its bar).

#include "Shell/Categories/UITabBarController+SPI_UITabBarController.h"
#include "UIKit/UITabBarController.h"

namespace ED {
void enableAllTabBarItems(const UITabBarControllerPtr &controller);
void disableAllTabBarItems(const UITabBarControllerPtr &controller);
} // namespace ED
