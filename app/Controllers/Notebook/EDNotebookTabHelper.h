#pragma once
// What every companion of a phone notebook tab shares: its notebook, the tab's navigation stack
// and the tab container (all held weakly), and the back button that pops the stack one level.

#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UITabBarController.h"

#include <memory>

class EDNotebookViewController;
class EDNotebookTabHelper;
using EDNotebookTabHelperPtr = std::shared_ptr<EDNotebookTabHelper>;

class EDNotebookTabHelper : public UIActionTarget, public std::enable_shared_from_this<EDNotebookTabHelper> {
public:
  ~EDNotebookTabHelper() override = default;

  std::shared_ptr<EDNotebookViewController> parent() const { return m_parent.lock(); }
  void setParent(const std::weak_ptr<EDNotebookViewController> &parent) { m_parent = parent; }
  std::shared_ptr<UINavigationController> navController() const { return m_navController.lock(); }
  void setNavController(const std::weak_ptr<UINavigationController> &c) { m_navController = c; }
  std::shared_ptr<UITabBarController> tabController() const { return m_tabController.lock(); }
  void setTabController(const std::weak_ptr<UITabBarController> &c) { m_tabController = c; }

  // From the phone notebook's navigation delegate, for this tab's stack.
  virtual void willShowViewController(const UIViewControllerPtr &viewController, bool animated) = 0;
  void onBackButtonClick(const UIActionTargetPtr &sender);
  bool performActionWithSenderForEvent(const QString &action, const UIActionTargetPtr &sender,
                                       const std::shared_ptr<UIEvent> &event) override;

protected:
  // The parent's notebook theme's back button (the shared theme without one), sent to this helper.
  UIBarButtonItemPtr backButtonItemWithTitle(const QString &title);

private:
  std::weak_ptr<EDNotebookViewController> m_parent;
  std::weak_ptr<UINavigationController> m_navController;
  std::weak_ptr<UITabBarController> m_tabController;
};
