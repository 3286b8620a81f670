#pragma once
// Drives the Info tab's navigation stack on the phone: a tapped row shows its page in the list's
// page area and pushes that, and every pushed screen gets the theme's back button.

#include "Controllers/Courses/EDInfoBrowseViewController.h"

#include "UIKit/UINavigationController.h"
#include "UIKit/UITabBarController.h"

#include <memory>

class EDNotebookViewController;

class EDInfoViewControllerHelper : public EDTableViewControllerDelegate,
                                   public UIActionTarget,
                                   public std::enable_shared_from_this<EDInfoViewControllerHelper> {
public:
  std::shared_ptr<EDNotebookViewController> parent() const { return m_parent.lock(); }
  void setParent(const std::weak_ptr<EDNotebookViewController> &parent) { m_parent = parent; }
  std::shared_ptr<UINavigationController> navController() const { return m_navController.lock(); }
  void setNavController(const std::weak_ptr<UINavigationController> &c) { m_navController = c; }
  std::shared_ptr<UITabBarController> tabController() const { return m_tabController.lock(); }
  void setTabController(const std::weak_ptr<UITabBarController> &c) { m_tabController = c; }
  EDInfoBrowseViewControllerPtr infoController() const { return m_infoController.lock(); }
  // The helper becomes the list's delegate in place of the list itself.
  void setInfoController(const EDInfoBrowseViewControllerPtr &controller);

  void tableViewControllerDidSelectCellAtIndex(EDTableViewController *controller, const UITableViewCellPtr &cell,
                                               NSUInteger index) override;
  // From the phone notebook's navigation delegate, for the Info stack.
  void willShowViewController(const UIViewControllerPtr &viewController, bool animated);
  void onBackButtonClick(const UIActionTargetPtr &sender);
  bool performActionWithSenderForEvent(const QString &action, const UIActionTargetPtr &sender,
                                       const std::shared_ptr<UIEvent> &event) override;

private:
  std::weak_ptr<EDNotebookViewController> m_parent;
  std::weak_ptr<UINavigationController> m_navController;
  std::weak_ptr<UITabBarController> m_tabController;
  std::weak_ptr<EDInfoBrowseViewController> m_infoController;
};
