#include "EDPostsBrowseRootViewController.h"

#include "Model/EDEnhancedCourse.h"
#include "Shell/Theme/EDThemeNotebook.h"

#include "Device/QVDevice.h"

#include "CoreData/NSManagedObjectContext.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/dispatch.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIScreen.h"

std::shared_ptr<EDPostsBrowseRootViewController> EDPostsBrowseRootViewController::make(bool teacherMode) {
  auto browser = std::make_shared<EDPostsBrowseRootViewController>(teacherMode);
  browser->m_uberBrowseViewController->setDelegate(
      std::static_pointer_cast<EDPostsUberBrowseViewControllerDelegate>(browser));
  browser->m_detail->setDateFilterDelegate(std::static_pointer_cast<EDCourseDateFiltering>(browser));
  return browser;
}

EDPostsBrowseRootViewController::EDPostsBrowseRootViewController(bool teacherMode)
    : m_teacherMode(teacherMode), m_uberBrowseViewController(EDPostsUberBrowseViewController::make(teacherMode)),
      m_detail(EDCoursePostsDetailViewController::make(teacherMode)) {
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
  const auto &sidebar = m_uberBrowseViewController;
  addChildViewController(sidebar);
  sidebar->view()->setFrame(view()->bounds());
  sidebar->view()->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  view()->addSubview(sidebar->view());
  sidebar->didMoveToParentViewController(selfPtr());
  registerForCourseChanges();
  updatePostsPage();
}

void EDPostsBrowseRootViewController::setCourse(const std::shared_ptr<EDEnhancedCourse> &course) {
  if (course == m_course) return;
  unregisterForCourseChanges();
  m_course = course;
  m_uberBrowseViewController->setCourse(course);
  m_detail->setCourse(course);
  if (isViewLoaded()) registerForCourseChanges();
  updatePostsPage();
}

void EDPostsBrowseRootViewController::reloadData() { m_uberBrowseViewController->reloadData(); }

void EDPostsBrowseRootViewController::updatePostsPage() {
  if (!isViewLoaded()) return;
  m_uberBrowseViewController->reloadData();
  const QString selected = m_uberBrowseViewController->selectionKey();
  // The teacher's tab applies keys itself.
  if (!m_teacherMode)
    setPostDetailViewModeForBrowseSelectionKey(selected.isEmpty() ? kEDPostsUberSelectionKeyRecentPosts : selected);
}

void EDPostsBrowseRootViewController::setPostDetailViewModeForBrowseSelectionKey(const QString &key) {
  if (key == kEDPostsUberSelectionKeyRecentPosts) {
    if (m_course && m_course->isInSession())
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
