#pragma once
// A single choice from a list of texts, shown in a popover: the choice goes to the delegate and
// the popover closes.

#include "UIKit/UIPopoverController.h"
#include "UIKit/UITableViewController.h"

#include <QStringList>

#include <memory>

class EDSelectionViewController;
using EDSelectionViewControllerPtr = std::shared_ptr<EDSelectionViewController>;

class EDSelectionViewControllerDelegate {
public:
  virtual ~EDSelectionViewControllerDelegate() = default;
  // selectionViewController:didSelectItemAtIndex: (optional).
  virtual void selectionViewControllerDidSelectItemAtIndex(const EDSelectionViewControllerPtr &controller,
                                                           NSInteger index) {
    (void)controller, (void)index;
  }
};

class EDSelectionViewController : public UITableViewController {
public:
  static constexpr CGSize kDefaultMaxContentSize{340, 360};
  // The platform cell class's name.
  static inline const QString kCellIdentifier = QStringLiteral("UITableViewCell");

  EDSelectionViewController();

  const QStringList &options() const { return m_options; }
  // Reloads the table.
  void setOptions(const QStringList &options);
  // The row shown as chosen; -1 (or a row past the end) shows none. A choice leaves it as it is.
  NSInteger selectedIndex() const { return m_selectedIndex; }
  void setSelectedIndex(NSInteger index) { m_selectedIndex = index; }
  CGSize maxContentSize() const { return m_maxContentSize; }
  void setMaxContentSize(CGSize size) { m_maxContentSize = size; }
  std::shared_ptr<EDSelectionViewControllerDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(const std::weak_ptr<EDSelectionViewControllerDelegate> &delegate) { m_delegate = delegate; }

  // Made on first read: a white popover of this controller, or, when it has a title, of a
  // navigation controller around it that shows the title in a bar. The popover holds this
  // controller; this controller holds the popover only while it shows, so the two never keep each
  // other alive. Between showings the same popover is answered for as long as a caller keeps it.
  UIPopoverControllerPtr popover();

  void viewDidLoad() override;
  // Sizes the popover: the maximum width, and the table's height up to the maximum height.
  void viewWillAppear(bool animated) override;
  void viewDidDisappear(bool animated) override;

  NSInteger numberOfRowsInSection(const UITableViewPtr &tableView, NSInteger section) override;
  UITableViewCellPtr cellForRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) override;
  void didSelectRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) override;

private:
  EDSelectionViewControllerPtr self() {
    return std::static_pointer_cast<EDSelectionViewController>(shared_from_this());
  }

  QStringList m_options;
  NSInteger m_selectedIndex = -1;
  CGSize m_maxContentSize = kDefaultMaxContentSize;
  std::weak_ptr<EDSelectionViewControllerDelegate> m_delegate;
  std::weak_ptr<UIPopoverController> m_popover;
  UIPopoverControllerPtr m_shownPopover;
};
