#pragma once
// The pages the store makes inside the application: its placeholder on a white gradient; a
// reviews listing for a structured page of reviews, the page host for a web page, and structured
// pages in grouped tables; the lockout with the application's own strings.

#include "StoreUI/KUViewControllerFactory.h"

class EDViewControllerFactory : public KUViewControllerFactory {
public:
  UIViewControllerPtr newPlaceholderViewController() override;
  UIViewControllerPtr newViewControllerForPage(const KUStorePagePtr &page, NSInteger type) override;
  std::shared_ptr<KUStorePageViewController> newStorePageViewControllerWithSection(
      const KUStoreSectionPtr &section) override;
  // The section is not used.
  std::shared_ptr<KUNetworkLockoutViewController> newNetworkLockoutViewControllerWithSection(
      const KUStoreSectionPtr &section) override;
};
