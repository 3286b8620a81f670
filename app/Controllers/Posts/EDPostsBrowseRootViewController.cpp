#include "EDPostsBrowseRootViewController.h"

#include "Model/EDAssignment.h"
#include "Model/EDEnhancedCourse.h"
#include "Model/EDPost.h"
#include "Shell/Theme/EDThemeNotebook.h"

#include "Device/QVDevice.h"

#include "CoreData/NSManagedObjectContext.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSUserDefaults.h"
#include "Foundation/dispatch.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIScreen.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace {
// A time of 0 (the epoch) stands for no date in the store; the test is made in single precision.
bool EDPostsBrowseRootViewController_isDated(const std::optional<NSDate> &date) {
  return date && std::fabs(float(date->timeIntervalSince1970())) >= 0.001f;
}
} // namespace

std::shared_ptr<EDPostsBrowseRootViewController> EDPostsBrowseRootViewController::make(bool teacherMode) {
  auto browser = std::make_shared<EDPostsBrowseRootViewController>(teacherMode);
  browser->m_uberBrowseViewController->setDelegate(
      std::static_pointer_cast<EDPostsUberBrowseViewControllerDelegate>(browser));
  browser->m_detail->setDateFilterDelegate(std::static_pointer_cast<EDCourseDateFiltering>(browser));
  browser->m_calendarController->setDateFilterDelegate(std::static_pointer_cast<EDCourseDateFiltering>(browser));
  return browser;
}

EDPostsBrowseRootViewController::EDPostsBrowseRootViewController(bool teacherMode)
    : m_teacherMode(teacherMode), m_uberBrowseViewController(EDPostsUberBrowseViewController::make(teacherMode)),
      m_calendarController(EDMonthlyCalendarsBrowseViewController::make()), m_detail(EDCoursePostsDetailViewController::make(teacherMode)) {
  setTheme(EDThemeNotebook::sharedTheme());
}

EDPostsBrowseRootViewController::~EDPostsBrowseRootViewController() { unregisterForCourseChanges(); }

std::shared_ptr<EDPostsBrowseRootViewController> EDPostsBrowseRootViewController::selfPtr() {
  return std::static_pointer_cast<EDPostsBrowseRootViewController>(shared_from_this());
}

void EDPostsBrowseRootViewController::loadView() {
  auto view = std::make_shared<UIView>(UIScreen::mainScreen()->bounds());
  view->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  setView(view);
}

void EDPostsBrowseRootViewController::viewDidLoad() {
  EDPostsBrowseViewController::viewDidLoad();
  setPostViewType(m_courseSource && m_courseSource->isInSession() ? inSessionPostViewTypePreference() : List);
  registerForCourseChanges();
}

// MARK: - List or calendar

int EDPostsBrowseRootViewController::inSessionPostViewTypePreference() {
  const auto defaults = NSUserDefaults::standardUserDefaults();
  const QVariant stored = defaults->objectForKey(kEDLastInSessionPostViewTypeKey);
  if (stored.isNull() || !stored.canConvert<int>()) {
    defaults->setInteger(List, kEDLastInSessionPostViewTypeKey);
    return List;
  }
  return stored.toInt();
}

UIViewControllerPtr EDPostsBrowseRootViewController::currentChildViewController() const {
  if (m_uberBrowseViewController->parentViewController().get() == this) return m_uberBrowseViewController;
  if (m_calendarController->parentViewController().get() == this) return m_calendarController;
  return nullptr;
}

void EDPostsBrowseRootViewController::removeChild(const UIViewControllerPtr &child) {
  if (child->parentViewController().get() != this) return;
  child->willMoveToParentViewController(nullptr);
  if (child->isViewLoaded()) child->view()->removeFromSuperview();
  child->removeFromParentViewController();
}

void EDPostsBrowseRootViewController::showChild(const UIViewControllerPtr &child) {
  if (child->parentViewController().get() == this) return;
  addChildViewController(child);
  child->view()->setFrame(view()->bounds());
  child->view()->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  view()->addSubview(child->view());
  child->didMoveToParentViewController(selfPtr());
}

void EDPostsBrowseRootViewController::switchViewControllerWithPostViewType(int type) {
  if (!isViewLoaded()) return;
  if (type == List) {
    removeChild(m_calendarController);
    showChild(m_uberBrowseViewController);
  } else {
    removeChild(m_uberBrowseViewController);
    showChild(m_calendarController);
  }
}

void EDPostsBrowseRootViewController::setPostViewType(int type) {
  switchViewControllerWithPostViewType(type);
  if (type != m_postViewType) {
    m_postViewType = type;
    if (m_courseSource && m_courseSource->isInSession())
      NSUserDefaults::standardUserDefaults()->setInteger(type, kEDLastInSessionPostViewTypeKey);
    filterCourseWithDate(std::nullopt, true);
  }
  updatePostsPage();
}

void EDPostsBrowseRootViewController::setPostViewTypeForSearch(int type) {
  switchViewControllerWithPostViewType(type);
  m_detail->coursePostsViewController()->setSectionHeaderType(type);
  m_detail->courseAssignmentsViewController()->setSectionHeaderType(type);
  if (type != m_postViewType) {
    m_postViewType = type;
    filterCourseWithDate(std::nullopt, false);
  }
  updatePostsPage();
}

void EDPostsBrowseRootViewController::updateCalendarData() {
  if (!m_courseSource || !m_courseSource->isInSession()) return;
  // The teacher's published posts come through the course the teacher tab hands over.
  std::vector<EDPostDataSourcePtr> posts = m_courseSource->postDataSources();
  std::stable_sort(posts.begin(), posts.end(), [](const auto &a, const auto &b) {
    return a->publishTime().value_or(NSDate()) < b->publishTime().value_or(NSDate());
  });
  std::vector<EDPostDataSourcePtr> datedPosts;
  std::vector<EDAssignmentDataSourcePtr> assignments;
  std::set<const EDAssignmentDataSource *> seen;
  for (const auto &post : posts) {
    if (EDPostsBrowseRootViewController_isDated(post->publishTime())) datedPosts.push_back(post);
    for (const auto &assignment : post->assignmentDataSources())
      if (seen.insert(assignment.get()).second) assignments.push_back(assignment);
  }
  std::stable_sort(assignments.begin(), assignments.end(), [](const auto &a, const auto &b) {
    return a->dueTime().value_or(NSDate()) < b->dueTime().value_or(NSDate());
  });
  std::vector<EDAssignmentDataSourcePtr> datedAssignments;
  for (const auto &assignment : assignments)
    if (EDPostsBrowseRootViewController_isDated(assignment->dueTime())) datedAssignments.push_back(assignment);

  std::optional<NSDate> first, last;
  if (!datedPosts.empty()) first = datedPosts.front()->publishTime(), last = datedPosts.back()->publishTime();
  if (!datedAssignments.empty()) {
    const auto firstDue = datedAssignments.front()->dueTime(), lastDue = datedAssignments.back()->dueTime();
    if (!first || *firstDue < *first) first = firstDue;
    if (!last || *lastDue > *last) last = lastDue;
  }
  m_calendarController->setPostsAssignments(datedPosts, datedAssignments, first, last);
}

void EDPostsBrowseRootViewController::setCourse(const std::shared_ptr<EDEnhancedCourse> &course) {
  if (course == m_course) return;
  unregisterForCourseChanges();
  m_course = course;
  setCourseDataSource(course);
}

void EDPostsBrowseRootViewController::setCourseDataSource(const EDCourseDataSourcePtr &course) {
  if (course == m_courseSource) return;
  // A teacher's course is no store record: nothing to observe.
  if (m_course && course != std::static_pointer_cast<EDCourseDataSource>(m_course)) {
    unregisterForCourseChanges();
    m_course.reset();
  }
  m_courseSource = course;
  const bool sidebarShown = isViewLoaded() && m_uberBrowseViewController->isViewLoaded() &&
                            currentChildViewController() == m_uberBrowseViewController &&
                            m_uberBrowseViewController->course() != course;
  m_uberBrowseViewController->setCourse(course);
  m_sidebarReloadedForCourse = sidebarShown;
  m_calendarController->setCourse(course);
  m_detail->setCourse(course);
  if (isViewLoaded()) registerForCourseChanges();
  // A view loaded before the course came decided without it. Setting the type updates the page.
  if (course && !course->isInSession())
    setPostViewType(List);
  else if (course && isViewLoaded())
    setPostViewType(inSessionPostViewTypePreference());
  else
    updatePostsPage();
  m_sidebarReloadedForCourse = false;
}

void EDPostsBrowseRootViewController::reloadData() {
  if (const auto shown = currentChildViewController(); shown == m_calendarController)
    m_calendarController->reloadData();
  else if (shown)
    m_uberBrowseViewController->reloadData();
}

void EDPostsBrowseRootViewController::updatePostsPage() {
  if (!isViewLoaded()) return;
  if (m_postViewType == Calendar) {
    updateCalendarData();
    m_detail->setViewModeToRecentPosts();
    return;
  }
  if (currentChildViewController() == m_uberBrowseViewController && !m_sidebarReloadedForCourse)
    m_uberBrowseViewController->reloadData();
  const QString selected = m_uberBrowseViewController->selectionKey();
  // The teacher's tab applies keys itself.
  if (!m_teacherMode)
    setPostDetailViewModeForBrowseSelectionKey(selected.isEmpty() ? kEDPostsUberSelectionKeyRecentPosts : selected);
}

void EDPostsBrowseRootViewController::setPostDetailViewModeForBrowseSelectionKey(const QString &key) {
  if (key == kEDPostsUberSelectionKeyRecentPosts) {
    if (m_courseSource && m_courseSource->isInSession())
      m_detail->setViewModeToRecentPosts();
    else
      m_detail->setViewModeToPostsByTopic(QString());
  } else if (key == kEDPostsUberSelectionKeyAssignments) {
    m_detail->setViewModeToAssignments();
  } else if (key == kEDPostsUberSelectionKeyDiscussions) {
    m_detail->setViewModeToDiscussions();
  } else if (key == kEDPostsUberSelectionKeyDrafts) {
    m_detail->setViewModeToDrafts();
  } else if (key == kEDPostsUberSelectionKeyAllTopics) {
    m_detail->setViewModeToPostsByTopic(QString());
  } else {
    m_detail->setViewModeToPostsByTopic(key);
  }
  if (const auto d = delegate()) d->coursePostsBrowseViewControllerDidSelectKey(this, key);
}

void EDPostsBrowseRootViewController::setViewModeToAllTopics() { m_detail->setViewModeToPostsByTopic(QString()); }

void EDPostsBrowseRootViewController::setViewModeToAllDiscussions() {
  m_uberBrowseViewController->selectWithKey(kEDPostsUberSelectionKeyDiscussions);
  m_detail->setViewModeToDiscussions();
}

void EDPostsBrowseRootViewController::postsUberBrowseViewControllerDidSelectKey(EDPostsUberBrowseViewController *,
                                                                                const QString &key) {
  setPostDetailViewModeForBrowseSelectionKey(key);
  if (QVDeviceIsPhoneIdiom())
    if (const auto navigation = navigationController()) navigation->pushViewControllerAnimated(m_detail, true);
}

void EDPostsBrowseRootViewController::filterCourseWithDate(const std::optional<NSDate> &date, bool popNavigationStack) {
  m_detail->setFilterDate(date);
  m_calendarController->setFilterDate(date);
  if (popNavigationStack)
    if (const auto navigation = m_detail->navigationController()) navigation->popToRootViewControllerAnimated(true);
  if (const auto d = delegate()) d->coursePostsBrowseViewControllerDidSelectDate(this, date);
}

// MARK: - Store saves

void EDPostsBrowseRootViewController::registerForCourseChanges() {
  if (m_teacherMode || !m_course || m_observedContext) return;
  const auto context = m_course->managedObjectContext();
  if (!context) return;
  m_observedContext = context.get();
  const std::weak_ptr<EDPostsBrowseRootViewController> weak = selfPtr();
  NSNotificationCenter::defaultCenter()->addObserver(
      this,
      [weak](const NSNotification &) {
        // Posted on the saving context's thread.
        dispatch_async(dispatch_get_main_queue(), [weak] {
          if (const auto self = weak.lock()) self->reloadData();
        });
      },
      NSManagedObjectContextDidSaveNotification, NSNotificationObject(context.get()));
}

void EDPostsBrowseRootViewController::unregisterForCourseChanges() {
  if (!m_observedContext) return;
  NSNotificationCenter::defaultCenter()->removeObserver(this);
  m_observedContext = nullptr;
}
