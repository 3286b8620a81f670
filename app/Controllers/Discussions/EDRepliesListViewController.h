#pragma once
// The table of one discussion's replies, oldest first, embedded in the discussion screen. It syncs
// the replies each time it has come on screen and on a pull, shows a loading text until the first
// answer and a short message when there are none, offers the author's removal and a teacher's
// hiding by swipe, and keeps the read position: the newest reply seen is written into the
// discussion when the list goes off screen (the time and the read count are only ever raised).

#include "Controllers/Posts/EDRepliesTableDataController.h"
#include "Model/EDCourseDataSource.h"
#include "Model/EDDiscussionReplyDataSource.h"

#include "Foundation/NSNotificationCenter.h"
#include "Shell/Views/EDLabel.h"
#include "UIKit/UITableViewController.h"

class EDDiscussionReplyCell;

inline const QString kEDDiscussionReplyCellReuseID = QStringLiteral("kEDDiscussionReplyCellReuseID");

class EDRepliesListViewControllerDelegate {
public:
  virtual ~EDRepliesListViewControllerDelegate() = default;
  virtual void replyCountUpdated(NSUInteger count) { (void)count; }
};

class EDRepliesListViewController : public UITableViewController, public EDRepliesTableDataControllerDelegate {
public:
  explicit EDRepliesListViewController(UITableViewStyle style = UITableViewStylePlain);
  ~EDRepliesListViewController() override;

  const EDCourseDataSourcePtr &course() const { return m_course; }
  void setCourse(const EDCourseDataSourcePtr &course) { m_course = course; }
  const QString &discussionID() const { return m_discussionID; }
  // Set before the view loads; a new ID goes to the data controller.
  void setDiscussionID(const QString &discussionID);
  std::shared_ptr<EDRepliesListViewControllerDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(const std::weak_ptr<EDRepliesListViewControllerDelegate> &delegate) { m_delegate = delegate; }
  const EDRepliesTableDataControllerPtr &dataController() const { return m_dataController; }
  const std::shared_ptr<EDDiscussionReplyDataSource> &latestViewedReply() const { return m_latestViewedReply; }
  // Made on first use.
  const EDLabelPtr &messageView();
  const EDLabelPtr &loadingView();

  void reloadData();
  void syncRepliesWithServer();
  void createRepliesTableDataController();
  void configureCellAtIndexPath(const std::shared_ptr<EDDiscussionReplyCell> &cell, const NSIndexPath &indexPath,
                                const std::shared_ptr<EDDiscussionReplyDataSource> &reply);
  void toggleMessageBackground();
  void pulledToRefresh();
  void discussionRepliesSyncDidGetReplies(const NSNotification &notification);
  void replyUpdateOperationQueueDidChange(const NSNotification &notification);
  // Leaving: the newest reply seen becomes the discussion's read position.
  void writeReadPosition();

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  NSInteger numberOfRowsInSection(const UITableViewPtr &tableView, NSInteger section) override;
  UITableViewCellPtr cellForRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) override;
  std::optional<CGFloat> heightForRowAtIndexPath(const UITableViewPtr &tableView,
                                                 const NSIndexPath &indexPath) override;
  void willDisplayCellForRowAtIndexPath(const UITableViewPtr &tableView, const UITableViewCellPtr &cell,
                                        const NSIndexPath &indexPath) override;
  bool canEditRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) override;
  UITableViewCellEditingStyle editingStyleForRowAtIndexPath(const UITableViewPtr &tableView,
                                                            const NSIndexPath &indexPath) override;
  QString titleForDeleteConfirmationButtonForRowAtIndexPath(const UITableViewPtr &tableView,
                                                            const NSIndexPath &indexPath) override;
  void commitEditingStyleForRowAtIndexPath(const UITableViewPtr &tableView, UITableViewCellEditingStyle style,
                                           const NSIndexPath &indexPath) override;

  void repliesDataControllerWillChangeData(EDRepliesTableDataController *) override;
  void insertedReply(EDRepliesTableDataController *, const EDDiscussionReplyPtr &, const NSIndexPath &) override;
  void deletedReply(EDRepliesTableDataController *, const EDDiscussionReplyPtr &, const NSIndexPath &) override;
  void updatedReply(EDRepliesTableDataController *, const EDDiscussionReplyPtr &, const NSIndexPath &) override;
  void movedReply(EDRepliesTableDataController *, const EDDiscussionReplyPtr &, const NSIndexPath &from,
                  const NSIndexPath &to) override;
  void insertedSectionAtIndex(EDRepliesTableDataController *, NSUInteger section) override;
  void deletedSectionAtIndex(EDRepliesTableDataController *, NSUInteger section) override;
  void repliesDataControllerDidChangeData(EDRepliesTableDataController *) override;

private:
  std::shared_ptr<EDRepliesListViewController> selfPtr();
  EDLabelPtr makeBackgroundLabel(const QString &text);

  EDCourseDataSourcePtr m_course;
  QString m_discussionID;
  std::weak_ptr<EDRepliesListViewControllerDelegate> m_delegate;
  EDRepliesTableDataControllerPtr m_dataController;
  std::shared_ptr<EDDiscussionReplyDataSource> m_latestViewedReply;
  EDLabelPtr m_messageView, m_loadingView;
  bool m_observing = false;
};

using EDRepliesListViewControllerPtr = std::shared_ptr<EDRepliesListViewController>;
