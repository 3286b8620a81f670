#pragma once
// Makes the pages a store page shows inside itself: the placeholder while it loads, a controller
// for the page once it has come (by its page type), and the lockout when it cannot be shown; and
// the store page of a section. An application may give the client controller a factory of its own
// that makes other kinds.

#include "StoreUI/KUStorePage.h"
#include "StoreUI/KUStoreSection.h"

#include "UIKit/UIViewController.h"

#include <memory>

class KUNetworkLockoutViewController;
class KUStorePageViewController;

class KUViewControllerFactory {
public:
  virtual ~KUViewControllerFactory() = default;

  virtual UIViewControllerPtr newPlaceholderViewController();
  // newViewControllerForPage:ofType: — the base: a structured page for a structured document, the
  // page host for a web page; null for a type it does not know. What it makes shows the page
  // (KUStorePageContent).
  virtual UIViewControllerPtr newViewControllerForPage(const KUStorePagePtr &page, NSInteger type);
  // newStorePageViewControllerWithSection:
  virtual std::shared_ptr<KUStorePageViewController> newStorePageViewControllerWithSection(
      const KUStoreSectionPtr &section);
  // newNetworkLockoutViewControllerWithSection: — the base's has no localization bundle (its own
  // texts).
  virtual std::shared_ptr<KUNetworkLockoutViewController> newNetworkLockoutViewControllerWithSection(
      const KUStoreSectionPtr &section);
};
using KUViewControllerFactoryPtr = std::shared_ptr<KUViewControllerFactory>;
