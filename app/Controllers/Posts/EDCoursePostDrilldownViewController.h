#pragma once
// One post in full as a table of up to three sections: the post (its full header), its
// assignments in their set order, and its discussions (the Follow / Start a Discussion row, then
// one row per discussion). The posts detail container keeps one and hands it each post; the post
// card embeds one with the discussions hidden. In teacher mode the check boxes are inert and the
// header has no viewed toggle.

#include "Controllers/Discussions/EDDiscussionTopLevelActionsCell.h"
#include "Controllers/Posts/EDAssignmentDetailedCell.h"
#include "Controllers/Posts/EDDiscussionsTableDataController.h"
#include "Controllers/Posts/EDPostFullView.h"

#include "Model/EDAssignmentDataSource.h"
#include "Model/EDDiscussion.h"
#include "Model/EDPostDataSource.h"
#include "Shell/Tables/EDTableViewController.h"
#include "Shell/Views/EDLoadingView.h"

#include "Foundation/NSNotificationCenter.h"

#include <limits>
#include <memory>
#include <vector>

class EDCoursePostDrilldownViewController;
class EDDiscussionCell;
using EDCoursePostDrilldownViewControllerPtr = std::shared_ptr<EDCoursePostDrilldownViewController>;

inline const QString kEDPostDrilldownPostCellID = QStringLiteral("kEDPostDrilldownPostCellID");
inline const QString kEDPostDrilldownAssignmentCellID = QStringLiteral("kEDPostDrilldownAssignmentCellID");
inline const QString kEDPostDrilldownDiscussionCellID = QStringLiteral("kEDPostDrilldownDiscussionCellID");

class EDCoursePostDrilldownViewControllerDelegate {
public:
  virtual ~EDCoursePostDrilldownViewControllerDelegate() = default;
  virtual void postDrilldownViewControllerDidSelectDiscussion(EDCoursePostDrilldownViewController *controller,
                                                              const EDDiscussionPtr &discussion) = 0;
};

class EDCoursePostDrilldownViewController : public EDTableViewController,
                                            public EDPostFullViewDelegate,
                                            public EDAssignmentDetailedCellDelegate,
                                            public EDDiscussionsTableDataControllerDelegate {
public:
  enum SectionType : NSInteger { SectionPost = 0, SectionAssignments = 1, SectionDiscussions = 2 };
  static constexpr NSInteger kNoSection = std::numeric_limits<NSInteger>::max();

  // init is initWithTeacherMode: NO.
  static EDCoursePostDrilldownViewControllerPtr make(bool teacherMode = false);
  EDCoursePostDrilldownViewController(Token token, bool teacherMode);
  ~EDCoursePostDrilldownViewController() override;

  // Nil before a post is drilled into.
  const EDPostDataSourcePtr &post() const { return m_post; }
  // Shows the post (again: a post already shown is refreshed).
  void setPost(const EDPostDataSourcePtr &post);
  std::shared_ptr<EDCoursePostDrilldownViewControllerDelegate> postDrilldownDelegate() const {
    return m_postDrilldownDelegate.lock();
  }
  void setPostDrilldownDelegate(const std::weak_ptr<EDCoursePostDrilldownViewControllerDelegate> &delegate) {
    m_postDrilldownDelegate = delegate;
  }
  bool hideDiscussions() const { return m_hideDiscussions; }
  // Before the view loads.
  void setHideDiscussions(bool hide) { m_hideDiscussions = hide; }
  const EDDiscussionsTableDataControllerPtr &discussionsDataController() const { return m_discussionsDataController; }
  bool teacherMode() const { return m_teacherMode; }
  // Made on first use and kept.
  const EDDiscussionTopLevelActionsCellPtr &discussionTopLevelActionsCell();
  const std::vector<EDAssignmentDataSourcePtr> &orderedPostAssignments() const { return m_orderedPostAssignments; }
  const EDLoadingViewPtr &loadingView() const { return m_loadingView; }

  void reloadData();
  void showLoadingSpinner();
  void hideLoadingSpinner();
  void updateFollowButtonState();
  void updateNoDiscussionsMessageVisibility();
  void startDiscussionTapped();
  void followTapped();
  void followOperationQueueDidChange(const NSNotification &notification);
  void discussionUpdateOperationQueueDidChange(const NSNotification &notification);

  // Helpers.
  void reloadAssignments();
  bool hasAssignmentSection() const;
  bool hasDiscussionSection() const;
  NSInteger sectionTypeForIndex(NSInteger index) const;
  NSInteger sectionIndexForSectionType(NSInteger type) const;
  NSIndexPath discussionDataControllerIndexPathFromTableViewIndexPath(const NSIndexPath &indexPath) const;
  std::optional<NSIndexPath> tableViewIndexPathFromDiscussionDataControllerIndexPath(const NSIndexPath &indexPath) const;
  bool isCellSelectableAtIndexPath(const NSIndexPath &indexPath) const;
  void configureAssignmentCell(const EDAssignmentDetailedCellPtr &cell, const NSIndexPath &indexPath,
                               const EDAssignmentDataSourcePtr &assignment);
  void configureDiscussionCell(const std::shared_ptr<EDDiscussionCell> &cell, const NSIndexPath &indexPath,
                               const EDDiscussionPtr &discussion);
  void createDiscussionsTableDataController();

  void viewDidLoad() override;

  // Table.
  NSInteger numberOfSectionsInTableView(const UITableViewPtr &tableView) override;
  NSInteger numberOfRowsInSection(const UITableViewPtr &tableView, NSInteger section) override;
  UITableViewCellPtr cellForRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) override;
  std::optional<CGFloat> heightForRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) override;
  std::optional<CGFloat> heightForHeaderInSection(const UITableViewPtr &tableView, NSInteger section) override;
  UIViewPtr viewForHeaderInSection(const UITableViewPtr &tableView, NSInteger section) override;
  std::optional<NSIndexPath> willSelectRowAtIndexPath(const UITableViewPtr &tableView,
                                                      const NSIndexPath &indexPath) override;
  void didSelectRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) override;
  bool canEditRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) override;
  UITableViewCellEditingStyle editingStyleForRowAtIndexPath(const UITableViewPtr &tableView,
                                                            const NSIndexPath &indexPath) override;
  QString titleForDeleteConfirmationButtonForRowAtIndexPath(const UITableViewPtr &tableView,
                                                            const NSIndexPath &indexPath) override;
  void commitEditingStyleForRowAtIndexPath(const UITableViewPtr &tableView, UITableViewCellEditingStyle style,
                                           const NSIndexPath &indexPath) override;

  // EDPostFullViewDelegate.
  void postFullViewMarkAsViewed(EDPostFullView *view) override;
  void postFullViewMarkAsUnviewed(EDPostFullView *view) override;
  // EDAssignmentDetailedCellDelegate.
  void widgetCheckboxWasTappedForCell(EDAssignmentDetailedCell *cell) override;
  // EDDiscussionsTableDataControllerDelegate.
  void discussionsDataControllerWillChangeData(EDDiscussionsTableDataController *controller) override;
  void discussionsDataControllerDidChangeData(EDDiscussionsTableDataController *controller) override;
  void insertedDiscussion(EDDiscussionsTableDataController *controller, const EDDiscussionPtr &discussion,
                          const NSIndexPath &indexPath) override;
  void deletedDiscussion(EDDiscussionsTableDataController *controller, const EDDiscussionPtr &discussion,
                         const NSIndexPath &indexPath) override;
  void updatedDiscussion(EDDiscussionsTableDataController *controller, const EDDiscussionPtr &discussion,
                         const NSIndexPath &indexPath) override;
  void movedDiscussion(EDDiscussionsTableDataController *controller, const EDDiscussionPtr &discussion,
                       const NSIndexPath &from, const NSIndexPath &to) override;

private:
  std::shared_ptr<EDCoursePostDrilldownViewController> selfPtr();
  EDDiscussionPtr discussionAtTableIndexPath(const NSIndexPath &indexPath) const;

  EDPostDataSourcePtr m_post;
  std::weak_ptr<EDCoursePostDrilldownViewControllerDelegate> m_postDrilldownDelegate;
  bool m_hideDiscussions = false;
  bool m_teacherMode = false;
  bool m_observing = false;
  EDDiscussionsTableDataControllerPtr m_discussionsDataController;
  EDDiscussionTopLevelActionsCellPtr m_discussionTopLevelActionsCell;
  std::vector<EDAssignmentDataSourcePtr> m_orderedPostAssignments;
  EDLoadingViewPtr m_loadingView;
};
