#pragma once
// Switching every tab of a tab bar controller at once, and hiding or showing its bar.

#include "UIKit/UITabBarController.h"

namespace ED {
void enableAllTabBarItems(const UITabBarControllerPtr &controller);
void disableAllTabBarItems(const UITabBarControllerPtr &controller);

// The bar slides away and back (the platform's own tab-bar hiding).
void spi_hideTabBar(const UITabBarControllerPtr &controller);
void spi_showTabBar(const UITabBarControllerPtr &controller);
} // namespace ED
