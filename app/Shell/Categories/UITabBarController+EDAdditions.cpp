#include "Shell/Categories/UITabBarController+EDAdditions.h"

#include "UIKit/UITabBar.h"
#include "UIKit/UITabBarItem.h"

namespace {
void EDTabBarControllerAdditions_setAllEnabled(const UITabBarControllerPtr &controller, bool enabled) {
  if (!controller) return;
  for (const auto &item : controller->tabBar()->items())
    item->setEnabled(enabled);
}
} // namespace

namespace ED {
void enableAllTabBarItems(const UITabBarControllerPtr &controller) {
  EDTabBarControllerAdditions_setAllEnabled(controller, true);
}
void disableAllTabBarItems(const UITabBarControllerPtr &controller) {
  EDTabBarControllerAdditions_setAllEnabled(controller, false);
}

void spi_hideTabBar(const UITabBarControllerPtr &controller) {
  if (controller) controller->setTabBarHiddenAnimated(true, true);
}
void spi_showTabBar(const UITabBarControllerPtr &controller) {
  if (controller) controller->setTabBarHiddenAnimated(false, true);
}
} // namespace ED
