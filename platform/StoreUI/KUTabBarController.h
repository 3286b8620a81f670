#pragma once
// The store's tab bar: one tab per section of the store, each a navigation stack whose root the
// client controller makes for the section.

#include "StoreUI/KUStoreSection.h"

#include "UIKit/UITabBarController.h"

#include <vector>

class KUTabBarController : public UITabBarController {
public:
  const std::vector<KUStoreSectionPtr> &sections() const { return m_sections; }
  void setSections(const std::vector<KUStoreSectionPtr> &sections) { m_sections = sections; }
  // The tab's stack of the section with this identifier; null for none.
  UIViewControllerPtr viewControllerForSectionIdentifier(const QString &identifier) const;

private:
  std::vector<KUStoreSectionPtr> m_sections;
};
using KUTabBarControllerPtr = std::shared_ptr<KUTabBarController>;
