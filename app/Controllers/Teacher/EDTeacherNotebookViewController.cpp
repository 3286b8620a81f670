#include "Controllers/Teacher/EDTeacherNotebookViewController.h"

#include "Controllers/Notes/EDNotesPageViewController.h"
#include "Controllers/Teacher/Admin/EDTeacherAdminViewController.h"
#include "Controllers/Teacher/Info/EDTeacherInfoViewController.h"
#include "Controllers/Teacher/Materials/EDTeacherMaterialsViewController.h"
#include "Controllers/Teacher/Posts/EDTeacherPostsViewController.h"
#include "Library/EDCourseLibrary.h"
#include "Model/EDBaseCourse.h"
#include "Model/EDEnhancedCourse.h"
#include "Network/LMRNetworkHelper.h"
#include "Network/LMRNoConnectionError.h"
#include "Network/LMRQXSession.h"
#include "Network/LMRTeacherSessionData.h"
#include "Runtime/QVRegisteredHook.h"
#include "Shell/Navigation/EDUINavigationURL.h"
#include "Shell/Root/EDRootViewController.h"
#include "Shell/Theme/EDThemeNotebook.h"
#include "Teacher/LMRCourse.h"
#include "Teacher/LMRCourseService.h"
#include "Teacher/LMRLiteCourse.h"

#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/dispatch_main.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIImage.h"
#include "UIKit/UITabBarItem.h"

namespace {
using EDTeacherNotebookViewController_Make =
    EDTeacherNotebookViewControllerPtr(const std::shared_ptr<EDUINavigationURL> &, const UINavigationControllerPtr &,
                                       const std::weak_ptr<EDTeacherNotebookViewControllerDelegate> &, bool);
QVRegisteredHook<EDTeacherNotebookViewController_Make> &EDTeacherNotebookViewController_maker() {
  static QVRegisteredHook<EDTeacherNotebookViewController_Make> hook(
      QStringLiteral("Teacher notebook: no teacher workspace registered; teacher courses do not open"));
  return hook;
}

bool isParameter(const QString &value) { return !value.isNull(); }
} // namespace

EDTeacherNotebookViewControllerPtr EDTeacherNotebookViewController::make(
    const std::shared_ptr<EDUINavigationURL> &url, const UINavigationControllerPtr &presentingNavigationController,
    const std::weak_ptr<EDTeacherNotebookViewControllerDelegate> &delegate, bool animated) {
  const Maker maker = EDTeacherNotebookViewController_maker().get();
  return maker ? maker(url, presentingNavigationController, delegate, animated) : nullptr;
}

void EDTeacherNotebookViewController::setMaker(Maker maker) {
  EDTeacherNotebookViewController_maker().set(std::move(maker));
}

EDTeacherNotebookViewControllerPtr EDTeacherNotebookViewController::makeContainer(
    const std::shared_ptr<EDUINavigationURL> &url, const UINavigationControllerPtr &presentingNavigationController,
    const std::weak_ptr<EDTeacherNotebookViewControllerDelegate> &delegate, bool animated) {
  auto container =
      std::make_shared<EDTeacherNotebookViewController>(Token(), url, presentingNavigationController, delegate, animated);
  container->startOpening(url ? url->courseID() : QString());
  return container;
}

EDTeacherNotebookViewController::EDTeacherNotebookViewController(
    Token, const std::shared_ptr<EDUINavigationURL> &url, const UINavigationControllerPtr &presentingNavigationController,
    const std::weak_ptr<EDTeacherNotebookViewControllerDelegate> &delegate, bool animated)
    : m_delegate(delegate), m_navigationURL(url), m_presentingNavigationController(presentingNavigationController),
      m_animated(animated) {
  setAutomaticallyAdjustsScrollViewInsets(false);
  setEdgesForExtendedLayout(UIRectEdgeBottom);
  const auto local = studentCourseWithId(url ? url->courseID() : QString());
  const auto enhanced = std::dynamic_pointer_cast<EDEnhancedCourse>(local);
  m_infoVC = EDTeacherInfoViewController::initForTeacher();
  m_postsVC = EDTeacherPostsViewController::initForTeacher();
  m_notesVC = EDNotebookPageViewController::make<EDNotesPageViewController>(enhanced);
  m_notesVC->setTheme(EDThemeNotebook::sharedTheme());
  m_materialsVC = EDTeacherViewController::initForTeacher<EDTeacherMaterialsViewController>();
  m_adminVC = EDTeacherAdminViewController::initForTeacher();
  if (const auto session = LMRQXSession::sharedInstance()) session->setStudentCourse(enhanced);
}

EDTeacherNotebookViewController::~EDTeacherNotebookViewController() {
  NSNotificationCenter::defaultCenter()->removeObserver(this);
}

EDTeacherNotebookViewControllerPtr EDTeacherNotebookViewController::self() {
  return std::static_pointer_cast<EDTeacherNotebookViewController>(shared_from_this());
}

// The delegates are set here: the constructor cannot share itself yet.
void EDTeacherNotebookViewController::startOpening(const QString &courseID) {
  m_notesVC->setDelegate(std::static_pointer_cast<EDNotebookPageViewControllerDelegate>(self()));
  const std::weak_ptr<EDTeacherNotebookViewController> weak = self();
  const auto session = LMRQXSession::sharedInstance();
  const auto lite = session ? session->teacherSessionData()->liteCourseWithExternalId(courseID) : nullptr;
  if (!lite) {
    // Not one of the teacher's courses: nothing to ask the server; the outcome still comes later.
    dispatch_async(dispatch_get_main_queue(), [weak, courseID] {
      if (const auto container = weak.lock()) container->initializeWithCourseID(courseID, nullptr, nullptr);
    });
  } else {
    m_courseService = std::make_shared<LMRCourseService>();
    m_courseService->fetchFullCourseFromLiteCourse(lite, [weak, courseID](const LMRCoursePtr &course,
                                                                          const NSErrorPtr &error) {
      const auto container = weak.lock();
      if (!container) return;
      container->setCourse(course);
      if (course) LMRQXSession::sharedInstance()->teacherSessionData()->setCurrentFullCourse(course);
      container->initializeWithCourseID(courseID, course, error);
    });
  }
  LMRQXSession::registerForCurrentCourseUpdatedNotification(this, [weak](const NSNotification &) {
    if (const auto container = weak.lock()) container->currentCourseUpdated();
  });
}

std::shared_ptr<LMRCourse> EDTeacherNotebookViewController::course() const {
  std::lock_guard lock(m_courseMutex);
  return m_course;
}

void EDTeacherNotebookViewController::setCourse(const std::shared_ptr<LMRCourse> &course) {
  std::lock_guard lock(m_courseMutex);
  m_course = course;
}

std::shared_ptr<EDBaseCourse> EDTeacherNotebookViewController::studentCourseWithId(const QString &courseID) {
  const auto library = EDCourseLibrary::sharedInstance();
  return library && !courseID.isEmpty() ? library->fetchCourseForID(courseID) : nullptr;
}

void EDTeacherNotebookViewController::initializeWithCourseID(const QString &courseID,
                                                             const std::shared_ptr<LMRCourse> &course,
                                                             const std::shared_ptr<NSError> &error) {
  OpenStatus status = Opened;
  if (course) {
    currentCourseUpdated();
    if (const auto navigation = m_presentingNavigationController.lock()) {
      navigation->pushViewControllerAnimated(self(), m_animated);
      m_presentingNavigationController.reset();
    }
  } else {
    status = error && error->code() == LMRNoConnectionErrorCode && error->domain() == kLMRErrorDomain ? NoConnection : Failed;
  }
  if (const auto d = delegate()) d->teacherNotebookViewControllerDidAttemptToOpenCourseIDWithStatus(self(), courseID, status);
}

void EDTeacherNotebookViewController::currentCourseUpdated() {
  const std::vector<EDTeacherViewControllerPtr> tabs{m_materialsVC, m_infoVC, m_adminVC, m_postsVC};
  for (const auto &tab : tabs)
    if (tab) tab->currentCourseDidUpdate();
}

void EDTeacherNotebookViewController::updateTabBarItems() {
  if (!m_tabController) return;
  m_tabController->setViewControllers({m_infoVC, m_postsVC, m_notesVC, m_materialsVC, m_adminVC});
}

void EDTeacherNotebookViewController::viewDidLoad() {
  UIViewController::viewDidLoad();
  view()->setBackgroundColor(UIColor::whiteColor());
  m_tabController = std::make_shared<UITabBarController>();
  m_tabController->setDelegate(std::static_pointer_cast<UITabBarControllerDelegate>(self()));
  updateTabBarItems();
  addChildViewController(m_tabController);
  m_tabController->view()->setFrame(view()->bounds());
  m_tabController->view()->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  view()->addSubview(m_tabController->view());
}

void EDTeacherNotebookViewController::viewWillAppear(bool animated) {
  UIViewController::viewWillAppear(animated);
  if (const auto url = std::exchange(m_navigationURL, nullptr)) openWithUINavigationURL(url);
}

void EDTeacherNotebookViewController::openWithUINavigationURL(const std::shared_ptr<EDUINavigationURL> &url) {
  if (!url) return;
  const QString tab = url->valueForParameter(QStringLiteral("tab"));
  const auto has = [&url](const char *key) { return isParameter(url->valueForParameter(QLatin1String(key))); };
  if (tab == QLatin1String("info") || has("infoID")) {
    m_infoVC->setNavigationURL(url);
    selectTab(InfoTab);
  } else if (tab == QLatin1String("posts") || has("postID") || has("topicID")) {
    m_postsVC->setNavigationURL(url);
    selectTab(PostsTab);
  } else if (tab == QLatin1String("notes") || has("noteID")) {
    m_notesVC->openWithUINavigationURL(url);
    selectTab(NotesTab);
  } else if (tab == QLatin1String("materials") || has("materialID")) {
    m_materialsVC->setNavigationURL(url);
    selectTab(MaterialsTab);
  } else if (tab == QLatin1String("admin") || tab == QLatin1String("students") || has("adminID")) {
    m_adminVC->setNavigationURL(url);
    reloadAdminRoster();
    selectTab(AdminTab);
  }
}

void EDTeacherNotebookViewController::selectTab(NSUInteger index) {
  // The view (and its tab bar) is made on demand, so a URL before the push still selects.
  if (!m_tabController) (void)view();
  if (m_tabController->selectedIndex() != index) m_tabController->setSelectedIndex(index);
}

void EDTeacherNotebookViewController::reloadAdminRoster() {
  if (const auto admin = std::dynamic_pointer_cast<EDTeacherAdminViewController>(m_adminVC)) admin->reloadRoster();
}

void EDTeacherNotebookViewController::notebookPageControllerPressedLibrary(const EDNotebookPageViewControllerPtr &) {
  if (const auto session = LMRQXSession::sharedInstance()) session->teacherSessionData()->setCurrentFullCourse(nullptr);
  if (const auto root = EDRootViewController::sharedInstance()) root->presentLibrary(true);
}

void EDTeacherNotebookViewController::didSelectViewController(const UITabBarControllerPtr &,
                                                              const UIViewControllerPtr &viewController) {
  if (viewController && viewController == m_adminVC) reloadAdminRoster();
}
