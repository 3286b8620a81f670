#include "Controllers/Courses/EDInfoViewControllerHelper.h"

#include "Controllers/Notebook/EDNotebookViewController.h"
#include "Shell/Theme/EDThemeNotebook.h"

#include "UIKit/UINavigationItem.h"

namespace {
const QString EDInfoViewControllerHelper_back = QStringLiteral("onBackButtonClick:");
} // namespace

void EDInfoViewControllerHelper::setInfoController(const EDInfoBrowseViewControllerPtr &controller) {
  m_infoController = controller;
  if (controller) controller->setDelegate(std::static_pointer_cast<EDTableViewControllerDelegate>(shared_from_this()));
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
  const auto owner = parent();
  auto theme = std::dynamic_pointer_cast<EDThemeNotebook>(owner ? owner->theme() : nullptr);
  if (!theme) theme = EDThemeNotebook::sharedTheme();
  viewController->navigationItem()->setLeftBarButtonItemAnimated(
      theme->backButtonItemWithTitle(navigation->title(), shared_from_this(), EDInfoViewControllerHelper_back),
      animated);
}

void EDInfoViewControllerHelper::onBackButtonClick(const UIActionTargetPtr &) {
  if (const auto navigation = navController()) navigation->popViewControllerAnimated(true);
}

bool EDInfoViewControllerHelper::performActionWithSenderForEvent(const QString &action, const UIActionTargetPtr &sender,
                                                                 const std::shared_ptr<UIEvent> &event) {
  if (action == EDInfoViewControllerHelper_back) {
    onBackButtonClick(sender);
    return true;
  }
  return UIActionTarget::performActionWithSenderForEvent(action, sender, event);
}
