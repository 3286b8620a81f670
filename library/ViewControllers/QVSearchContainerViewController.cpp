#include "ViewControllers/QVSearchContainerViewController.h"

#include "Foundation/NSException.h"
#include "UIKit/UINavigationController.h"

std::shared_ptr<QVSearchContainerViewController>
QVSearchContainerViewController::initWithContentViewController(const UIViewControllerPtr &contentViewController) {
  auto content = std::dynamic_pointer_cast<QVSearchContentController>(contentViewController);
  if (!content)
    NSAssertionFailure(__func__, __FILE__, __LINE__,
                       QStringLiteral("Invalid parameter not satisfying: contentViewController != nil"));
  auto container = std::make_shared<QVSearchContainerViewController>();
  container->m_contentViewController = contentViewController;
  container->m_content = content;
  content->setContentScrollViewWillEndBlock(
      [weak = std::weak_ptr(container)](const UIScrollViewPtr &scrollView, CGPoint velocity, CGPoint *target) {
        if (const auto strong = weak.lock()) strong->contentScrollViewWillEndDragging(scrollView, velocity, target);
      });
  container->setAutomaticallyAdjustsScrollViewInsets(false);
  container->addChildViewController(contentViewController);
  container->setTabBarItem(contentViewController->tabBarItem());
  return container;
}

QVSearchContainerViewController::~QVSearchContainerViewController() {
  stopObserving();
  if (m_content) m_content->setContentScrollViewWillEndBlock({});
  if (m_contentViewController) {
    m_contentViewController->willMoveToParentViewController(nullptr);
    m_contentViewController->removeFromParentViewController();
  }
}

std::shared_ptr<QVSearchContainerViewController> QVSearchContainerViewController::self() {
  return std::static_pointer_cast<QVSearchContainerViewController>(shared_from_this());
}

void QVSearchContainerViewController::loadView() {
  m_containerView = std::make_shared<UIView>(CGRectMake(0, 0, 320, 480));
  m_containerView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  const UIViewPtr &contentView = m_contentViewController->view();
  contentView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  contentView->setFrame(CGRectMake(0, 0, 320, 480));
  m_containerView->addSubview(contentView);
  m_contentViewController->didMoveToParentViewController(self());

  m_searchBar = std::make_shared<UISearchBar>();
  m_searchBar->sizeToFit();
  const CGFloat h = m_searchBar->frame().size.height;
  // Just above the content: it comes into sight as the content is pulled down.
  m_searchBar->setFrame(CGRectMake(0, -h, 320, h));
  m_searchBar->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleBottomMargin);
  m_containerView->addSubview(m_searchBar);
  m_searchBar->setDelegate(self());
  setView(m_containerView);
}

void QVSearchContainerViewController::viewDidLoad() {
  UIViewController::viewDidLoad();
  contentScrollViewDidChange();
  setObservesContentOffset(true);
  m_content->configureSearchContainerViewController(self());
}

void QVSearchContainerViewController::viewWillAppear(bool animated) {
  UIViewController::viewWillAppear(animated);
  setInsetsAdjusted(false, true);
}

void QVSearchContainerViewController::viewDidLayoutSubviews() {
  UIViewController::viewDidLayoutSubviews();
  setInsetsAdjusted(m_insetsAdjusted, true);
}

void QVSearchContainerViewController::contentScrollViewDidChange() {
  stopObserving();
  m_contentScrollView.reset();
  m_contentScrollView = m_content->contentScrollView();
  if (!m_contentScrollView) return;
  const std::optional<bool> header = m_content->hasHeaderView();
  m_usesLayoutGuide = header ? !*header : true;
  startObserving();
  setInsetsAdjusted(false, true);
}

void QVSearchContainerViewController::setObservesContentOffset(bool observes) {
  if (observes == m_observesContentOffset) return;
  m_observesContentOffset = observes;
  if (observes)
    startObserving();
  else
    stopObserving();
}

void QVSearchContainerViewController::startObserving() {
  if (m_offsetToken || !m_contentScrollView) return;
  m_offsetToken = m_contentScrollView->addContentOffsetObserver([weak = std::weak_ptr(self())](CGPoint offset) {
    if (const auto strong = weak.lock()) strong->contentOffsetDidChange(offset);
  });
}

void QVSearchContainerViewController::stopObserving() {
  if (m_offsetToken && m_contentScrollView) m_contentScrollView->removeContentOffsetObserver(*m_offsetToken);
  m_offsetToken.reset();
}

void QVSearchContainerViewController::contentOffsetDidChange(CGPoint offset) {
  if (!m_searchBar) return;
  CGRect f = m_searchBar->frame();
  f.origin.y = -offset.y - f.size.height;
  m_searchBar->setFrame(f);
}

void QVSearchContainerViewController::setInsetsAdjusted(bool adjusted, bool force) {
  if (adjusted == m_insetsAdjusted && !force) return;
  m_insetsAdjusted = adjusted;
  if (!m_contentScrollView) return;
  UIEdgeInsets insets = m_contentScrollView->contentInset();
  insets.top = m_usesLayoutGuide ? topLayoutGuide().length() : 0;
  insets.bottom = m_usesLayoutGuide ? bottomLayoutGuide().length() : 0;
  if (adjusted && m_searchBar) insets.top += m_searchBar->frame().size.height;
  m_contentScrollView->setContentInset(insets);
  m_contentScrollView->setScrollIndicatorInsets(insets);
}

void QVSearchContainerViewController::contentScrollViewWillEndDragging(const UIScrollViewPtr &scrollView,
                                                                       CGPoint velocity, CGPoint *target) {
  // Only where the content is now counts, not where a flick would take it.
  (void)velocity, (void)target;
  if (!m_searchBar || !scrollView) return;
  const CGFloat g = m_usesLayoutGuide ? -topLayoutGuide().length() : 0;
  const CGFloat y = scrollView->contentOffset().y;
  const CGFloat d = m_searchBar->frame().size.height - 5;
  std::optional<bool> change;
  if (y >= g - d && y <= g + d && m_insetsAdjusted)
    change = false;
  else if (y < g - d && !m_insetsAdjusted)
    change = true;
  if (!change) return;
  UIView::animateWithDuration(kRevealDuration, [weak = std::weak_ptr(self()), adjusted = *change] {
    if (const auto strong = weak.lock()) strong->setInsetsAdjusted(adjusted);
  });
}

bool QVSearchContainerViewController::searchBarShouldBeginEditing(const UISearchBarPtr &searchBar) {
  if (const auto navigation = navigationController()) navigation->setNavigationBarHiddenAnimated(true, true);
  searchBar->setShowsCancelButtonAnimated(true, true);
  return true;
}

bool QVSearchContainerViewController::searchBarShouldEndEditing(const UISearchBarPtr &searchBar) {
  if (const auto navigation = navigationController()) navigation->setNavigationBarHiddenAnimated(false, true);
  searchBar->setShowsCancelButtonAnimated(false, true);
  return true;
}

void QVSearchContainerViewController::searchBarCancelButtonClicked(const UISearchBarPtr &searchBar) {
  searchBar->resignFirstResponder();
}
