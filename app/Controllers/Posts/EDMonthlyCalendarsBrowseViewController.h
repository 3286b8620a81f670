#pragma once
// The calendar mode of the Posts tab: one mini month per month from the earliest post or due date
// to the latest, each a section of one row. A touched marked day goes to the date filter (the
// posts browser), which opens that day's list and sets the chosen day back here; the chosen day is
// marked only in its own year and month. The place is kept by year and month while hidden.

#include "Controllers/Posts/EDCalendarMiniMonthCell.h"
#include "Controllers/Posts/EDCourseDateFiltering.h"

#include "Model/EDCourseDataSource.h"
#include "Shell/Tables/EDTableViewController.h"

#include <memory>
#include <optional>
#include <vector>

class EDMonthlyCalendarsBrowseViewController;
using EDMonthlyCalendarsBrowseViewControllerPtr = std::shared_ptr<EDMonthlyCalendarsBrowseViewController>;

class EDMonthlyCalendarsBrowseViewController : public EDTableViewController,
                                               public EDCourseDateFiltering,
                                               public QVCalendarMiniMonthViewDelegate {
public:
  static EDMonthlyCalendarsBrowseViewControllerPtr make();
  explicit EDMonthlyCalendarsBrowseViewController(Token token);
  ~EDMonthlyCalendarsBrowseViewController() override;

  const std::vector<EDPostDataSourcePtr> &posts() const { return m_posts; }
  const std::vector<EDAssignmentDataSourcePtr> &assignments() const { return m_assignments; }
  const std::optional<NSDate> &firstDate() const { return m_firstDate; }
  const std::optional<NSDate> &lastDate() const { return m_lastDate; }
  // Posts by publish time and assignments by due time, both ascending; the first date is not
  // after any of them.
  void setPostsAssignments(const std::vector<EDPostDataSourcePtr> &posts,
                           const std::vector<EDAssignmentDataSourcePtr> &assignments,
                           const std::optional<NSDate> &firstDate, const std::optional<NSDate> &lastDate);
  const std::vector<EDCalendarMiniMonthCellPtr> &months() const { return m_months; }
  const QVCalendarMiniMonthViewPtr &touchView() const { return m_touchView; }
  const std::optional<NSDate> &firstVisibleDay() const { return m_firstVisibleDay; }
  const std::shared_ptr<EDCourseDataSource> &course() const { return m_course; }
  void setCourse(const std::shared_ptr<EDCourseDataSource> &course) { m_course = course; }
  std::shared_ptr<EDCourseDateFiltering> dateFilterDelegate() const { return m_dateFilterDelegate.lock(); }
  void setDateFilterDelegate(const std::weak_ptr<EDCourseDateFiltering> &delegate) { m_dateFilterDelegate = delegate; }
  const std::optional<NSDate> &filterDate() const { return m_filterDate; }
  void setFilterDate(const std::optional<NSDate> &date);

  void reloadData();
  void indicateSelectedDay();
  void displayCurrentMonth() {}

  // EDCourseDateFiltering: this list only stores the day.
  void filterCourseWithDate(const std::optional<NSDate> &date, bool popNavigationStack) override;
  // QVCalendarMiniMonthViewDelegate.
  void didTouchDate(const QVCalendarMiniMonthViewPtr &view, const QVGregorianDate &date) override;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  NSInteger numberOfSectionsInTableView(const UITableViewPtr &tableView) override;
  NSInteger numberOfRowsInSection(const UITableViewPtr &tableView, NSInteger section) override;
  UITableViewCellPtr cellForRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) override;
  std::optional<CGFloat> heightForRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) override;

private:
  std::shared_ptr<EDMonthlyCalendarsBrowseViewController> selfPtr();
  EDCalendarMiniMonthCellPtr makeMonthCell(const NSDate &month);

  std::vector<EDPostDataSourcePtr> m_posts;
  std::vector<EDAssignmentDataSourcePtr> m_assignments;
  std::optional<NSDate> m_firstDate, m_lastDate;
  std::vector<EDCalendarMiniMonthCellPtr> m_months;
  QVCalendarMiniMonthViewPtr m_touchView;
  std::optional<NSDate> m_firstVisibleDay;
  std::shared_ptr<EDCourseDataSource> m_course;
  std::weak_ptr<EDCourseDateFiltering> m_dateFilterDelegate;
  std::optional<NSDate> m_filterDate;
};
