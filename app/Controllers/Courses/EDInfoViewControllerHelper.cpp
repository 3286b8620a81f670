#include "Controllers/Courses/EDInfoViewControllerHelper.h"

#include "UIKit/UINavigationItem.h"

void EDInfoViewControllerHelper::setInfoController(const EDInfoBrowseViewControllerPtr &controller) {
  m_infoController = controller;
  if (controller)
    controller->setDelegate(std::static_pointer_cast<EDTableViewControllerDelegate>(
        std::static_pointer_cast<EDInfoViewControllerHelper>(shared_from_this())));
}

void EDInfoViewControllerHelper::tableViewControllerDidSelectCellAtIndex(EDTableViewController *controller,
                                                                         const UITableViewCellPtr &cell,
                                                                         NSUInteger index) {
  const auto list = infoController();
  if (!list) return;
  list->tableViewControllerDidSelectCellAtIndex(controller, cell, index);
  if (const auto navigation = navController())
    navigation->pushViewControllerAnimated(list->infoDetailViewController(), true);
}

void EDInfoViewControllerHelper::willShowViewController(const UIViewControllerPtr &viewController, bool animated) {
  const auto navigation = navController();
  if (!navigation || !viewController || navigation->viewControllers().size() < 2) return;
  viewController->navigationItem()->setLeftBarButtonItemAnimated(backButtonItemWithTitle(navigation->title()),
                                                                 animated);
}
