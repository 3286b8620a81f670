#pragma once
// The content area of a course's Posts tab: one of its posts, assignments, one day or
// discussions lists at a time, and the root of the stack into which a discussion is drilled. It
// composes the bar of whatever is on top (titles, the All / Followed filter, the filter date with
// "Show All" on the tablet, the discussion stepper, Follow and "Start a Discussion"). The posts
// browser makes it and drives its view modes; the tablet Posts page is its delegate.

#include "Controllers/Discussions/EDDiscussionDrilldownViewController.h"
#include "Controllers/Discussions/EDDiscussionsListViewController.h"
#include "Controllers/Posts/EDCourseAssignmentsViewController.h"
#include "Controllers/Posts/EDCoursePostDrilldownViewController.h"
#include "Controllers/Posts/EDCourseDateFiltering.h"
#include "Controllers/Posts/EDCoursePostsViewController.h"
#include "Controllers/Posts/EDCourseSingleDayViewController.h"

#include "Model/EDCourseDataSource.h"
#include "Shell/Controllers/EDViewController.h"

#include "Foundation/NSDate.h"
#include "Foundation/NSNotificationCenter.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIButton.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UISegmentedControl.h"

#include <QHash>

#include <memory>
#include <optional>

class EDCoursePostDrilldownViewController;
class EDCoursePostsDetailViewController;
class EDPost;
using EDCoursePostsDetailViewControllerPtr = std::shared_ptr<EDCoursePostsDetailViewController>;

class EDCoursePostsDetailViewControllerDelegate {
public:
  virtual ~EDCoursePostsDetailViewControllerDelegate() = default;
  virtual void coursePostDetailViewControllerDidShowViewController(EDCoursePostsDetailViewController *controller,
                                                                   const UIViewControllerPtr &shown) {
    (void)controller, (void)shown;
  }
  virtual void coursePostDetailViewControllerDidSwitchToAssignments(EDCoursePostsDetailViewController *controller,
                                                                    bool assignments) {
    (void)controller, (void)assignments;
  }
  virtual void coursePostDetailViewControllerDidSwitchPosts(EDCoursePostsDetailViewController *controller,
                                                            const std::shared_ptr<EDPost> &post) {
    (void)controller, (void)post;
  }
};

class EDCoursePostsDetailViewController : public EDViewController,
                                          public EDDiscussionsListViewControllerDelegate,
                                          public EDCourseSingleDayViewControllerDelegate,
                                          public EDCourseAssignmentsViewControllerDelegate,
                                          public EDCoursePostsViewControllerDelegate,
                                          public EDCoursePostDrilldownViewControllerDelegate,
                                          public UINavigationControllerDelegate {
public:
  enum ContentType { Posts = 0, Assignments = 1, SingleDay = 2, Discussions = 3 };

  // initWithTeacherMode:.
  static EDCoursePostsDetailViewControllerPtr make(bool teacherMode = false);
  explicit EDCoursePostsDetailViewController(bool teacherMode);
  ~EDCoursePostsDetailViewController() override;

  bool teacherMode() const { return m_teacherMode; }
  const EDCourseDataSourcePtr &course() const { return m_course; }
  void setCourse(const EDCourseDataSourcePtr &course);
  int contentType() const { return m_contentType; }
  // Before the view is loaded only recorded.
  void setContentType(int type);
  int previousContentType() const { return m_previousContentType; }
  const std::optional<NSDate> &filterDate() const { return m_filterDate; }
  void setFilterDate(const std::optional<NSDate> &date);
  const QString &topicID() const { return m_topicID; }

  std::shared_ptr<EDCoursePostsDetailViewControllerDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(const std::weak_ptr<EDCoursePostsDetailViewControllerDelegate> &delegate) { m_delegate = delegate; }
  std::shared_ptr<EDCourseDateFiltering> dateFilterDelegate() const { return m_dateFilterDelegate.lock(); }
  void setDateFilterDelegate(const std::weak_ptr<EDCourseDateFiltering> &delegate) { m_dateFilterDelegate = delegate; }

  // View modes.
  void setViewModeToRecentPosts();
  // A null topic shows every topic.
  void setViewModeToPostsByTopic(const QString &topicID);
  void setViewModeToDrafts();
  void setViewModeToAssignments();
  void setViewModeToDiscussions();

  const EDCoursePostsViewControllerPtr &coursePostsViewController() const { return m_coursePostsViewController; }
  const EDCourseAssignmentsViewControllerPtr &courseAssignmentsViewController() const {
    return m_courseAssignmentsViewController;
  }
  const EDCourseSingleDayViewControllerPtr &courseSingleDayViewController() const {
    return m_courseSingleDayViewController;
  }
  // Null while the discussion screens are not installed.
  const EDDiscussionsListViewControllerPtr &discussionsListViewController() const {
    return m_discussionsListViewController;
  }
  // Made on first use.
  const std::shared_ptr<EDCoursePostDrilldownViewController> &postDrilldownViewController();
  // Made on first use; null while the discussion screens are not installed.
  const EDDiscussionDrilldownViewControllerPtr &discussionDrilldownViewController();
  UIViewControllerPtr currentChildViewController() const;
  UIViewControllerPtr viewControllerForContentType(int type) const;
  // Nil for an empty or unknown ID; found names are kept until the course changes.
  QString topicNameForTopicID(const QString &topicID);

  // The drill-down.
  bool isDrilledDown();
  // The drilled-into post's ID while its drill-down is on top; empty otherwise.
  QString drilledDownPostID();
  // The post drill-down's spinner (the teacher's tab shows it while it refetches a course).
  void showLoadingSpinner();
  void hideLoadingSpinner();
  // Marks the post read (unsaved), shows it and pushes the drill-down unless it is on top.
  void drillIntoPost(const EDPostDataSourcePtr &post);
  void drillIntoDiscussion(const EDDiscussionPtr &discussion);
  // Steps -1 or +1 through the posts list; the stepper follows and the delegate hears the post.
  void navigateToPost(int step, const UIViewPtr &stepper);
  // Steps -1 or +1 through the discussions list; the stepper follows.
  void navigateToDiscussion(int step, const UIViewPtr &stepper);
  // Enables the stepper's buttons by the list's selection (posts and discussions lists only).
  void setUpDownSegmentedControl(const UIViewPtr &stepper);

  // Follow.
  const UIBarButtonItemPtr &followBarButtonItem();
  void followButtonTapped();
  void updateFollowButtonState();
  void followOperationQueueDidChange();
  void startDiscussionTapped();
  void onBackButtonClick();
  void onUnfilterButtonClick();
  void discussionsFilterSegmentChanged();

  void updateNavigationBar(bool animated);
  // Made on first use.
  const UISegmentedControlPtr &discussionsFilterSegmentedControl();
  const UILabelPtr &filterDateLabel();
  const UIButtonPtr &unfilterButton();
  const UIViewPtr &headerBar() const { return m_headerBar; }

  void loadView() override;
  void viewDidLoad() override;
  void viewDidLayoutSubviews() override;
  bool performActionWithSenderForEvent(const QString &action, const UIActionTargetPtr &sender,
                                       const std::shared_ptr<UIEvent> &event) override;

  // The lists' selections.
  void coursePostsViewControllerDidSelectPost(EDCoursePostsViewController *controller, const EDPostDataSourcePtr &post,
                                              const CGRect &rect) override;
  void courseAssignmentsViewControllerDidSelectPost(EDCourseAssignmentsViewController *controller,
                                                    const EDPostDataSourcePtr &post, const CGRect &rect) override;
  void courseSingleDayViewControllerDidSelectPost(EDCourseSingleDayViewController *controller,
                                                  const EDPostDataSourcePtr &post, const CGRect &rect) override;
  void didSelectDiscussion(EDDiscussionsListViewController *list, const EDDiscussionPtr &discussion) override;
  void postDrilldownViewControllerDidSelectDiscussion(EDCoursePostDrilldownViewController *controller,
                                                      const EDDiscussionPtr &discussion) override;

  // UINavigationControllerDelegate (on the phone the notebook forwards will-show).
  void willShowViewControllerAnimated(const UINavigationControllerPtr &navigationController,
                                      const UIViewControllerPtr &viewController, bool animated) override;
  void didShowViewControllerAnimated(const UINavigationControllerPtr &navigationController,
                                     const UIViewControllerPtr &viewController, bool animated) override;

private:
  std::shared_ptr<EDCoursePostsDetailViewController> selfPtr();
  void switchViewControllerWithContentType(int type);
  // Content type 0 with the posts list so configured.
  void showPosts(const QString &topicID, NSInteger sectionHeaderType, std::int32_t publishedState);
  // A teacher's reloaded course: the open post drill-down shows the same post of the reloaded
  // course, or the stack goes back to its root when that post has gone.
  void repointDrilledDownPost();
  void addUnFilterIfNeeded();
  const UIViewPtr &combinedTitleView();
  UIBarButtonItemPtr startDiscussionItem();
  UIBarButtonItemPtr stepperItem(const QString &previousAction, const QString &nextAction);
  // The row after (or before) `path` in the table, across sections; none past the ends.
  static std::optional<NSIndexPath> steppedIndexPath(const UITableViewPtr &table, const NSIndexPath &path, int step);
  void setRightItemsIfChanged(const std::shared_ptr<UINavigationItem> &item,
                              const std::vector<UIBarButtonItemPtr> &items, bool animated);

  bool m_teacherMode = false;
  int m_contentType = Posts;
  int m_previousContentType = Posts;
  EDCourseDataSourcePtr m_course;
  std::optional<NSDate> m_filterDate;
  QString m_topicID;
  QHash<QString, QString> m_topicIDToNameMap;
  std::weak_ptr<EDCoursePostsDetailViewControllerDelegate> m_delegate;
  std::weak_ptr<EDCourseDateFiltering> m_dateFilterDelegate;
  EDCoursePostsViewControllerPtr m_coursePostsViewController;
  EDCourseAssignmentsViewControllerPtr m_courseAssignmentsViewController;
  EDCourseSingleDayViewControllerPtr m_courseSingleDayViewController;
  EDDiscussionsListViewControllerPtr m_discussionsListViewController;
  EDDiscussionDrilldownViewControllerPtr m_discussionDrilldownViewController;
  std::shared_ptr<EDCoursePostDrilldownViewController> m_postDrilldownViewController;
  UIViewPtr m_headerBar;
  UISegmentedControlPtr m_discussionsFilterSegmentedControl;
  UILabelPtr m_filterDateLabel;
  UIButtonPtr m_unfilterButton;
  UIViewPtr m_combinedTitleView;
  UIBarButtonItemPtr m_followBarButtonItem;
};
