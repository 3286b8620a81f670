#include "StoreUI/KUViewControllerFactory.h"

#include "StoreUI/KUNetworkLockoutViewController.h"
#include "StoreUI/KUPlaceholderViewController.h"
#include "StoreUI/KUStorePageViewController.h"
#include "StoreUI/KUStructuredPageViewController.h"
#include "StoreUI/KUWebViewController.h"

UIViewControllerPtr KUViewControllerFactory::newPlaceholderViewController() {
  return std::make_shared<KUPlaceholderViewController>();
}

UIViewControllerPtr KUViewControllerFactory::newViewControllerForPage(const KUStorePagePtr &, NSInteger type) {
  switch (type) {
  case KUPageTypeStructured:
    return std::make_shared<KUStructuredPageViewController>();
  case KUPageTypeWeb:
    return std::make_shared<KUWebViewController>();
  default:
    return nullptr;
  }
}

std::shared_ptr<KUStorePageViewController> KUViewControllerFactory::newStorePageViewControllerWithSection(
    const KUStoreSectionPtr &section) {
  return std::make_shared<KUStorePageViewController>(section);
}

std::shared_ptr<KUNetworkLockoutViewController> KUViewControllerFactory::newNetworkLockoutViewControllerWithSection(
    const KUStoreSectionPtr &) {
  return std::make_shared<KUNetworkLockoutViewController>();
}
