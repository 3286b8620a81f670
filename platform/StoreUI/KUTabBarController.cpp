#include "StoreUI/KUTabBarController.h"

UIViewControllerPtr KUTabBarController::viewControllerForSectionIdentifier(const QString &identifier) const {
  const auto &controllers = viewControllers();
  for (std::size_t i = 0; i < m_sections.size() && i < controllers.size(); ++i)
    if (m_sections[i]->identifier() == identifier) return controllers[i];
  return nullptr;
}
