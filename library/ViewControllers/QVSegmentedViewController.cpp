#include "ViewControllers/QVSegmentedViewController.h"

#include "ViewControllers/UIViewController+qv_UIViewControllerContaining.h"

#include <algorithm>

QVSegmentedViewController::QVSegmentedViewController(Token token, const QString &nibName,
                                                     const std::shared_ptr<NSBundle> &bundle)
    : QVViewController(token, nibName, bundle) {}

// The table outlives this container when its child does: the observation goes with the container.
QVSegmentedViewController::~QVSegmentedViewController() { stopObservingContentTable(); }

QVSegmentedViewControllerPtr QVSegmentedViewController::self() {
  return std::static_pointer_cast<QVSegmentedViewController>(shared_from_this());
}

void QVSegmentedViewController::releaseViews() {
  QVViewController::releaseViews();
  m_contentView.reset();
  m_headerView.reset();
}

UIViewControllerPtr QVSegmentedViewController::viewControllerAtIndex(NSInteger index) const {
  if (index < 0 || index >= NSInteger(m_viewControllers.size())) return nullptr;
  return m_viewControllers[std::size_t(index)];
}

void QVSegmentedViewController::setViewControllers(const std::vector<UIViewControllerPtr> &controllers) {
  if (controllers == m_viewControllers) return;
  // The child on show leaves the content view with the selection, or it would stay behind the next.
  if (const UIViewControllerPtr shown = selectedViewController(); shown && shown->isViewLoaded())
    shown->view()->removeFromSuperview();
  m_selectedIndex = NSNotFound;
  const auto self = this->self();
  const auto contains = [](const std::vector<UIViewControllerPtr> &list, const UIViewControllerPtr &c) {
    return std::find(list.begin(), list.end(), c) != list.end();
  };
  for (const UIViewControllerPtr &c : controllers)
    if (!contains(m_viewControllers, c)) {
      QV::qv_addChildViewController(*this, c);
      c->didMoveToParentViewController(self);
    }
  for (const UIViewControllerPtr &c : m_viewControllers)
    if (!contains(controllers, c)) {
      c->willMoveToParentViewController(nullptr);
      QV::qv_removeFromParentViewController(*c);
    }
  m_viewControllers = controllers;
  if (!m_viewControllers.empty()) selectDefaultIndex();
}

void QVSegmentedViewController::selectDefaultIndex() { setSelectedIndexWithTransitionForce(0, nullptr, true); }

void QVSegmentedViewController::setSelectedIndexAnimated(NSInteger index, bool animated) {
  setSelectedIndexWithTransition(index, animated ? m_defaultTransition : nullptr);
}

void QVSegmentedViewController::setSelectedIndexWithTransitionForce(NSInteger index,
                                                                    const QVViewControllerTransitionPtr &transition,
                                                                    bool force) {
  if (index == m_selectedIndex) return;
  const UIViewControllerPtr next = viewControllerAtIndex(index);
  const UIViewControllerPtr old = selectedViewController();
  // The header follows the new child's table even when the selection is then refused.
  if (const auto content = std::dynamic_pointer_cast<QVSegmentedViewContentController>(next)) {
    stopObservingContentTable();
    observeContentTable(content->tableView());
  }
  if (!shouldSelectViewControllerForce(next, force)) return;
  const NSInteger previous = m_selectedIndex;
  m_selectedIndex = index;
  if (!m_headerView && old) {
    transitionFromViewControllerToViewControllerTransitionReverse(old, next, transition, previous > index);
  } else {
    if (isViewLoaded()) showViewControllerSendAppearaneMessages(next, false);
    if (old && old != next && old->isViewLoaded()) old->view()->removeFromSuperview();
  }
  didSelectViewController(next);
}

bool QVSegmentedViewController::shouldSelectViewControllerForce(const UIViewControllerPtr &child, bool force) {
  if (!child) return false;
  if (force) return true;
  const auto d = delegate();
  return d ? d->shouldSelectViewController(self(), child) : true;
}

void QVSegmentedViewController::didSelectViewController(const UIViewControllerPtr &child) {
  if (const auto d = delegate()) d->didSelectViewController(self(), child);
}

void QVSegmentedViewController::setHeaderView(const UIViewPtr &header) {
  if (header == m_headerView) return;
  if (m_headerView) m_headerView->removeFromSuperview();
  m_headerView = header;
  if (!header) return;
  if (m_headerHeight == 0) m_headerHeight = header->frame().size.height;
  _addHeaderView();
}

void QVSegmentedViewController::setHeaderHeight(CGFloat height) {
  if (height == m_headerHeight) return;
  m_headerHeight = height;
  _addHeaderView();
}

void QVSegmentedViewController::_addHeaderView() {
  if (!m_contentView || !m_headerView) return;
  m_headerView->setFrame(CGRectMake(0, 0, m_contentView->bounds().size.width, m_headerHeight));
  m_contentView->addSubview(m_headerView);
}

void QVSegmentedViewController::showViewControllerSendAppearaneMessages(const UIViewControllerPtr &controller,
                                                                        bool send) {
  (void)controller, (void)send;
  const UIViewControllerPtr selected = selectedViewController();
  if (!selected || !m_contentView) return;
  CGRect frame = m_contentView->bounds();
  if (m_headerView) {
    frame.origin.y += m_headerHeight;
    frame.size.height -= m_headerHeight;
  }
  selected->view()->setFrame(frame);
  m_contentView->addSubview(selected->view());
  if (m_headerView) m_contentView->bringSubviewToFront(m_headerView);
}

void QVSegmentedViewController::loadView() {
  auto root = std::make_shared<UIView>(CGRectMake(0, 0, 320, 480));
  root->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  m_contentView = std::make_shared<UIView>(root->bounds());
  m_contentView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  root->addSubview(m_contentView);
  setView(root);
  _addHeaderView();
  showViewControllerSendAppearaneMessages(selectedViewController(), false);
}

bool QVSegmentedViewController::shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) const {
  return std::all_of(m_viewControllers.begin(), m_viewControllers.end(), [orientation](const UIViewControllerPtr &c) {
    return c->shouldAutorotateToInterfaceOrientation(orientation);
  });
}

void QVSegmentedViewController::setEditingAnimated(bool editing, bool animated) {
  if (const UIViewControllerPtr selected = selectedViewController()) selected->setEditingAnimated(editing, animated);
}

void QVSegmentedViewController::observeContentTable(const UITableViewPtr &table) {
  m_contentTableView = table;
  if (!table) return;
  const std::weak_ptr<QVSegmentedViewController> weak = self();
  m_offsetToken = table->addContentOffsetObserver([weak](CGPoint offset) {
    if (const auto strong = weak.lock()) strong->contentOffsetDidChange(offset);
  });
  // The initial notification.
  contentOffsetDidChange(table->contentOffset());
}

void QVSegmentedViewController::stopObservingContentTable() {
  if (const auto table = m_contentTableView.lock(); table && m_offsetToken)
    table->removeContentOffsetObserver(*m_offsetToken);
  m_offsetToken.reset();
  m_contentTableView.reset();
}

void QVSegmentedViewController::contentOffsetDidChange(CGPoint offset) {
  if (!m_contentView || !m_headerView) return;
  CGRect frame = m_headerView->frame();
  frame.origin.y = offset.y < 0 ? -offset.y : 0;
  m_headerView->setFrame(frame);
}
