#pragma once
// The open course's feed subscriptions, one row each, fetched again whenever the list shows. A
// subscription is removed after a confirmation: the row goes at once and comes back, with an
// alert, when the server refuses. Adding a feed is the delegate's (the Materials filter pane opens
// link entry for it).

#include "Teacher/LMRRSSFeed.h"

#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UITableViewCell.h"
#include "UIKit/UITableViewController.h"

#include <QList>

#include <memory>

class UIAlertView;

class EDRSSListViewControllerDelegate {
public:
  virtual ~EDRSSListViewControllerDelegate() = default;
  virtual void didTapAddRSSFeed() = 0;
};

class EDRSSTableViewCell : public UITableViewCell {
public:
  using UITableViewCell::UITableViewCell;

  // Made on first use, added to the cell, kept.
  const UIImageViewPtr &rssImageView();
  const UILabelPtr &rssTitle();
  const UILabelPtr &materialCount();
  const UILabelPtr &lastAdded();
  const UILabelPtr &feedURL();

  void layoutSubviews() override;

private:
  UIImageViewPtr m_rssImageView;
  UILabelPtr m_rssTitle, m_materialCount, m_lastAdded, m_feedURL;
};

class EDRSSListViewController : public UITableViewController {
public:
  static constexpr CGFloat kRowHeight = 105;
  static inline const QString kCellIdentifier = QStringLiteral("rssCell");

  EDRSSListViewController() : UITableViewController(UITableViewStylePlain) {}

  std::shared_ptr<EDRSSListViewControllerDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(const std::weak_ptr<EDRSSListViewControllerDelegate> &delegate) { m_delegate = delegate; }
  const QList<LMRRSSFeedPtr> &feedsArray() const { return m_feeds; }

  const UIBarButtonItemPtr &addButton();
  const UIBarButtonItemPtr &editButton();
  const UIBarButtonItemPtr &doneButton();
  const std::shared_ptr<UIAlertView> &shownAlert() const { return m_alert; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  bool performActionWithSenderForEvent(const QString &action, const UIActionTargetPtr &sender,
                                       const std::shared_ptr<UIEvent> &event) override;

  void updateRSSList();
  void updateNavigationbar();
  void didTapAdd();
  void didTapEdit();
  void didTapDone();
  // The feed of that row, if it is still listed when the removal is confirmed.
  void removeFeed(const LMRRSSFeedPtr &feed);

  NSInteger numberOfSectionsInTableView(const UITableViewPtr &tableView) override;
  NSInteger numberOfRowsInSection(const UITableViewPtr &tableView, NSInteger section) override;
  UITableViewCellPtr cellForRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) override;
  bool canEditRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) override;
  std::optional<CGFloat> heightForRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) override;
  QString titleForDeleteConfirmationButtonForRowAtIndexPath(const UITableViewPtr &tableView,
                                                            const NSIndexPath &indexPath) override;
  void commitEditingStyleForRowAtIndexPath(const UITableViewPtr &tableView, UITableViewCellEditingStyle editingStyle,
                                           const NSIndexPath &indexPath) override;

private:
  std::shared_ptr<EDRSSListViewController> me();

  std::weak_ptr<EDRSSListViewControllerDelegate> m_delegate;
  QList<LMRRSSFeedPtr> m_feeds;
  UIBarButtonItemPtr m_addButton, m_editButton, m_doneButton;
  std::shared_ptr<UIAlertView> m_alert;
};
