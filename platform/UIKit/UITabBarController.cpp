#include "UITabBarController.h"

#include "UINavigationController.h"
#include "UIScreen.h"
#include "UITabBar.h"
#include "UITabBarItem.h"
#include "UIWindow.h"

#include "Foundation/NSLog.h"

#include <algorithm>

// The bar asks the controller before a tap selects, and tells it after.
class _UITabBarDelegate : public UITabBarDelegate {
public:
  explicit _UITabBarDelegate(UITabBarController *owner) : m_owner(owner) {}
  bool shouldSelectItem(const UITabBarPtr &, const UITabBarItemPtr &item) override {
    return m_owner->shouldSelectItem(item);
  }
  void didSelectItem(const UITabBarPtr &, const UITabBarItemPtr &item) override { m_owner->didSelectItem(item); }

private:
  UITabBarController *m_owner;
};

std::shared_ptr<UITabBarController> UIViewController::tabBarController() const {
  for (UIViewControllerPtr c = parentViewController(); c; c = c->parentViewController())
    if (auto tabs = std::dynamic_pointer_cast<UITabBarController>(c)) return tabs;
  return nullptr;
}

UITabBarController::UITabBarController() = default;

UITabBarController::UITabBarController(const QString &nibName, const std::shared_ptr<NSBundle> &bundle)
    : UIViewController(nibName, bundle) {}

UITabBarController::~UITabBarController() = default;

UITabBarControllerPtr UITabBarController::self() {
  return std::static_pointer_cast<UITabBarController>(shared_from_this());
}

bool UITabBarController::isOnScreen() { return isViewLoaded() && view()->window() && isAppeared(); }

NSUInteger UITabBarController::selectedIndex() const {
  const auto at = std::find(m_controllers.begin(), m_controllers.end(), m_selected);
  return at == m_controllers.end() ? NSUInteger(NSNotFound) : NSUInteger(at - m_controllers.begin());
}

void UITabBarController::setViewControllersAnimated(const std::vector<UIViewControllerPtr> &controllers,
                                                    bool animated) {
  const auto keep = self();
  std::vector<UIViewControllerPtr> tabs;
  for (const UIViewControllerPtr &c : controllers)
    if (c && std::find(tabs.begin(), tabs.end(), c) == tabs.end()) tabs.push_back(c);
  if (tabs.size() > kMaximumTabs) {
    static bool logged = false;
    if (!logged)
      NSLog(QStringLiteral("UITabBarController: the More list is not built; all %@ tabs share the bar"),
            QString::number(tabs.size()));
    logged = true;
  }
  const NSUInteger oldIndex = selectedIndex();
  UIViewControllerPtr next;
  if (m_selected && std::find(tabs.begin(), tabs.end(), m_selected) != tabs.end())
    next = m_selected;
  else if (!tabs.empty())
    next = oldIndex != NSUInteger(NSNotFound) && oldIndex < tabs.size() ? tabs[oldIndex] : tabs.front();

  const auto old = m_controllers;
  std::vector<UIViewControllerPtr> removed, added;
  for (const UIViewControllerPtr &c : old)
    if (std::find(tabs.begin(), tabs.end(), c) == tabs.end()) removed.push_back(c);
  for (const UIViewControllerPtr &c : tabs)
    if (std::find(old.begin(), old.end(), c) == old.end()) added.push_back(c);
  for (const UIViewControllerPtr &c : removed)
    c->willMoveToParentViewController(nullptr);
  for (const UIViewControllerPtr &c : added)
    addChildViewController(c);
  m_controllers = std::move(tabs);
  updateBarItems(animated && isOnScreen());
  select(next);
  for (const UIViewControllerPtr &c : removed)
    c->removeFromParentViewController();
  for (const UIViewControllerPtr &c : added)
    if (c->parentViewController() == keep) c->didMoveToParentViewController(keep);
}

void UITabBarController::setSelectedIndex(NSUInteger index) {
  if (index < m_controllers.size()) select(m_controllers[index]);
}

void UITabBarController::setSelectedViewController(const UIViewControllerPtr &controller) {
  if (std::find(m_controllers.begin(), m_controllers.end(), controller) != m_controllers.end()) select(controller);
}

void UITabBarController::select(const UIViewControllerPtr &controller) {
  if (m_tabBar) m_tabBar->setSelectedItem(controller ? controller->tabBarItem() : nullptr);
  if (controller == m_selected) return;
  const UIViewControllerPtr old = m_selected;
  m_selected = controller;
  if (!isViewLoaded()) return;
  // The arriving view loads before anyone hears of it.
  if (controller) controller->view();
  const bool onScreen = isOnScreen();
  // Appearance first: the views then enter and leave the window quietly.
  if (onScreen) {
    if (old) old->beginAppearanceTransitionAnimated(false, false);
    if (controller) controller->beginAppearanceTransitionAnimated(true, false);
    m_appeared = controller;
  }
  if (old && old->isViewLoaded() && old->view()->superview() == m_transitionView) old->view()->removeFromSuperview();
  showSelected();
  if (onScreen) {
    if (old) old->endAppearanceTransition();
    if (controller) controller->endAppearanceTransition();
  }
}

UIViewControllerPtr UITabBarController::controllerOfItem(const UITabBarItemPtr &item) const {
  const auto at = std::find_if(m_controllers.begin(), m_controllers.end(),
                               [&](const UIViewControllerPtr &c) { return c->tabBarItem() == item; });
  return at == m_controllers.end() ? nullptr : *at;
}

bool UITabBarController::shouldSelectItem(const UITabBarItemPtr &item) {
  const UIViewControllerPtr controller = controllerOfItem(item);
  if (!controller) return false;
  const auto d = delegate();
  return !d || d->shouldSelectViewController(self(), controller);
}

void UITabBarController::didSelectItem(const UITabBarItemPtr &item) {
  const auto keep = self();
  const UIViewControllerPtr controller = controllerOfItem(item);
  if (!controller) return;
  if (controller == m_selected) {
    if (const auto stack = std::dynamic_pointer_cast<UINavigationController>(controller))
      stack->popToRootViewControllerAnimated(true);
  } else
    select(controller);
  if (const auto d = delegate()) d->didSelectViewController(keep, controller);
}

// Appearance of the whole: the selected tab hears it.

void UITabBarController::viewWillAppear(bool animated) {
  UIViewController::viewWillAppear(animated);
  m_appeared = m_selected;
  if (m_selected) m_selected->beginAppearanceTransitionAnimated(true, animated);
}

void UITabBarController::viewDidAppear(bool animated) {
  UIViewController::viewDidAppear(animated);
  if (const UIViewControllerPtr appeared = m_appeared.lock()) appeared->endAppearanceTransition();
}

void UITabBarController::viewWillDisappear(bool animated) {
  UIViewController::viewWillDisappear(animated);
  m_appeared = m_selected;
  if (m_selected) m_selected->beginAppearanceTransitionAnimated(false, animated);
}

void UITabBarController::viewDidDisappear(bool animated) {
  UIViewController::viewDidDisappear(animated);
  if (const UIViewControllerPtr appeared = m_appeared.lock()) appeared->endAppearanceTransition();
  m_appeared.reset();
}

// Views and the bar.

std::shared_ptr<UITabBar> UITabBarController::tabBar() {
  if (!m_tabBar) {
    m_tabBar = std::make_shared<UITabBar>();
    m_barDelegate = std::make_shared<_UITabBarDelegate>(this);
    m_tabBar->setDelegate(std::static_pointer_cast<UITabBarDelegate>(m_barDelegate));
    m_tabBar->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
    m_tabBar->setHidden(m_tabBarHidden);
    updateBarItems(false);
  }
  return m_tabBar;
}

void UITabBarController::updateBarItems(bool animated) {
  if (!m_tabBar) return;
  std::vector<std::shared_ptr<UITabBarItem>> items;
  items.reserve(m_controllers.size());
  for (const UIViewControllerPtr &c : m_controllers)
    items.push_back(c->tabBarItem());
  m_tabBar->setItemsAnimated(items, animated);
  m_tabBar->setSelectedItem(m_selected ? m_selected->tabBarItem() : nullptr);
}

void UITabBarController::loadView() {
  const std::weak_ptr<UITabBarController> weak = self();
  const auto container = UILayoutContainerView::containerFor(self(), [weak] {
    if (const auto self = weak.lock()) self->layoutContainer();
  });
  m_transitionView = container->contentView();
  container->addSubview(tabBar());
  setView(container);
  showSelected();
}

void UITabBarController::showSelected() {
  if (!isViewLoaded() || !m_selected) return;
  const UIViewPtr &v = m_selected->view();
  if (v->superview() != m_transitionView) m_transitionView->addSubview(v);
  UIView::performWithoutAnimation([this] { layoutContainer(); });
}

void UITabBarController::setTabBarHiddenAnimated(bool hidden, bool animated) {
  if (m_tabBarHidden == hidden) return;
  m_tabBarHidden = hidden;
  const auto bar = tabBar();
  if (!isViewLoaded() || !animated || !view()->window()) {
    bar->setHidden(hidden);
    if (isViewLoaded()) layoutContainer();
    return;
  }
  bar->setHidden(false);
  const std::weak_ptr<UITabBarController> weak = self();
  UIView::animateWithDurationDelayOptionsAnimationsCompletion(
      kHideShowDuration, 0, UIViewAnimationOptionBeginFromCurrentState, [this] { layoutContainer(); },
      [weak](bool) {
        if (const auto self = weak.lock(); self && self->m_tabBar) self->m_tabBar->setHidden(self->m_tabBarHidden);
      });
}

void UITabBarController::layoutContainer() {
  if (!isViewLoaded()) return;
  const CGRect b = view()->bounds();
  m_transitionView->setFrame(b);
  const CGRect barFrame = m_tabBarHidden ? CGRectMake(0, b.size.height, b.size.width, kTabBarHeight)
                                         : CGRectMake(0, b.size.height - kTabBarHeight, b.size.width, kTabBarHeight);
  tabBar()->setFrame(barFrame);
  if (!m_selected || !m_selected->isViewLoaded()) return;
  const NSUInteger edges = m_selected->edgesForExtendedLayout();
  const bool underBar = m_tabBar->isTranslucent() || m_selected->extendedLayoutIncludesOpaqueBars();
  CGRect frame = b;
  if (!m_tabBarHidden && (!(edges & UIRectEdgeBottom) || !underBar)) frame.size.height = barFrame.origin.y;
  m_selected->view()->setFrame(frame);
  const CGFloat status = std::static_pointer_cast<UILayoutContainerView>(view())->statusBarOverlap();
  const CGFloat top = std::max(status, topLayoutGuide().length());
  const CGFloat bottom = m_tabBarHidden ? 0 : std::max(CGFloat(0), CGRectGetMaxY(frame) - barFrame.origin.y);
  if (top == m_selected->topLayoutGuide().length() && bottom == m_selected->bottomLayoutGuide().length()) return;
  m_selected->setLayoutGuideLengths(top, bottom);
  // A container tab (a stack with a toolbar) places its bars by the guides.
  const UIViewPtr &v = m_selected->view();
  v->setNeedsLayout();
  v->layoutIfNeeded();
}
