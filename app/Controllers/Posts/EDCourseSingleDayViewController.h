#pragma once
// The posts published on one calendar day and the assignments due on it, posts first, each kind
// under its own day header, read through a one-day data controller (the store's, or the
// teacher's in teacher mode). Assignment rows expand in place (the course's expanded list, shared
// with its other lists) and their ticks are saved at once; a tapped post is marked read and goes to
// the post delegate. Reloaded on every appearance and whenever the day changes.

#include "Controllers/Posts/EDAssignmentDetailedCell.h"
#include "Controllers/Posts/EDAssignmentWidget.h"
#include "Controllers/Posts/EDSingleDayTableDataController.h"

#include "Model/EDCourseDataSource.h"
#include "Shell/Tables/EDTableViewController.h"

#include <memory>
#include <optional>

class EDCourseSingleDayViewController;
using EDCourseSingleDayViewControllerPtr = std::shared_ptr<EDCourseSingleDayViewController>;

class EDCourseSingleDayViewControllerDelegate {
public:
  virtual ~EDCourseSingleDayViewControllerDelegate() = default;
  // `rect` is the row's frame in the root view controller's view; zero from an assignment's chevron.
  virtual void courseSingleDayViewControllerDidSelectPost(EDCourseSingleDayViewController *controller,
                                                          const EDPostDataSourcePtr &post, const CGRect &rect) = 0;
};

class EDCourseSingleDayViewController : public EDTableViewController,
                                        public EDSingleDayTableDataControllerDelegate,
                                        public EDAssignmentDetailedCellDelegate,
                                        public EDAssignmentWidgetDelegate {
public:
  // 0 the day's posts, 1 its assignments.
  enum SectionType { PostsSection = 0, AssignmentsSection = 1 };

  // initWithTeacherMode:.
  static EDCourseSingleDayViewControllerPtr make(bool teacherMode = false);
  EDCourseSingleDayViewController(Token token, bool teacherMode);
  ~EDCourseSingleDayViewController() override;

  bool teacherMode() const { return m_teacherMode; }
  const std::shared_ptr<EDCourseDataSource> &course() const { return m_course; }
  void setCourse(const std::shared_ptr<EDCourseDataSource> &course);
  const std::optional<NSDate> &filterDate() const { return m_filterDate; }
  // Another day reloads.
  void setFilterDate(const std::optional<NSDate> &date);
  const EDSingleDayTableDataControllerPtr &dataController() const { return m_dataController; }
  std::shared_ptr<EDCourseSingleDayViewControllerDelegate> postDelegate() const { return m_postDelegate.lock(); }
  void setPostDelegate(const std::weak_ptr<EDCourseSingleDayViewControllerDelegate> &delegate) {
    m_postDelegate = delegate;
  }

  void reloadData();
  SectionType sectionTypeForSectionIndex(NSUInteger section) const;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

  // Table.
  NSInteger numberOfSectionsInTableView(const UITableViewPtr &tableView) override;
  NSInteger numberOfRowsInSection(const UITableViewPtr &tableView, NSInteger section) override;
  EDTableCellClass cellClassForRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) override;
  UITableViewCellPtr cellForRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) override;
  std::optional<CGFloat> heightForRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) override;
  std::optional<CGFloat> heightForHeaderInSection(const UITableViewPtr &tableView, NSInteger section) override;
  UIViewPtr viewForHeaderInSection(const UITableViewPtr &tableView, NSInteger section) override;
  void didSelectRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) override;

  // EDAssignmentWidgetDelegate.
  void widgetWasTapped(EDAssignmentWidget *widget) override;
  void widgetCheckboxWasTapped(EDAssignmentWidget *widget) override;
  // EDAssignmentDetailedCellDelegate.
  void widgetAccessoryWasTappedForCell(EDAssignmentDetailedCell *cell) override;
  void widgetWasTappedForCell(EDAssignmentDetailedCell *cell) override;
  void widgetCheckboxWasTappedForCell(EDAssignmentDetailedCell *cell) override;

private:
  std::shared_ptr<EDCourseSingleDayViewController> selfPtr();
  void createSingleDayTableDataController();
  QString courseID() const { return m_course ? m_course->courseID() : QString(); }
  CGFloat heightForAssignment(const EDAssignmentDataSourcePtr &assignment, CGFloat width) const;
  CGFloat heightForPost(const EDPostDataSourcePtr &post, CGFloat width) const;
  void configurePostCell(const UITableViewCellPtr &cell, const NSIndexPath &indexPath, const EDPostDataSourcePtr &post);
  void configureAssignmentCell(const UITableViewCellPtr &cell, const NSIndexPath &indexPath,
                               const EDAssignmentDataSourcePtr &assignment);

  bool m_teacherMode = false;
  std::shared_ptr<EDCourseDataSource> m_course;
  std::optional<NSDate> m_filterDate;
  EDSingleDayTableDataControllerPtr m_dataController;
  std::weak_ptr<EDCourseSingleDayViewControllerDelegate> m_postDelegate;
};
