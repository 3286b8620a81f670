#include "Shell/Categories/UITabBarController+SPI_UITabBarController.h"

namespace ED {
void spi_hideTabBar(const UITabBarControllerPtr &controller) {
  if (controller) controller->setTabBarHiddenAnimated(true, true);
}
void spi_showTabBar(const UITabBarControllerPtr &controller) {
  if (controller) controller->setTabBarHiddenAnimated(false, true);
}
} // namespace ED
