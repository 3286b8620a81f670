#include "Controllers/Teacher/Admin/EDTeacherAdminViewController.h"

#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/dispatch.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIImage.h"
#include "UIKit/UITabBarItem.h"

#include <QSet>

EDTeacherAdminViewController::EDTeacherAdminViewController(Token token) : EDTeacherViewController(token) {}

EDTeacherAdminViewController::~EDTeacherAdminViewController() {
  NSNotificationCenter::defaultCenter()->removeObserver(this);
  if (m_leftVC) m_leftVC->setDelegate({});
}

void EDTeacherAdminViewController::initCommon() {
  EDTeacherViewController::initCommon();
  setTitle(NSLocalizedString(QStringLiteral("Admin")));
  tabBarItem()->setImage(UIImage::imageNamed(QStringLiteral("tab_admin_off")));
  tabBarItem()->setSelectedImage(UIImage::imageNamed(QStringLiteral("tab_admin_on")));
  m_service = std::make_unique<LMRCourseService>();
  m_firstLoad = true;
  // The detail pane sits under a navigation controller of its own, bar hidden: the course
  // settings pane pushes its pickers there.
  m_rightNavigation = std::make_shared<UINavigationController>(rightVC());
  m_rightNavigation->setNavigationBarHidden(true);
  splitPopViewController()->setLeftViewController(leftVC());
  splitPopViewController()->setRightViewController(m_rightNavigation);
}

const EDTeacherAdminPageViewControllerPtr &EDTeacherAdminViewController::leftVC() {
  if (!m_leftVC) {
    m_leftVC = std::make_shared<EDTeacherAdminPageViewController>();
    m_leftVC->setDelegate(std::static_pointer_cast<EDTeacherAdminPageViewControllerDelegate>(adminSelf()));
    m_leftVC->setRosterIndex(m_rosterIndex);
    m_leftVC->setStudents(m_students);
  }
  return m_leftVC;
}

const EDTeacherAdminDetailViewControllerPtr &EDTeacherAdminViewController::rightVC() {
  if (!m_rightVC) {
    m_rightVC = std::make_shared<EDTeacherAdminDetailViewController>();
    m_rightVC->setRosterIndex(m_rosterIndex);
  }
  return m_rightVC;
}

// MARK: - Appearance

void EDTeacherAdminViewController::viewWillAppear(bool animated) {
  EDTeacherViewController::viewWillAppear(animated);
  registerNotifications();
}

void EDTeacherAdminViewController::registerNotifications() {
  if (m_observing) return;
  m_observing = true;
  const auto center = NSNotificationCenter::defaultCenter();
  center->addObserver(this, [this](const NSNotification &) { didEnterBackground(); },
                      UIApplicationDidEnterBackgroundNotification);
  center->addObserver(this, [this](const NSNotification &) { didEnterForground(); },
                      UIApplicationWillEnterForegroundNotification);
  center->addObserver(this, [this](const NSNotification &) { willResignActive(); },
                      UIApplicationWillResignActiveNotification);
  center->addObserver(
      this,
      [this](const NSNotification &n) { countsDidChange(n.object().valueObject().value<QList<LMRStudentPtr>>()); },
      kEDStudentCountsDidChangeNotification);
  center->addObserver(this, [this](const NSNotification &) { courseEnrollmentDidChange(); },
                      kEDCourseEnrollmentDidChangeNotification);
}

void EDTeacherAdminViewController::viewWillDisappear(bool animated) {
  EDTeacherViewController::viewWillDisappear(animated);
  NSNotificationCenter::defaultCenter()->removeObserver(this);
  m_observing = false;
  dismissPopover();
  popToParentViewControllerForSettingsView();
}

void EDTeacherAdminViewController::dismissPopover() {
  const auto &split = splitPopViewController();
  if (split && split->isViewLoaded() && split->view()->window()) split->dismissPopoverAnimated(true);
}

void EDTeacherAdminViewController::popToParentViewControllerForSettingsView() {
  if (m_rightNavigation && m_rightNavigation->viewControllers().size() > 1)
    m_rightNavigation->popViewControllerAnimated(false);
  leftVC()->updateSelection();
}

void EDTeacherAdminViewController::didRotateFromInterfaceOrientation(UIInterfaceOrientation fromOrientation) {
  EDTeacherViewController::didRotateFromInterfaceOrientation(fromOrientation);
  updateSelection();
}

// MARK: - The application and the session

void EDTeacherAdminViewController::didEnterBackground() { rightVC()->save(); }

void EDTeacherAdminViewController::willResignActive() { rightVC()->save(); }

void EDTeacherAdminViewController::didEnterForground() { rightVC()->reloadData(); }

void EDTeacherAdminViewController::currentCourseDidUpdate() {
  const std::weak_ptr<EDTeacherAdminViewController> weak = adminSelf();
  dispatch_async(dispatch_get_main_queue(), [weak] {
    const auto me = weak.lock();
    if (!me) return;
    me->rightVC()->reloadData();
    // The enrolment word reads the course (its image, its switches): the refetched one.
    me->leftVC()->reloadAdminPage();
    me->reselect();
  });
}

void EDTeacherAdminViewController::completeUINavigation(const std::shared_ptr<EDUINavigationURL> &) {}

// MARK: - The page list

void EDTeacherAdminViewController::reselect() {
  leftVC()->tableView()->selectRowAtIndexPathAnimatedScrollPosition(m_selectedIndexPath, false,
                                                                   UITableViewScrollPositionNone);
}

void EDTeacherAdminViewController::didSelectRowAtIndex(const NSIndexPath &indexPath) {
  dismissPopover();
  if (m_selectedIndexPath == indexPath) return;
  m_selectedIndexPath = indexPath;
  rightVC()->didSelectRow(indexPath.row(), indexPath.section());
  reselect();
}

void EDTeacherAdminViewController::courseEnrollmentDidChange() {
  leftVC()->reloadAdminPage();
  reselect();
}

void EDTeacherAdminViewController::countsDidChange(const QList<LMRStudentPtr> &changed) {
  if (changed.isEmpty()) return;
  if (changed.size() == 1) {
    const auto &student = changed.front();
    const auto found = std::find_if(m_students->begin(), m_students->end(), [&](const LMRStudentPtr &s) {
      return s && s->zelvarId() == student->zelvarId();
    });
    if (found == m_students->end()) return;
    *found = student;
  } else {
    QSet<QString> ids;
    for (const auto &student : changed) ids.insert(student->zelvarId());
    const QString state = changed.front()->enrollmentState() == QLatin1String("BLOCKED") ? QStringLiteral("BLOCKED")
                                                                                         : QStringLiteral("ENROLLED");
    for (const auto &student : *m_students)
      if (student && ids.contains(student->zelvarId())) student->setEnrollmentState(state);
  }
  leftVC()->setStudents(m_students);
  leftVC()->tableView()->reloadData();
  reselect();
}

// MARK: - The roster

bool EDTeacherAdminViewController::isRosterRowSelected() const {
  return m_selectedIndexPath && m_selectedIndexPath->section() == 0 && m_selectedIndexPath->row() > 0;
}

void EDTeacherAdminViewController::reloadRoster() {
  const auto course = teacherCourse();
  if (course && course->isPublicCourse()) {
    rightVC()->showLoadingView(true);
    leftVC()->reloadAdminPage();
    updateSelection();
    return;
  }
  if (m_firstLoad) {
    m_firstLoad = false;
    rightVC()->showPlainLoadingView();
  } else if (isRosterRowSelected()) {
    rightVC()->showLoadingView(true);
  }
  m_loadingRoster = true;
  const std::weak_ptr<EDTeacherAdminViewController> weak = adminSelf();
  m_service->getStudentRoster([weak](const QList<LMRStudentPtr> &roster, const NSErrorPtr &error) {
    dispatch_async(dispatch_get_main_queue(), [weak, roster, error] {
      if (const auto me = weak.lock()) me->rosterDidArrive(roster, error);
    });
  });
}

void EDTeacherAdminViewController::rosterDidArrive(const QList<LMRStudentPtr> &roster, const NSErrorPtr &error) {
  // A failed fetch keeps what the lists showed (the first time: nothing).
  if (!error) m_students->assign(roster.cbegin(), roster.cend());
  leftVC()->setStudents(m_students);
  leftVC()->reloadAdminPage();
  rightVC()->setStudents(m_students);
  updateSelection();
  m_loadingRoster = false;
  const std::weak_ptr<EDTeacherAdminViewController> weak = adminSelf();
  dispatch_after(dispatch_time(DISPATCH_TIME_NOW, std::int64_t(kHideLoadingDelay * 1e9)), dispatch_get_main_queue(),
                 [weak] {
                   if (const auto me = weak.lock()) me->rightVC()->showLoadingView(false);
                 });
}

void EDTeacherAdminViewController::updateSelection() {
  const auto &list = leftVC();
  if (m_selectedIndexPath && list->tableView()->indexPathForSelectedRow() == m_selectedIndexPath) return;
  if (m_selectedIndexPath) {
    rightVC()->didSelectRow(m_selectedIndexPath->row(), m_selectedIndexPath->section());
    reselect();
  } else {
    m_selectedIndexPath = NSIndexPath::indexPathForRow(0, 0);
    rightVC()->didSelectRow(0, 0);
    list->setSelectedIndexPath(m_selectedIndexPath);
  }
  rightVC()->showLoadingView(false);
}
