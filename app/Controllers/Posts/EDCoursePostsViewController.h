#pragma once
// A course's list of posts, by week of publication or by root topic, narrowed to one root topic
// and to published posts or drafts: one row per post with its assignment widgets, read through a
// posts data controller (the store's, or the teacher's in teacher mode). A tapped post goes to the
// post delegate; ticks are saved at once; expanded assignments are the course's, shared by every
// list of it while the application runs.

#include "Controllers/Posts/EDAssignmentWidget.h"
#include "Controllers/Posts/EDPostRowCounts.h"
#include "Controllers/Posts/EDPostsTableDataController.h"

#include "Model/EDCourseDataSource.h"
#include "Shell/Tables/EDTableViewController.h"

#include <memory>

class EDCoursePostsViewController;
class EDUINavigationURL;
using EDCoursePostsViewControllerPtr = std::shared_ptr<EDCoursePostsViewController>;

class EDCoursePostsViewControllerDelegate {
public:
  virtual ~EDCoursePostsViewControllerDelegate() = default;
  // `rect` is the row's frame in the root view controller's view.
  virtual void coursePostsViewControllerDidSelectPost(EDCoursePostsViewController *controller,
                                                      const EDPostDataSourcePtr &post, const CGRect &rect) = 0;
};

class EDCoursePostsViewController : public EDTableViewController,
                                    public EDPostsTableDataControllerDelegate,
                                    public EDAssignmentWidgetDelegate {
public:
  // initWithTeacherMode:.
  static EDCoursePostsViewControllerPtr make(bool teacherMode = false);
  EDCoursePostsViewController(Token token, bool teacherMode);

  const std::shared_ptr<EDCourseDataSource> &course() const { return m_course; }
  void setCourse(const std::shared_ptr<EDCourseDataSource> &course);
  const EDPostsTableDataControllerPtr &dataController() const { return m_dataController; }
  const QString &topicID() const { return m_topicID; }
  void setTopicID(const QString &topicID);
  // 0 sections by week, 1 by root topic.
  NSInteger sectionHeaderType() const { return m_sectionHeaderType; }
  void setSectionHeaderType(NSInteger type);
  // 1 published posts, 2 drafts.
  std::int32_t publishedState() const { return m_publishedState; }
  void setPublishedState(std::int32_t state);
  bool teacherMode() const { return m_teacherMode; }
  std::shared_ptr<EDCoursePostsViewControllerDelegate> postDelegate() const { return m_postDelegate.lock(); }
  void setPostDelegate(const std::weak_ptr<EDCoursePostsViewControllerDelegate> &delegate) { m_postDelegate = delegate; }

  void reloadData();
  // Now when visible, else at the next reload or appearance (a later URL replaces it).
  virtual void openWithUINavigationURL(const std::shared_ptr<EDUINavigationURL> &url);
  void completeUINavigation(const std::shared_ptr<EDUINavigationURL> &url);
  void navigateToPostWithPostID(const QString &postID);
  void navigateToTopicWithTopicID(const QString &topicID);
  void scrollToLatestUnviewedPost();
  bool postCellsShouldShowTopic() const { return m_sectionHeaderType == 0; }
  // The 26-point section header of the course lists, as wide as the table.
  static UIViewPtr sectionHeaderViewWithTitle(CGFloat width, const QString &title);
  // A post row of the course lists: the detailed post with its assignment widgets, expanded as the
  // course's list says.
  // With the post's counts when the list counted every row's at once.
  static CGFloat heightForPostRow(const EDPostDataSourcePtr &post, CGFloat width, bool showsTopic,
                                  const QString &courseID, const std::optional<EDPostRowCount> &counts = std::nullopt);
  static void configurePostRow(const UITableViewCellPtr &cell, const EDPostDataSourcePtr &post, bool showsTopic,
                               const QString &courseID, const std::shared_ptr<EDAssignmentWidgetDelegate> &widgetDelegate,
                               bool lastInSection, const std::optional<EDPostRowCount> &counts = std::nullopt);
  // A row's frame in the root view controller's view (the table's window when the root is not up).
  static CGRect rowRectInRootView(const UITableViewPtr &table, const NSIndexPath &indexPath);
  // The teacher's invitation to make an outline, made on first use.
  const UIViewPtr &noTopicsWrapperView();
  void didTapCreateAnOutlineButton();

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;

  // Table.
  NSInteger numberOfSectionsInTableView(const UITableViewPtr &tableView) override;
  NSInteger numberOfRowsInSection(const UITableViewPtr &tableView, NSInteger section) override;
  std::optional<CGFloat> heightForHeaderInSection(const UITableViewPtr &tableView, NSInteger section) override;
  UIViewPtr viewForHeaderInSection(const UITableViewPtr &tableView, NSInteger section) override;
  std::optional<CGFloat> heightForRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) override;
  UITableViewCellPtr cellForRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) override;
  void didSelectRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) override;

  // EDAssignmentWidgetDelegate.
  void widgetWasTapped(EDAssignmentWidget *widget) override;
  void widgetCheckboxWasTapped(EDAssignmentWidget *widget) override;

  // EDPostsTableDataControllerDelegate.
  void postsDataControllerWillChangeData(EDPostsTableDataController *controller) override;
  void insertedPost(EDPostsTableDataController *controller, const EDPostDataSourcePtr &post,
                    const NSIndexPath &indexPath) override;
  void deletedPost(EDPostsTableDataController *controller, const EDPostDataSourcePtr &post,
                   const NSIndexPath &indexPath) override;
  void updatedPost(EDPostsTableDataController *controller, const EDPostDataSourcePtr &post,
                   const NSIndexPath &indexPath) override;
  void movedPost(EDPostsTableDataController *controller, const EDPostDataSourcePtr &post, const NSIndexPath &from,
                 const NSIndexPath &to) override;
  void insertedSectionAtIndex(EDPostsTableDataController *controller, NSUInteger index) override;
  void deletedSectionAtIndex(EDPostsTableDataController *controller, NSUInteger index) override;
  void postsDataControllerDidChangeData(EDPostsTableDataController *controller) override;

private:
  std::shared_ptr<EDCoursePostsViewController> selfPtr();
  void createPostsTableDataController();
  void configureCell(const UITableViewCellPtr &cell, const NSIndexPath &indexPath, const EDPostDataSourcePtr &post);
  void applyPendingNavigation();
  bool courseHasOutline() const;
  CGRect rectInRootView(const NSIndexPath &indexPath);

  std::shared_ptr<EDCourseDataSource> m_course;
  EDPostsTableDataControllerPtr m_dataController;
  // The last reload's counts while they are current (currentRowCounts).
  std::shared_ptr<const EDPostRowCounts> m_rowCounts;
  // The post's counts from the last reload; none once anything changed since.
  std::optional<EDPostRowCount> currentRowCounts(const EDPostDataSourcePtr &post);
  QString m_topicID;
  NSInteger m_sectionHeaderType = 0;
  std::int32_t m_publishedState = 0;
  bool m_teacherMode = false;
  bool m_scrolledToUnread = false;
  std::weak_ptr<EDCoursePostsViewControllerDelegate> m_postDelegate;
  std::shared_ptr<EDUINavigationURL> m_pendingURL;
  UIViewPtr m_noTopicsWrapperView;
};
