#pragma once
// Shows one of several child controllers at a time under an optional header (typically holding a
// segmented control that picks the child). Without a header a change of child runs a child
// transition; with one the new child shows at once. A child that offers a table view makes the
// header follow the table when the table is pulled down.

#include "ViewControllers/QVViewController.h"

#include "Foundation/NSObjCRuntime.h"
#include "UIKit/UITableView.h"

#include <optional>
#include <vector>

class QVSegmentedViewController;
using QVSegmentedViewControllerPtr = std::shared_ptr<QVSegmentedViewController>;

class QVSegmentedViewControllerDelegate {
public:
  virtual ~QVSegmentedViewControllerDelegate() = default;
  virtual bool shouldSelectViewController(const QVSegmentedViewControllerPtr &controller,
                                          const UIViewControllerPtr &child) {
    (void)controller, (void)child;
    return true;
  }
  virtual void didSelectViewController(const QVSegmentedViewControllerPtr &controller,
                                       const UIViewControllerPtr &child) {
    (void)controller, (void)child;
  }
};

// Adopted by a child whose table the header follows.
class QVSegmentedViewContentController {
public:
  virtual ~QVSegmentedViewContentController() = default;
  virtual UITableViewPtr tableView() = 0;
};

class QVSegmentedViewController : public QVViewController {
public:
  explicit QVSegmentedViewController(Token token, const QString &nibName = {},
                                     const std::shared_ptr<NSBundle> &bundle = nullptr);
  ~QVSegmentedViewController() override;

  void releaseViews() override;

  // NSNotFound while nothing is selected.
  NSInteger selectedIndex() const { return m_selectedIndex; }
  void setSelectedIndex(NSInteger index) { setSelectedIndexAnimated(index, false); }
  void setSelectedIndexAnimated(NSInteger index, bool animated);
  void setSelectedIndexWithTransition(NSInteger index, const QVViewControllerTransitionPtr &transition) {
    setSelectedIndexWithTransitionForce(index, transition, false);
  }
  void setSelectedIndexWithTransitionForce(NSInteger index, const QVViewControllerTransitionPtr &transition,
                                           bool force);
  UIViewControllerPtr selectedViewController() const { return viewControllerAtIndex(m_selectedIndex); }
  // Null for a negative index or one past the end.
  UIViewControllerPtr viewControllerAtIndex(NSInteger index) const;

  const std::vector<UIViewControllerPtr> &viewControllers() const { return m_viewControllers; }
  // Children in segment order; a new list selects the first, asking nobody.
  void setViewControllers(const std::vector<UIViewControllerPtr> &controllers);
  const QVViewControllerTransitionPtr &defaultTransition() const { return m_defaultTransition; }
  void setDefaultTransition(const QVViewControllerTransitionPtr &transition) { m_defaultTransition = transition; }
  std::shared_ptr<QVSegmentedViewControllerDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(const std::weak_ptr<QVSegmentedViewControllerDelegate> &delegate) { m_delegate = delegate; }

  const UIViewPtr &contentView() const { return m_contentView; }
  const UIViewPtr &headerView() const { return m_headerView; }
  // A header given while the height is 0 lends its frame's height.
  void setHeaderView(const UIViewPtr &header);
  CGFloat headerHeight() const { return m_headerHeight; }
  void setHeaderHeight(CGFloat height);
  // The table the header follows now, if any.
  UITableViewPtr contentTableView() const { return m_contentTableView.lock(); }

  bool shouldSelectViewControllerForce(const UIViewControllerPtr &child, bool force);
  void didSelectViewController(const UIViewControllerPtr &child);
  void selectDefaultIndex();
  // Puts the selected child's view in the content view, under the header.
  void showViewControllerSendAppearaneMessages(const UIViewControllerPtr &controller, bool send);

  void loadView() override;
  bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) const override;
  // Only the selected child edits; the container's own state stays.
  void setEditingAnimated(bool editing, bool animated) override;

private:
  QVSegmentedViewControllerPtr self();
  void _addHeaderView();
  void observeContentTable(const UITableViewPtr &table);
  void stopObservingContentTable();
  void contentOffsetDidChange(CGPoint offset);

  NSInteger m_selectedIndex = NSNotFound;
  std::vector<UIViewControllerPtr> m_viewControllers;
  QVViewControllerTransitionPtr m_defaultTransition;
  std::weak_ptr<QVSegmentedViewControllerDelegate> m_delegate;
  std::weak_ptr<UITableView> m_contentTableView;
  std::optional<NSInteger> m_offsetToken;
  UIViewPtr m_contentView;
  UIViewPtr m_headerView;
  CGFloat m_headerHeight = 0;
};
