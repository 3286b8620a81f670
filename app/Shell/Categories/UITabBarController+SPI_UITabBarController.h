#pragma once
// Hiding and showing a tab bar controller's bar.

#include "UIKit/UITabBarController.h"

namespace ED {
// The bar slides away and back (the platform's own tab-bar hiding).
void spi_hideTabBar(const UITabBarControllerPtr &controller);
void spi_showTabBar(const UITabBarControllerPtr &controller);
} // namespace ED
