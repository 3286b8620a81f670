#pragma once
// The table of the teacher dashboard: a search row, the teacher's courses newest first under a
// column header, and a Create row filling the rest (gone in edit mode). It owns pull-to-refresh,
// the swipe buttons (More on owned courses, Delete), the one course selection of edit mode, the
// loading and deleting marks and the cover rectangles of the open-course transition; whatever
// leaves the table goes to the delegate, the dashboard, which must be set before the view loads.

#include "Controllers/Teacher/EDDashboardCourseCell.h"
#include "Controllers/Teacher/EDDashboardRows.h"
#include "Shell/Navigation/EDUINavigationURL.h"

#include "UIKit/UITableViewController.h"

#include <QList>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

class LMRCourseService;
class LMRLiteCourse;
class LMRTeacherService;

class EDTeacherCoursesTableViewControllerDelegate {
public:
  virtual ~EDTeacherCoursesTableViewControllerDelegate() = default;
  // YES when the course will be opened.
  virtual bool wantsToNavigateToCourseWithUrl(const EDUINavigationURLPtr &url) = 0;
  virtual void addNewCourseTapped() = 0;
  virtual void editTapped() = 0;
  virtual void searchTapped() = 0;
  virtual void moreTapped(const CGRect &rect) = 0;
  virtual void deleteTapped(const CGRect &rect) = 0;
  virtual void didChangeCourseSelection(const std::shared_ptr<LMRLiteCourse> &course) = 0;
  virtual void dismissPopover() {}
};

class EDTeacherCoursesTableViewController : public UITableViewController, public EDDashboardCourseCellDelegate {
public:
  static constexpr CGFloat kColumnWidth = 114;
  static constexpr CGFloat kReducedColumnWidth = 78;
  static constexpr CGFloat kSearchRowHeight = 44;
  static constexpr double kLoadingMarkDelay = 0.33;

  EDTeacherCoursesTableViewController();
  ~EDTeacherCoursesTableViewController() override;

  std::shared_ptr<EDTeacherCoursesTableViewControllerDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(const std::weak_ptr<EDTeacherCoursesTableViewControllerDelegate> &delegate) { m_delegate = delegate; }

  QList<std::shared_ptr<LMRLiteCourse>> courseList() const;
  void setCourseList(const QList<std::shared_ptr<LMRLiteCourse>> &list);
  const std::shared_ptr<LMRLiteCourse> &selectedCourse() const { return m_selectedCourse; }
  void setSelectedCourse(const std::shared_ptr<LMRLiteCourse> &course);
  const std::optional<NSIndexPath> &selectedIndexPath() const { return m_selectedIndexPath; }
  bool useReducedWidthLayout() const { return m_useReducedWidthLayout; }
  void setUseReducedWidthLayout(bool reduced);
  bool shouldShowLoadingSpinner() const { return m_shouldShowLoadingSpinner; }

  const std::shared_ptr<EDDashboardCourseTableHeaderView> &smallCourseTableHeader();
  const std::shared_ptr<EDAddCourseTableViewCell> &addCourseTableViewCell() const { return m_addCourseTableViewCell; }
  const std::shared_ptr<EDCoursesSearchTableViewCell> &searchTableViewCell() const { return m_searchTableViewCell; }

  void synchronizeCourseListWithListFromServer();
  void clearCourseList();
  void setEditingAnimatedReload(bool editing, bool animated, bool reload);
  void setEditingAnimated(bool editing, bool animated) override { setEditingAnimatedReload(editing, animated, false); }
  void scrollToCourseListTop(bool animated);
  void startDeletingAnimationForCourses(const QList<std::shared_ptr<LMRLiteCourse>> &courses);
  // The marks of a removal that failed go.
  void stopDeletingAnimationForCourses(const QList<std::shared_ptr<LMRLiteCourse>> &courses);
  void stopLoadingAnimation();
  // The frame of the course's cover in this controller's view (the row scrolled into view first);
  // zero for a course not in the list.
  CGRect rectForCourseWithExternalIdentifier(const QString &courseID);
  UIImagePtr coverImageForCourseWithExternalIdentifier(const QString &courseID);
  std::shared_ptr<LMRLiteCourse> courseForExternalIdentifier(const QString &courseID) const;
  std::shared_ptr<LMRLiteCourse> courseForIndexPath(const NSIndexPath &indexPath) const;
  static QList<std::shared_ptr<LMRLiteCourse>> sortedCourseList(QList<std::shared_ptr<LMRLiteCourse>> list);
  CGFloat calculateCreateCourseHeight();
  // Pull-to-refresh: the teacher, then the course list, again.
  void reloadCourses();

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void willRotateToInterfaceOrientationDuration(UIInterfaceOrientation orientation, double duration) override;

  // The cells' count buttons.
  void didTapStudents(const std::shared_ptr<LMRLiteCourse> &course) override;
  void didTapPosts(const std::shared_ptr<LMRLiteCourse> &course) override;
  void didTapMaterials(const std::shared_ptr<LMRLiteCourse> &course) override;
  void didTapDiscussions(const std::shared_ptr<LMRLiteCourse> &course) override;

  // The table.
  NSInteger numberOfSectionsInTableView(const UITableViewPtr &tableView) override;
  NSInteger numberOfRowsInSection(const UITableViewPtr &tableView, NSInteger section) override;
  UITableViewCellPtr cellForRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) override;
  std::optional<CGFloat> heightForRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) override;
  std::optional<CGFloat> heightForHeaderInSection(const UITableViewPtr &tableView, NSInteger section) override;
  UIViewPtr viewForHeaderInSection(const UITableViewPtr &tableView, NSInteger section) override;
  void willDisplayCellForRowAtIndexPath(const UITableViewPtr &tableView, const UITableViewCellPtr &cell,
                                        const NSIndexPath &indexPath) override;
  bool canEditRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) override;
  QString titleForSwipeAccessoryButtonForRowAtIndexPath(const UITableViewPtr &tableView,
                                                        const NSIndexPath &indexPath) override;
  void swipeAccessoryButtonPushedForRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) override;
  void commitEditingStyleForRowAtIndexPath(const UITableViewPtr &tableView, UITableViewCellEditingStyle style,
                                           const NSIndexPath &indexPath) override;
  void didSelectRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) override;
  void didDeselectRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) override;

private:
  void setDeletingMarkForCourses(const QList<std::shared_ptr<LMRLiteCourse>> &courses, bool deleting);
  void navigateToCourse(const std::shared_ptr<LMRLiteCourse> &course, NSUInteger section, bool discussions = false);
  // The row's rectangle in the table's superview, the course selected first.
  CGRect swipedRowRect(const NSIndexPath &indexPath);
  static bool reducedLayoutFor(UIInterfaceOrientation orientation);

  std::weak_ptr<EDTeacherCoursesTableViewControllerDelegate> m_delegate;
  mutable std::recursive_mutex m_courseListLock;
  QList<std::shared_ptr<LMRLiteCourse>> m_courseList;
  std::shared_ptr<LMRLiteCourse> m_selectedCourse;
  std::optional<NSIndexPath> m_selectedIndexPath;
  bool m_useReducedWidthLayout = false;
  std::atomic<bool> m_shouldShowLoadingSpinner{false};
  std::shared_ptr<LMRCourseService> m_courseService;
  std::shared_ptr<LMRTeacherService> m_teacherService;
  std::shared_ptr<EDDashboardCourseTableHeaderView> m_smallCourseTableHeader;
  std::shared_ptr<EDAddCourseTableViewCell> m_addCourseTableViewCell;
  std::shared_ptr<EDCoursesSearchTableViewCell> m_searchTableViewCell;
};
