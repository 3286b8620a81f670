#pragma once
// Controllers side by side behind a tab bar: the selected one's view fills the container over the
// bar (49 points at the bottom, hidable). A tap on a tab asks the delegate, selects and tells it;
// selecting in code asks and tells nobody. Tapping the selected tab of a navigation stack pops it
// to its root.

#include "UIViewController.h"

#include <functional>

class UITabBar;
class UITabBarController;
class UITabBarItem;
using UITabBarControllerPtr = std::shared_ptr<UITabBarController>;

class UITabBarControllerDelegate {
public:
  virtual ~UITabBarControllerDelegate() = default;
  // Asked before a tap selects; NO leaves the selection as it was.
  virtual bool shouldSelectViewController(const UITabBarControllerPtr &tabBarController,
                                          const UIViewControllerPtr &viewController) {
    (void)tabBarController, (void)viewController;
    return true;
  }
  // After a tap selected (also a tap on the selected tab).
  virtual void didSelectViewController(const UITabBarControllerPtr &tabBarController,
                                       const UIViewControllerPtr &viewController) {
    (void)tabBarController, (void)viewController;
  }
};

class UITabBarController : public UIViewController {
public:
  static constexpr CGFloat kTabBarHeight = 49;
  static constexpr std::size_t kMaximumTabs = 5;
  static constexpr double kHideShowDuration = 0.2;

  UITabBarController();
  UITabBarController(const QString &nibName, const std::shared_ptr<NSBundle> &bundle);
  ~UITabBarController() override;

  const std::vector<UIViewControllerPtr> &viewControllers() const { return m_controllers; }
  void setViewControllers(const std::vector<UIViewControllerPtr> &controllers) {
    setViewControllersAnimated(controllers, false);
  }
  // The selection stays with its controller when it is still there, else with its index (else
  // the first tab). More than five tabs share the bar: the platform's "More" list is not built.
  void setViewControllersAnimated(const std::vector<UIViewControllerPtr> &controllers, bool animated);
  // NSNotFound without controllers.
  NSUInteger selectedIndex() const;
  void setSelectedIndex(NSUInteger index);
  UIViewControllerPtr selectedViewController() const { return m_selected; }
  // A controller that is not one of the tabs is ignored.
  void setSelectedViewController(const UIViewControllerPtr &controller);

  std::shared_ptr<UITabBarControllerDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(const std::weak_ptr<UITabBarControllerDelegate> &delegate) { m_delegate = delegate; }

  // Made on first use.
  std::shared_ptr<UITabBar> tabBar();
  bool isTabBarHidden() const { return m_tabBarHidden; }
  // The bar slides below the bottom edge (or back); the selected view then reaches the bottom.
  void setTabBarHiddenAnimated(bool hidden, bool animated);

  bool shouldAutomaticallyForwardAppearanceMethods() const override { return false; }
  UIViewControllerPtr childViewControllerForStatusBarHidden() const override { return m_selected; }
  UIViewControllerPtr childViewControllerForStatusBarStyle() const override { return m_selected; }
  void loadView() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void viewDidDisappear(bool animated) override;

private:
  friend class _UITabBarDelegate;
  // A tap on the bar: whether it may select, and that it did.
  bool shouldSelectItem(const std::shared_ptr<UITabBarItem> &item);
  void didSelectItem(const std::shared_ptr<UITabBarItem> &item);
  UIViewControllerPtr controllerOfItem(const std::shared_ptr<UITabBarItem> &item) const;
  UITabBarControllerPtr self();
  void select(const UIViewControllerPtr &controller);
  void showSelected();
  void layoutContainer();
  void updateBarItems(bool animated);
  bool isOnScreen();

  std::vector<UIViewControllerPtr> m_controllers;
  UIViewControllerPtr m_selected;
  std::weak_ptr<UITabBarControllerDelegate> m_delegate;
  std::shared_ptr<UITabBar> m_tabBar;
  std::shared_ptr<class _UITabBarDelegate> m_barDelegate;
  UIViewPtr m_transitionView;
  bool m_tabBarHidden = false;
  // The tab whose appearance this one forwarded.
  std::weak_ptr<UIViewController> m_appeared;
};
