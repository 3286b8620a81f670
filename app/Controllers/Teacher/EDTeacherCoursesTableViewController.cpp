#include "Controllers/Teacher/EDTeacherCoursesTableViewController.h"

#include "Library/EDCourseLibrary.h"
#include "Network/EDStoreAccountController.h"
#include "Network/LMRQXSession.h"
#include "Shell/Theme/EDThemeNotebook.h"
#include "Teacher/LMRCourseService.h"
#include "Teacher/LMRLiteCourse.h"
#include "Teacher/LMRTeacherService.h"

#include "Foundation/NSLocalizedString.h"
#include "Foundation/dispatch.h"
#include "Foundation/dispatch_main.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIRefreshControl.h"
#include "UIKit/UIView.h"

#include <QSet>

#include <algorithm>
#include <limits>

namespace {
const QString kCourseCellIdentifier = QStringLiteral("CourseCell");
enum : NSInteger { kSearchSection = 0, kCourseSection = 1, kCreateSection = 2 };
// Sections and headers that must not collapse to nothing take the smallest positive height.
constexpr CGFloat kNoHeight = std::numeric_limits<CGFloat>::min();
} // namespace

EDTeacherCoursesTableViewController::EDTeacherCoursesTableViewController()
    : UITableViewController(UITableViewStylePlain), m_courseService(std::make_shared<LMRCourseService>()),
      m_teacherService(std::make_shared<LMRTeacherService>()) {}

EDTeacherCoursesTableViewController::~EDTeacherCoursesTableViewController() {
  NSNotificationCenter::defaultCenter()->removeObserver(this);
}

// MARK: - Course list

QList<std::shared_ptr<LMRLiteCourse>> EDTeacherCoursesTableViewController::courseList() const {
  std::lock_guard lock(m_courseListLock);
  return m_courseList;
}

void EDTeacherCoursesTableViewController::setCourseList(const QList<std::shared_ptr<LMRLiteCourse>> &list) {
  {
    std::lock_guard lock(m_courseListLock);
    m_courseList = list;
  }
  if (m_searchTableViewCell) m_searchTableViewCell->editButton()->setEnabled(!list.isEmpty() && list.first());
}

void EDTeacherCoursesTableViewController::setSelectedCourse(const std::shared_ptr<LMRLiteCourse> &course) {
  m_selectedCourse = course;
  if (const auto delegate = m_delegate.lock()) delegate->didChangeCourseSelection(course);
}

QList<std::shared_ptr<LMRLiteCourse>>
EDTeacherCoursesTableViewController::sortedCourseList(QList<std::shared_ptr<LMRLiteCourse>> list) {
  std::stable_sort(list.begin(), list.end(), [](const auto &a, const auto &b) {
    const auto da = a->createDate(), db = b->createDate();
    if (!da || !db) return bool(da) && !db; // undated courses last
    return da->timeIntervalSinceReferenceDate() > db->timeIntervalSinceReferenceDate();
  });
  return list;
}

void EDTeacherCoursesTableViewController::synchronizeCourseListWithListFromServer() {
  if (const auto control = refreshControl()) control->endRefreshing();
  setCourseList(sortedCourseList(LMRQXSession::currentFilteredLiteCourses()));
  if (isViewLoaded()) tableView()->reloadData();
}

void EDTeacherCoursesTableViewController::clearCourseList() {
  setCourseList({});
  if (isViewLoaded()) tableView()->reloadData();
}

std::shared_ptr<LMRLiteCourse> EDTeacherCoursesTableViewController::courseForExternalIdentifier(const QString &id) const {
  for (const auto &course : courseList())
    if (course && course->id() == id) return course;
  return nullptr;
}

std::shared_ptr<LMRLiteCourse> EDTeacherCoursesTableViewController::courseForIndexPath(const NSIndexPath &path) const {
  const auto list = courseList();
  return path.row() >= 0 && path.row() < list.size() ? list.at(path.row()) : nullptr;
}

// MARK: - For the dashboard and the study screen

const std::shared_ptr<EDDashboardCourseTableHeaderView> &EDTeacherCoursesTableViewController::smallCourseTableHeader() {
  if (!m_smallCourseTableHeader) {
    const CGFloat width = isViewLoaded() ? view()->bounds().size.width : 0;
    m_smallCourseTableHeader =
        EDDashboardCourseTableHeaderView::make(CGRectMake(0, 0, width, EDDashboardCourseTableHeaderView::kHeight));
    m_smallCourseTableHeader->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    m_smallCourseTableHeader->setAutoresizesSubviews(true);
    m_smallCourseTableHeader->setColumnWidth(m_useReducedWidthLayout ? kReducedColumnWidth : kColumnWidth);
  }
  return m_smallCourseTableHeader;
}

void EDTeacherCoursesTableViewController::setUseReducedWidthLayout(bool reduced) {
  if (reduced != m_useReducedWidthLayout) {
    m_useReducedWidthLayout = reduced;
    if (isViewLoaded()) tableView()->reloadData();
  }
  smallCourseTableHeader()->setColumnWidth(reduced ? kReducedColumnWidth : kColumnWidth);
}

void EDTeacherCoursesTableViewController::scrollToCourseListTop(bool animated) {
  if (tableView()->numberOfRowsInSection(kCourseSection) > 0)
    tableView()->scrollToRowAtIndexPathAtScrollPositionAnimated(NSIndexPath::indexPathForRow(0, kCourseSection),
                                                                UITableViewScrollPositionTop, animated);
}

void EDTeacherCoursesTableViewController::startDeletingAnimationForCourses(
    const QList<std::shared_ptr<LMRLiteCourse>> &courses) {
  setDeletingMarkForCourses(courses, true);
}

void EDTeacherCoursesTableViewController::stopDeletingAnimationForCourses(
    const QList<std::shared_ptr<LMRLiteCourse>> &courses) {
  setDeletingMarkForCourses(courses, false);
}

void EDTeacherCoursesTableViewController::setDeletingMarkForCourses(
    const QList<std::shared_ptr<LMRLiteCourse>> &courses, bool deleting) {
  QSet<QString> ids;
  for (const auto &course : courses)
    if (course) ids.insert(course->id());
  const auto list = courseList();
  for (qsizetype row = 0; row < list.size(); ++row) {
    if (!list.at(row) || !ids.contains(list.at(row)->id())) continue;
    if (const auto cell = std::dynamic_pointer_cast<EDDashboardCourseCell>(
            tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(row, kCourseSection))))
      cell->setIsDeleting(deleting);
  }
}

void EDTeacherCoursesTableViewController::stopLoadingAnimation() {
  m_shouldShowLoadingSpinner = false;
  if (!isViewLoaded()) return;
  for (const auto &cell : tableView()->visibleCells())
    if (const auto course = std::dynamic_pointer_cast<EDDashboardCourseCell>(cell)) course->setIsLoading(false);
}

CGRect EDTeacherCoursesTableViewController::rectForCourseWithExternalIdentifier(const QString &courseID) {
  const auto list = courseList();
  qsizetype row = -1;
  for (qsizetype i = 0; i < list.size(); ++i)
    if (list.at(i) && list.at(i)->id() == courseID) row = i;
  if (row < 0) return CGRectZero;
  const NSIndexPath path = NSIndexPath::indexPathForRow(row, kCourseSection);
  auto cell = std::dynamic_pointer_cast<EDDashboardCourseCell>(tableView()->cellForRowAtIndexPath(path));
  if (!cell) {
    tableView()->scrollToRowAtIndexPathAtScrollPositionAnimated(path, UITableViewScrollPositionNone, false);
    tableView()->layoutIfNeeded();
    cell = std::dynamic_pointer_cast<EDDashboardCourseCell>(tableView()->cellForRowAtIndexPath(path));
  }
  if (!cell) return CGRectZero;
  return cell->convertRectToView(cell->courseImageView()->frame(), view());
}

UIImagePtr EDTeacherCoursesTableViewController::coverImageForCourseWithExternalIdentifier(const QString &courseID) {
  const auto list = courseList();
  for (qsizetype row = 0; row < list.size(); ++row) {
    if (!list.at(row) || list.at(row)->id() != courseID) continue;
    const auto cell = std::dynamic_pointer_cast<EDDashboardCourseCell>(
        tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(row, kCourseSection)));
    return cell ? cell->courseImageView()->image() : nullptr;
  }
  return nullptr;
}

CGFloat EDTeacherCoursesTableViewController::calculateCreateCourseHeight() {
  const CGFloat n = CGFloat(courseList().size());
  const CGFloat fill =
      tableView()->bounds().size.height - EDDashboardCourseCell::kHeight * n - smallCourseTableHeader()->frame().size.height;
  return std::max(EDCreateCourseButton::kHeight, fill);
}

void EDTeacherCoursesTableViewController::reloadCourses() {
  const std::weak_ptr<EDTeacherCoursesTableViewController> weak =
      std::static_pointer_cast<EDTeacherCoursesTableViewController>(shared_from_this());
  m_teacherService->fetchAndSetCurrentTeacherWithHandler([weak](const auto &, const auto &) {
    const auto me = weak.lock();
    if (!me) return;
    me->m_courseService->fetchLiteCoursesWithCompletion([weak](const auto &) {
      platform::runOnMain([weak] {
        if (const auto table = weak.lock())
          if (const auto control = table->refreshControl()) control->endRefreshing();
      });
    });
  });
}

// MARK: - Lifecycle

bool EDTeacherCoursesTableViewController::reducedLayoutFor(UIInterfaceOrientation orientation) {
  const bool landscape =
      orientation == UIInterfaceOrientationLandscapeLeft || orientation == UIInterfaceOrientationLandscapeRight;
  return EDCourseLibrary::sharedInstance()->hasLivePost() || !landscape;
}

void EDTeacherCoursesTableViewController::viewDidLoad() {
  UITableViewController::viewDidLoad();
  const auto table = tableView();
  const auto theme = EDThemeNotebook::sharedTheme();
  table->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight |
                             UIViewAutoresizingFlexibleBottomMargin);
  const auto delegate = m_delegate.lock();
  m_searchTableViewCell = EDCoursesSearchTableViewCell::make(QStringLiteral("SearchCoursesCell"));
  m_addCourseTableViewCell = EDAddCourseTableViewCell::make(QStringLiteral("AddCourseCell"));
  if (delegate) {
    // The targets are the delegate of this moment.
    m_searchTableViewCell->editButton()->addTargetActionForControlEvents(
        delegate, QStringLiteral("editTapped:"), &EDTeacherCoursesTableViewControllerDelegate::editTapped,
        UIControlEventTouchUpInside);
    m_searchTableViewCell->searchButton()->addTargetActionForControlEvents(
        delegate, QStringLiteral("searchTapped:"), &EDTeacherCoursesTableViewControllerDelegate::searchTapped,
        UIControlEventTouchUpInside);
    m_addCourseTableViewCell->createButton()->addTargetActionForControlEvents(
        delegate, QStringLiteral("addNewCourseTapped"), &EDTeacherCoursesTableViewControllerDelegate::addNewCourseTapped,
        UIControlEventTouchUpInside);
  }
  m_searchTableViewCell->editButton()->setEnabled(!courseList().isEmpty());
  table->setBackgroundColor(theme->dashboardHeaderBackgroundColor());
  table->setSeparatorInset(UIEdgeInsetsMake(0, 0, 0, 0));
  table->setSeparatorStyle(UITableViewCellSeparatorStyleNone);
  table->setScrollIndicatorInsets(UIEdgeInsetsMake(-EDDashboardCourseTableHeaderView::kHeight, 0, 0, 0));
  auto refresh = std::make_shared<UIRefreshControl>();
  refresh->setBackgroundColor(theme->dashboardHeaderBackgroundColor());
  refresh->addTargetActionForControlEvents(std::static_pointer_cast<EDTeacherCoursesTableViewController>(shared_from_this()),
                                           QStringLiteral("reloadCourses"),
                                           &EDTeacherCoursesTableViewController::reloadCourses,
                                           UIControlEventValueChanged);
  setRefreshControl(refresh);
  setUseReducedWidthLayout(reducedLayoutFor(interfaceOrientation()));
}

void EDTeacherCoursesTableViewController::willRotateToInterfaceOrientationDuration(UIInterfaceOrientation orientation,
                                                                                   double duration) {
  UITableViewController::willRotateToInterfaceOrientationDuration(orientation, duration);
  setUseReducedWidthLayout(reducedLayoutFor(orientation));
}

void EDTeacherCoursesTableViewController::viewWillAppear(bool animated) {
  UITableViewController::viewWillAppear(animated);
}

void EDTeacherCoursesTableViewController::viewWillDisappear(bool animated) {
  UITableViewController::viewWillDisappear(animated);
  if (const auto control = refreshControl()) control->endRefreshing();
}

void EDTeacherCoursesTableViewController::setEditingAnimatedReload(bool editing, bool animated, bool reload) {
  UITableViewController::setEditingAnimated(editing, animated);
  m_searchTableViewCell->searchButton()->setEnabled(!editing);
  if (reload) tableView()->reloadData();
  if (const auto delegate = m_delegate.lock()) delegate->dismissPopover();
  const std::weak_ptr<EDTeacherCoursesTableViewController> weak =
      std::static_pointer_cast<EDTeacherCoursesTableViewController>(shared_from_this());
  UIView::animateWithDurationDelayOptionsAnimationsCompletion(
      0.225, 0, UIViewAnimationOptionBeginFromCurrentState,
      [weak, editing] {
        const auto me = weak.lock();
        if (!me) return;
        me->m_searchTableViewCell->editButton()->setAlpha(editing ? 0 : 1);
        me->m_addCourseTableViewCell->setAlpha(editing ? kNoHeight : 1);
        if (!editing) {
          me->m_selectedIndexPath.reset();
          me->setSelectedCourse(nullptr);
        }
      },
      {});
}

// MARK: - Count buttons

void EDTeacherCoursesTableViewController::navigateToCourse(const std::shared_ptr<LMRLiteCourse> &course,
                                                           NSUInteger section, bool discussions) {
  const auto delegate = m_delegate.lock();
  if (!course || !delegate) return;
  const auto url = EDUINavigationURL::uiNavigationURLWithCourseIDNotebookSectionOptions(course->id(), section, QString());
  if (!url) return;
  if (discussions) url->addValueParameter(QStringLiteral("true"), QStringLiteral("displayDiscussions"));
  delegate->wantsToNavigateToCourseWithUrl(url);
}

void EDTeacherCoursesTableViewController::didTapStudents(const std::shared_ptr<LMRLiteCourse> &course) {
  navigateToCourse(course, 5);
}
void EDTeacherCoursesTableViewController::didTapPosts(const std::shared_ptr<LMRLiteCourse> &course) {
  navigateToCourse(course, 1);
}
void EDTeacherCoursesTableViewController::didTapDiscussions(const std::shared_ptr<LMRLiteCourse> &course) {
  navigateToCourse(course, 1, true);
}
void EDTeacherCoursesTableViewController::didTapMaterials(const std::shared_ptr<LMRLiteCourse> &course) {
  navigateToCourse(course, 2);
}

// MARK: - Table

NSInteger EDTeacherCoursesTableViewController::numberOfSectionsInTableView(const UITableViewPtr &) {
  return isEditing() ? 2 : 3;
}

NSInteger EDTeacherCoursesTableViewController::numberOfRowsInSection(const UITableViewPtr &, NSInteger section) {
  return section == kCourseSection ? NSInteger(courseList().size()) : 1;
}

UITableViewCellPtr EDTeacherCoursesTableViewController::cellForRowAtIndexPath(const UITableViewPtr &table,
                                                                             const NSIndexPath &path) {
  if (path.section() == kSearchSection) return m_searchTableViewCell;
  if (path.section() == kCreateSection) return m_addCourseTableViewCell;
  auto cell = std::dynamic_pointer_cast<EDDashboardCourseCell>(table->dequeueReusableCellWithIdentifier(kCourseCellIdentifier));
  if (!cell) cell = EDDashboardCourseCell::make(kCourseCellIdentifier);
  cell->setColumnWidth(m_useReducedWidthLayout ? kReducedColumnWidth : kColumnWidth);
  cell->setDelegate(std::static_pointer_cast<EDTeacherCoursesTableViewController>(shared_from_this()));
  cell->setCourse(courseForIndexPath(path));
  return cell;
}

std::optional<CGFloat> EDTeacherCoursesTableViewController::heightForRowAtIndexPath(const UITableViewPtr &,
                                                                                    const NSIndexPath &path) {
  switch (path.section()) {
  case kSearchSection: return kSearchRowHeight;
  case kCourseSection: return EDDashboardCourseCell::kHeight;
  case kCreateSection: return calculateCreateCourseHeight();
  default: return 0;
  }
}

std::optional<CGFloat> EDTeacherCoursesTableViewController::heightForHeaderInSection(const UITableViewPtr &,
                                                                                    NSInteger section) {
  switch (section) {
  case kCourseSection: return smallCourseTableHeader()->frame().size.height;
  case kCreateSection: return kNoHeight;
  default: return 0;
  }
}

UIViewPtr EDTeacherCoursesTableViewController::viewForHeaderInSection(const UITableViewPtr &, NSInteger section) {
  if (section == kCourseSection) return smallCourseTableHeader();
  return std::make_shared<UIView>(CGRectZero);
}

void EDTeacherCoursesTableViewController::willDisplayCellForRowAtIndexPath(const UITableViewPtr &,
                                                                          const UITableViewCellPtr &cell,
                                                                          const NSIndexPath &path) {
  if (path.section() == kSearchSection) cell->setBackgroundView(std::make_shared<UIView>(CGRectZero));
}

bool EDTeacherCoursesTableViewController::canEditRowAtIndexPath(const UITableViewPtr &, const NSIndexPath &path) {
  return path.section() == kCourseSection;
}

QString EDTeacherCoursesTableViewController::titleForSwipeAccessoryButtonForRowAtIndexPath(const UITableViewPtr &,
                                                                                          const NSIndexPath &path) {
  const auto course = courseForIndexPath(path);
  return course && course->teacherRoleType() == 4 ? NSLocalizedString(QStringLiteral("More")) : QString();
}

CGRect EDTeacherCoursesTableViewController::swipedRowRect(const NSIndexPath &path) {
  setSelectedCourse(courseForIndexPath(path));
  const auto table = tableView();
  return table->convertRectToView(table->rectForRowAtIndexPath(path), table->superview());
}

void EDTeacherCoursesTableViewController::swipeAccessoryButtonPushedForRowAtIndexPath(const UITableViewPtr &,
                                                                                     const NSIndexPath &path) {
  const CGRect row = swipedRowRect(path);
  if (const auto delegate = m_delegate.lock())
    delegate->moreTapped(CGRectMake(CGRectGetMaxX(row) - 160, row.origin.y, 80, row.size.height));
}

void EDTeacherCoursesTableViewController::commitEditingStyleForRowAtIndexPath(const UITableViewPtr &,
                                                                             UITableViewCellEditingStyle style,
                                                                             const NSIndexPath &path) {
  const CGRect row = swipedRowRect(path);
  if (style != UITableViewCellEditingStyleDelete) return;
  if (const auto delegate = m_delegate.lock())
    delegate->deleteTapped(CGRectMake(CGRectGetMaxX(row) - 80, row.origin.y, 80, row.size.height));
}

void EDTeacherCoursesTableViewController::didSelectRowAtIndexPath(const UITableViewPtr &table, const NSIndexPath &path) {
  (void)table;
  const auto delegate = m_delegate.lock();
  if (path.section() == kCourseSection && isEditing()) {
    // One course at a time, though the table allows more.
    if (m_selectedIndexPath) didDeselectRowAtIndexPath(table, *m_selectedIndexPath);
    m_selectedIndexPath = path;
    setSelectedCourse(courseForIndexPath(path));
    return;
  }
  if (path.section() == kCourseSection) {
    const auto course = courseForIndexPath(path);
    m_shouldShowLoadingSpinner = true;
    const auto url =
        course ? EDUINavigationURL::uiNavigationURLWithCourseIDNotebookSectionOptions(course->id(), 0, QString())
               : nullptr;
    const bool opens = delegate && url && delegate->wantsToNavigateToCourseWithUrl(url);
    const std::weak_ptr<EDTeacherCoursesTableViewController> weak =
        std::static_pointer_cast<EDTeacherCoursesTableViewController>(shared_from_this());
    dispatch_after(dispatch_time(DISPATCH_TIME_NOW, int64_t(kLoadingMarkDelay * NSEC_PER_SEC)), dispatch_get_main_queue(),
                   [weak, path, opens] {
                     const auto me = weak.lock();
                     if (!me || !me->isViewLoaded()) return;
                     if (me->m_shouldShowLoadingSpinner && opens) {
                       me->m_shouldShowLoadingSpinner = false;
                       if (const auto cell = std::dynamic_pointer_cast<EDDashboardCourseCell>(
                               me->tableView()->cellForRowAtIndexPath(path)))
                         cell->setIsLoading(true);
                     }
                     me->tableView()->deselectRowAtIndexPathAnimated(path, true);
                   });
    return;
  }
  if (path.section() == kCreateSection && delegate) delegate->addNewCourseTapped();
}

void EDTeacherCoursesTableViewController::didDeselectRowAtIndexPath(const UITableViewPtr &table,
                                                                   const NSIndexPath &path) {
  if (path.section() == kSearchSection) return;
  m_selectedIndexPath.reset();
  setSelectedCourse(nullptr);
  table->deselectRowAtIndexPathAnimated(path, false);
}
