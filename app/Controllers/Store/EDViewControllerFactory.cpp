#include "Controllers/Store/EDViewControllerFactory.h"

#include "Controllers/Store/EDPlaceholderViewController.h"

#include "Foundation/NSBundle.h"
#include "Foundation/NSObjCRuntime.h"
#include "StoreUI/KUNetworkLockoutViewController.h"
#include "StoreUI/KUReviewsListingViewController.h"
#include "StoreUI/KUStorePageViewController.h"
#include "StoreUI/KUStructuredPageViewController.h"
#include "StoreUI/KUWebViewController.h"
#include "UIKit/UIColor.h"

UIViewControllerPtr EDViewControllerFactory::newPlaceholderViewController() {
  auto placeholder = std::make_shared<EDPlaceholderViewController>();
  placeholder->setDefaultBackgroundGradientColor(UIColor::whiteColor());
  return placeholder;
}

UIViewControllerPtr EDViewControllerFactory::newViewControllerForPage(const KUStorePagePtr &page, NSInteger type) {
  UIViewControllerPtr controller;
  if (type == KUPageTypeStructured && page && page->type() == KUStorePageObjectTypeReviews)
    controller = std::make_shared<KUReviewsListingViewController>();
  else if (type == KUPageTypeWeb)
    controller = std::make_shared<KUWebViewController>();
  else
    controller = KUViewControllerFactory::newViewControllerForPage(page, type);
  // By name, as the store framework knows its classes: a structured page of any kind counts.
  static const Class structuredPage = NSClassFromString(QStringLiteral("KUStructuredPageViewController"));
  if (controller && structuredPage && class_isSubclassOfClass(object_getClass(*controller), structuredPage))
    if (const auto structured = std::dynamic_pointer_cast<KUStructuredPageViewController>(controller))
      structured->setDataSourceClass(KUStructuredPageDataSourceClass::of<KUStructuredPageGroupedTableDataSource>());
  return controller;
}

std::shared_ptr<KUStorePageViewController> EDViewControllerFactory::newStorePageViewControllerWithSection(
    const KUStoreSectionPtr &section) {
  return std::make_shared<KUStorePageViewController>(section);
}

std::shared_ptr<KUNetworkLockoutViewController> EDViewControllerFactory::newNetworkLockoutViewControllerWithSection(
    const KUStoreSectionPtr &) {
  auto lockout = std::make_shared<KUNetworkLockoutViewController>();
  // The application's bundle: the lockout's strings are the application's own.
  lockout->setLocalizationBundle(NSBundle::mainBundle());
  return lockout;
}
