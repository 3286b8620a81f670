#include "EDMonthlyCalendarsBrowseViewController.h"

#include "Dates/NSDate+QVAdditions.h"

#include "Foundation/NSCalendar.h"
#include "Foundation/NSDateComponents.h"
#include "Foundation/NSLog.h"

#include <exception>

namespace {

// Year and month of a date in the current calendar, ordered as one number.
NSInteger yearMonth(const NSDate &date) {
  const auto c = NSCalendar::currentCalendar()->components(NSCalendarUnitYear | NSCalendarUnitMonth, date);
  return c->year() * 12 + c->month() - 1;
}

} // namespace

EDMonthlyCalendarsBrowseViewControllerPtr EDMonthlyCalendarsBrowseViewController::make() {
  return QVViewController::make<EDMonthlyCalendarsBrowseViewController>();
}

EDMonthlyCalendarsBrowseViewController::EDMonthlyCalendarsBrowseViewController(Token token)
    : EDTableViewController(token) {
  setCellClass<EDCalendarMiniMonthCell>();
}

EDMonthlyCalendarsBrowseViewController::~EDMonthlyCalendarsBrowseViewController() {
  m_dateFilterDelegate.reset();
  for (const auto &month : m_months) month->calendarView()->setDelegate({});
}

std::shared_ptr<EDMonthlyCalendarsBrowseViewController> EDMonthlyCalendarsBrowseViewController::selfPtr() {
  return std::static_pointer_cast<EDMonthlyCalendarsBrowseViewController>(shared_from_this());
}

void EDMonthlyCalendarsBrowseViewController::viewDidLoad() {
  EDTableViewController::viewDidLoad();
  setFooterView(nullptr);
  const auto table = tableView();
  table->setSeparatorStyle(UITableViewCellSeparatorStyleNone);
  table->setAlwaysBounceVertical(true);
  table->setShowsVerticalScrollIndicator(false);
}

void EDMonthlyCalendarsBrowseViewController::setPostsAssignments(
    const std::vector<EDPostDataSourcePtr> &posts, const std::vector<EDAssignmentDataSourcePtr> &assignments,
    const std::optional<NSDate> &firstDate, const std::optional<NSDate> &lastDate) {
  m_posts = posts;
  m_assignments = assignments;
  m_firstDate = firstDate;
  m_lastDate = lastDate;
  reloadData();
}

EDCalendarMiniMonthCellPtr EDMonthlyCalendarsBrowseViewController::makeMonthCell(const NSDate &month) {
  auto cell = EDTableViewCell::make<EDCalendarMiniMonthCell>();
  cell->calendarView()->setDelegate(std::static_pointer_cast<QVCalendarMiniMonthViewDelegate>(selfPtr()));
  cell->calendarView()->setSelectedDay(-1);
  cell->setCalendarMonth(month);
  cell->setPostsAssignments({}, {});
  return cell;
}

void EDMonthlyCalendarsBrowseViewController::reloadData() {
  m_months.clear();
  m_touchView.reset();
  if ((m_posts.empty() && m_assignments.empty()) || !m_firstDate) {
    if (isViewLoaded()) tableView()->reloadData();
    return;
  }
  const NSDate begin = QV::dateForBeginningOfMonth(*m_firstDate);
  const auto calendar = NSCalendar::currentCalendar();
  m_months.push_back(makeMonthCell(begin));
  // The month of a date counted from the first month, with the months up to it made on the way.
  // A date before the first month (which the caller never passes) is not placed.
  const auto monthFor = [&](const NSDate &date) -> EDCalendarMiniMonthCellPtr {
    const NSInteger k = yearMonth(date) - yearMonth(begin);
    if (k < 0) return nullptr;
    while (k >= NSInteger(m_months.size())) {
      NSDateComponents step;
      step.setMonth(NSInteger(m_months.size()));
      const auto next = calendar->dateByAddingComponents(step, begin, 0);
      m_months.push_back(makeMonthCell(next ? *next : begin));
    }
    return m_months[size_t(k)];
  };
  for (const auto &post : m_posts) {
    const auto time = post ? post->publishTime() : std::nullopt;
    if (!time) continue;
    if (const auto month = monthFor(*time)) month->calendarView()->posts().push_back(post);
  }
  for (const auto &assignment : m_assignments) {
    const auto due = assignment ? assignment->dueTime() : std::nullopt;
    if (!due) continue;
    if (const auto month = monthFor(*due)) month->calendarView()->assignments().push_back(assignment);
  }
  const CGFloat width = isViewLoaded() ? tableView()->bounds().size.width : 320;
  for (const auto &month : m_months) {
    month->setFrame(CGRectMake(0, 0, width, 400));
    month->layoutIfNeeded();
    month->calendarView()->refreshDays();
  }
  indicateSelectedDay();
  if (isViewLoaded()) tableView()->reloadData();
}

// The chosen day is marked in its own month of its own year only: the same month of another
// year is another month.
void EDMonthlyCalendarsBrowseViewController::indicateSelectedDay() {
  const auto calendar = NSCalendar::currentCalendar();
  const NSInteger chosen = m_filterDate ? yearMonth(*m_filterDate) : -1;
  const NSInteger day = m_filterDate ? calendar->component(NSCalendarUnitDay, *m_filterDate) : -1;
  for (const auto &month : m_months)
    month->calendarView()->setSelectedDay(m_filterDate && yearMonth(month->calendarDate()) == chosen ? int(day) : -1);
}

void EDMonthlyCalendarsBrowseViewController::setFilterDate(const std::optional<NSDate> &date) {
  if (date == m_filterDate) return;
  m_filterDate = date;
  indicateSelectedDay();
}

void EDMonthlyCalendarsBrowseViewController::filterCourseWithDate(const std::optional<NSDate> &date, bool) {
  setFilterDate(date);
}

void EDMonthlyCalendarsBrowseViewController::didTouchDate(const QVCalendarMiniMonthViewPtr &view,
                                                          const QVGregorianDate &date) {
  if (isViewLoaded() && (tableView()->isDragging() || tableView()->isDecelerating())) return;
  if (m_touchView && m_touchView != view)
    if (const auto old = std::dynamic_pointer_cast<EDCalendarMiniMonthView>(m_touchView)) old->setSelectedDay(-1);
  m_touchView = view;
  const auto delegate = dateFilterDelegate();
  if (!delegate) return;
  std::optional<NSDate> chosen;
  if (date.year > 0 && date.month >= 1 && date.month <= 12 && date.day >= 1 &&
      date.day <= QVDaysInMonthOfGregorianDate(date) && date.minute >= 0 && date.minute < 60) {
    NSDateComponents components;
    components.setYear(date.year);
    components.setMonth(date.month);
    components.setDay(date.day);
    components.setMinute(date.minute);
    chosen = NSCalendar::currentCalendar()->dateFromComponents(components);
  }
  delegate->filterCourseWithDate(chosen, true);
}

// Keeping the place by year and month while hidden.

void EDMonthlyCalendarsBrowseViewController::viewWillDisappear(bool animated) {
  EDTableViewController::viewWillDisappear(animated);
  const auto visible = tableView()->indexPathsForVisibleRows();
  if (!visible.empty() && visible.front().section() < NSInteger(m_months.size()))
    m_firstVisibleDay = m_months[size_t(visible.front().section())]->calendarDate();
}

void EDMonthlyCalendarsBrowseViewController::viewWillAppear(bool animated) {
  EDTableViewController::viewWillAppear(animated);
  const auto table = tableView();
  table->reloadData();
  const NSInteger wanted = yearMonth(m_firstVisibleDay ? *m_firstVisibleDay : NSDate::date());
  for (size_t i = 0; i < m_months.size(); ++i) {
    if (yearMonth(m_months[i]->calendarDate()) < wanted) continue;
    try {
      table->scrollToRowAtIndexPathAtScrollPositionAnimated(NSIndexPath::indexPathForRow(0, NSInteger(i)),
                                                            UITableViewScrollPositionTop, false);
    } catch (const std::exception &error) {
      NSLog(QStringLiteral("%@"), QString::fromUtf8(error.what()));
    }
    break;
  }
}

// Table: a section per month, the month's cell its one row.

NSInteger EDMonthlyCalendarsBrowseViewController::numberOfSectionsInTableView(const UITableViewPtr &) {
  return NSInteger(m_months.size());
}

NSInteger EDMonthlyCalendarsBrowseViewController::numberOfRowsInSection(const UITableViewPtr &, NSInteger section) {
  return section < NSInteger(m_months.size()) ? 1 : 0;
}

UITableViewCellPtr EDMonthlyCalendarsBrowseViewController::cellForRowAtIndexPath(const UITableViewPtr &,
                                                                                 const NSIndexPath &indexPath) {
  return m_months.at(size_t(indexPath.section()));
}

std::optional<CGFloat> EDMonthlyCalendarsBrowseViewController::heightForRowAtIndexPath(const UITableViewPtr &,
                                                                                      const NSIndexPath &indexPath) {
  if (indexPath.section() >= NSInteger(m_months.size())) return 0;
  return m_months[size_t(indexPath.section())]->contentSize().height - 14;
}
