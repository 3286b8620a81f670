#pragma once
// The table of one course's discussions, newest activity first, one section per week of latest
// activity. It syncs the course's discussions each time it comes on screen and on a pull, lets the
// author remove a discussion and a teacher hide or unhide one by swiping its row, and hands a
// tapped discussion to its delegate. The posts container makes it, gives it the course and drives
// the followed filter.

#include "Controllers/Posts/EDDiscussionsTableDataController.h"
#include "Model/EDCourseDataSource.h"
#include "Model/EDDiscussion.h"

#include "Foundation/NSNotificationCenter.h"
#include "UIKit/UILabel.h"
#include "UIKit/UITableViewController.h"

class EDDiscussionCell;
class EDDiscussionsListViewController;

inline const QString kEDDiscussionsListCellReuseID = QStringLiteral("kEDDiscussionsListCellReuseID");

class EDDiscussionsListViewControllerDelegate {
public:
  virtual ~EDDiscussionsListViewControllerDelegate() = default;
  virtual void didSelectDiscussion(EDDiscussionsListViewController *list, const EDDiscussionPtr &discussion) {
    (void)list, (void)discussion;
  }
};

class EDDiscussionsListViewController : public UITableViewController, public EDDiscussionsTableDataControllerDelegate {
public:
  EDDiscussionsListViewController();
  ~EDDiscussionsListViewController() override;

  const EDCourseDataSourcePtr &course() const { return m_course; }
  // Read by the data controller when the view loads; later only for syncs and moderation.
  void setCourse(const EDCourseDataSourcePtr &course) { m_course = course; }
  const EDDiscussionsTableDataControllerPtr &dataController() const { return m_dataController; }
  std::shared_ptr<EDDiscussionsListViewControllerDelegate> discussionDelegate() const {
    return m_discussionDelegate.lock();
  }
  void setDiscussionDelegate(const std::weak_ptr<EDDiscussionsListViewControllerDelegate> &delegate) {
    m_discussionDelegate = delegate;
  }
  bool showFollowedOnly() const { return m_showFollowedOnly; }
  // The same value again does nothing; a change reloads and scrolls back to the first row.
  void setShowFollowedOnly(bool followedOnly);
  // Made on first use.
  const UILabelPtr &emptyContentLabel();

  void reloadData();
  void syncDiscussionsFromServer();
  void updateNoContentVisibility();
  void createDiscussionsTableDataController();
  void configureCellAtIndexPath(const std::shared_ptr<EDDiscussionCell> &cell, const NSIndexPath &indexPath,
                                const EDDiscussionPtr &discussion);
  void pulledToRefresh();
  void discussionsSyncDidGetDiscussions(const NSNotification &notification);
  void discussionUpdateOperationQueueDidChange(const NSNotification &notification);

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillLayoutSubviews() override;

  NSInteger numberOfSectionsInTableView(const UITableViewPtr &tableView) override;
  NSInteger numberOfRowsInSection(const UITableViewPtr &tableView, NSInteger section) override;
  UITableViewCellPtr cellForRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) override;
  std::optional<CGFloat> heightForRowAtIndexPath(const UITableViewPtr &tableView,
                                                 const NSIndexPath &indexPath) override;
  std::optional<CGFloat> heightForHeaderInSection(const UITableViewPtr &tableView, NSInteger section) override;
  UIViewPtr viewForHeaderInSection(const UITableViewPtr &tableView, NSInteger section) override;
  void didSelectRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) override;
  bool canEditRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) override;
  UITableViewCellEditingStyle editingStyleForRowAtIndexPath(const UITableViewPtr &tableView,
                                                            const NSIndexPath &indexPath) override;
  QString titleForDeleteConfirmationButtonForRowAtIndexPath(const UITableViewPtr &tableView,
                                                            const NSIndexPath &indexPath) override;
  void commitEditingStyleForRowAtIndexPath(const UITableViewPtr &tableView, UITableViewCellEditingStyle style,
                                           const NSIndexPath &indexPath) override;

  void discussionsDataControllerWillChangeData(EDDiscussionsTableDataController *) override;
  void insertedDiscussion(EDDiscussionsTableDataController *, const EDDiscussionPtr &, const NSIndexPath &) override;
  void deletedDiscussion(EDDiscussionsTableDataController *, const EDDiscussionPtr &, const NSIndexPath &) override;
  void updatedDiscussion(EDDiscussionsTableDataController *, const EDDiscussionPtr &, const NSIndexPath &) override;
  void movedDiscussion(EDDiscussionsTableDataController *, const EDDiscussionPtr &, const NSIndexPath &from,
                       const NSIndexPath &to) override;
  void insertedSectionAtIndex(EDDiscussionsTableDataController *, NSUInteger section) override;
  void deletedSectionAtIndex(EDDiscussionsTableDataController *, NSUInteger section) override;
  void discussionsDataControllerDidChangeData(EDDiscussionsTableDataController *) override;

private:
  std::shared_ptr<EDDiscussionsListViewController> selfPtr();

  EDCourseDataSourcePtr m_course;
  EDDiscussionsTableDataControllerPtr m_dataController;
  std::weak_ptr<EDDiscussionsListViewControllerDelegate> m_discussionDelegate;
  bool m_showFollowedOnly = false;
  UILabelPtr m_emptyContentLabel;
  bool m_observing = false;
};

using EDDiscussionsListViewControllerPtr = std::shared_ptr<EDDiscussionsListViewController>;
