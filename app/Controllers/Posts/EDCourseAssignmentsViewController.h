#pragma once
// A course's assignments, one expandable row each, by due week or by root topic and optionally
// narrowed to one root topic, read through an assignments data controller (the store's, or the
// teacher's in teacher mode). A tick is saved at once; the chevron asks the owner to open the
// assignment's post; expanded rows are the course's, shared with its posts list.

#include "Controllers/Posts/EDAssignmentDetailedCell.h"
#include "Controllers/Posts/EDAssignmentsTableDataController.h"

#include "Model/EDCourseDataSource.h"
#include "Model/EDPostDataSource.h"
#include "Shell/Tables/EDTableViewController.h"

#include <memory>

class EDCourseAssignmentsViewController;
using EDCourseAssignmentsViewControllerPtr = std::shared_ptr<EDCourseAssignmentsViewController>;

class EDCourseAssignmentsViewControllerDelegate {
public:
  virtual ~EDCourseAssignmentsViewControllerDelegate() = default;
  // This list always passes the zero rectangle.
  virtual void courseAssignmentsViewControllerDidSelectPost(EDCourseAssignmentsViewController *controller,
                                                            const EDPostDataSourcePtr &post, const CGRect &rect) = 0;
};

class EDCourseAssignmentsViewController : public EDTableViewController,
                                          public EDAssignmentsTableDataControllerDelegate,
                                          public EDAssignmentDetailedCellDelegate {
public:
  // initWithTeacherMode:.
  static EDCourseAssignmentsViewControllerPtr make(bool teacherMode = false);
  EDCourseAssignmentsViewController(Token token, bool teacherMode);

  const std::shared_ptr<EDCourseDataSource> &course() const { return m_course; }
  // Does not reload by itself.
  void setCourse(const std::shared_ptr<EDCourseDataSource> &course);
  const QString &topicID() const { return m_topicID; }
  void setTopicID(const QString &topicID);
  // 0 sections by due week, 1 by root topic.
  NSInteger sectionHeaderType() const { return m_sectionHeaderType; }
  void setSectionHeaderType(NSInteger type);
  bool teacherMode() const { return m_teacherMode; }
  const EDAssignmentsTableDataControllerPtr &dataController() const { return m_dataController; }
  std::shared_ptr<EDCourseAssignmentsViewControllerDelegate> postDelegate() const { return m_postDelegate.lock(); }
  void setPostDelegate(const std::weak_ptr<EDCourseAssignmentsViewControllerDelegate> &delegate) {
    m_postDelegate = delegate;
  }

  void reloadData();
  void scrollToLatestIncompleteAssignment();
  // The visible rows measure again (after a rotation or size change).
  void clearCachedHeights();

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillTransitionToSizeWithTransitionCoordinator(
      const CGSize &size, const std::shared_ptr<UIViewControllerTransitionCoordinator> &coordinator) override;

  // Table.
  NSInteger numberOfSectionsInTableView(const UITableViewPtr &tableView) override;
  NSInteger numberOfRowsInSection(const UITableViewPtr &tableView, NSInteger section) override;
  std::optional<CGFloat> heightForHeaderInSection(const UITableViewPtr &tableView, NSInteger section) override;
  UIViewPtr viewForHeaderInSection(const UITableViewPtr &tableView, NSInteger section) override;
  std::optional<CGFloat> heightForFooterInSection(const UITableViewPtr &tableView, NSInteger section) override;
  std::optional<CGFloat> heightForRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) override;
  UITableViewCellPtr cellForRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) override;

  // EDAssignmentDetailedCellDelegate.
  void widgetWasTappedForCell(EDAssignmentDetailedCell *cell) override;
  void widgetCheckboxWasTappedForCell(EDAssignmentDetailedCell *cell) override;
  void widgetAccessoryWasTappedForCell(EDAssignmentDetailedCell *cell) override;

  // EDAssignmentsTableDataControllerDelegate.
  void assignmentsDataControllerWillChangeData(EDAssignmentsTableDataController *controller) override;
  void insertedAssignment(EDAssignmentsTableDataController *controller, const EDAssignmentDataSourcePtr &assignment,
                          const NSIndexPath &indexPath) override;
  void deletedAssignment(EDAssignmentsTableDataController *controller, const EDAssignmentDataSourcePtr &assignment,
                         const NSIndexPath &indexPath) override;
  void updatedAssignment(EDAssignmentsTableDataController *controller, const EDAssignmentDataSourcePtr &assignment,
                         const NSIndexPath &indexPath) override;
  void movedAssignment(EDAssignmentsTableDataController *controller, const EDAssignmentDataSourcePtr &assignment,
                       const NSIndexPath &from, const NSIndexPath &to) override;
  void insertedSectionAtIndex(EDAssignmentsTableDataController *controller, NSUInteger index) override;
  void deletedSectionAtIndex(EDAssignmentsTableDataController *controller, NSUInteger index) override;
  void assignmentsDataControllerDidChangeData(EDAssignmentsTableDataController *controller) override;

private:
  std::shared_ptr<EDCourseAssignmentsViewController> selfPtr();
  void createAssignmentsTableDataController();
  void configureCell(const UITableViewCellPtr &cell, const NSIndexPath &indexPath,
                     const EDAssignmentDataSourcePtr &assignment);
  QString courseID() const { return m_course ? m_course->courseID() : QString(); }

  std::shared_ptr<EDCourseDataSource> m_course;
  EDAssignmentsTableDataControllerPtr m_dataController;
  QString m_topicID;
  NSInteger m_sectionHeaderType = 0;
  bool m_teacherMode = false;
  bool m_scrolledToIncomplete = false;
  std::weak_ptr<EDCourseAssignmentsViewControllerDelegate> m_postDelegate;
};
