#include "Shell/Root/EDStudyViewController.h"

#include "Cache/QVImageCache.h"
#include "CloudSync/EDCloudSyncManager.h"
#include "Controllers/Notebook/EDNotebookViewController.h"
#include "Controllers/Notebook/EDNotebookZoomAnimationController.h"
#include "Controllers/Posts/EDNotepadView.h"
#include "Controllers/Posts/EDNotepadViewController.h"
#include "Controllers/Search/EDEnrollViewController.h"
#include "Controllers/Store/EDStoreController.h"
#include "Controllers/Store/EDStoreZoomAnimationController.h"
#include "Controllers/Store/EDViewControllerFactory.h"
#include "Controllers/Teacher/EDTeacherNotebookViewController.h"
#include "Device/QVDevice.h"
#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSTimer.h"
#include "Foundation/dispatch.h"
#include "Library/EDCourseLibrary.h"
#include "Library/EDUtil.h"
#include "Model/EDBaseCourse.h"
#include "Model/EDEnhancedCourse.h"
#include "Model/EDPost.h"
#include "Network/Reachability+EDAdditions.h"
#include "Shell/Categories/UIDevice+SPI_UIDevice.h"
#include "Shell/Root/EDRootViewController.h"
#include "Shell/Root/EDWelcomeViewController.h"
#include "Sync/EDMaterialDownloader.h"
#include "Sync/EDMaterialManager.h"
#include "Text/QVLocalizedNumber.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIColor.h"
#include "UIKit/UILabel.h"
#include "UIKit/UISegmentedControl.h"
#include "UIKit/UIToolbar.h"
#include "ViewControllers/QVSplitPopViewController.h"
#include "Views/QVNavigationBar.h"

#include "Controllers/Courses/EDMaterialCell.h"
#include "Controllers/Library/EDCourseCellData.h"
#include "Controllers/Library/EDCourseCoverCache.h"
#include "Controllers/Library/EDCourseLibrariesContainingViewController.h"
#include "Controllers/Library/EDCourseShelfCell.h"
#include "Controllers/Library/EDLibraryListViewController.h"
#include "Controllers/Library/EDLibraryViewController.h"
#include "Controllers/Library/EDShelfViewController.h"
#include "Library/EDCourseCoverGenerator.h"
#include "Shell/Navigation/EDUINavigationURL.h"
#include "UIKit/UIImageView.h"
#include "Views/UIView+QVAdditions.h"

#include <mutex>

namespace {

constexpr double kEDStudyStoreURLDelay = 3.0;
constexpr double kEDStudyStoreZoomDuration = double(0.33f);
constexpr double kEDStudyStatusBarLockDelay = 0.2;
constexpr double kEDStudyStatusBarLockDuration = double(0.33f);

UIInterfaceOrientation EDStudyViewController_statusBarOrientation() {
  const auto application = UIApplication::sharedApplication();
  return application ? application->statusBarOrientation() : UIInterfaceOrientationPortrait;
}

bool EDStudyViewController_hasLivePost() {
  const auto library = EDCourseLibrary::sharedInstance();
  return library && library->hasLivePost();
}

void EDStudyViewController_logMissing(std::once_flag &flag, const char *what) {
  std::call_once(flag, [what] { NSLog(QStringLiteral("Study screen: %@"), QString::fromLatin1(what)); });
}

} // namespace

EDStudyViewController::EDStudyViewController(Token) : UIViewController(QString(), nullptr) {}

EDStudyViewController::~EDStudyViewController() {
  NSNotificationCenter::defaultCenter()->removeObserver(this);
  if (m_notepadUpdateTimeTimer) m_notepadUpdateTimeTimer->invalidate();
}

EDStudyViewControllerPtr EDStudyViewController::make() {
  auto study = std::make_shared<EDStudyViewController>(Token());
  study->initCommon();
  return study;
}

EDStudyViewControllerPtr EDStudyViewController::self() {
  return std::static_pointer_cast<EDStudyViewController>(shared_from_this());
}

void EDStudyViewController::initCommon() {
  m_notepadContentType = -1;
  m_notepadViewController = std::make_shared<EDNotepadViewController>();
  m_notepadViewController->view()->setAutoresizingMask(UIViewAutoresizingFlexibleWidth |
                                                       UIViewAutoresizingFlexibleHeight);
  m_indexCardController = std::make_shared<QVPopupController>();
  m_indexCardController->setDelegate(std::static_pointer_cast<QVPopupControllerDelegate>(self()));
  m_indexCardController->setTransitionStyle(QVPopupController::TransitionStyleDelegate);

  UIViewControllerPtr libraryRoot;
  m_librariesContainingViewController = EDCourseLibrariesContainingViewController::make();
  if (const auto library = m_librariesContainingViewController->libraryViewController())
    library->setDelegate(
        std::dynamic_pointer_cast<EDLibraryViewControllerDelegate>(std::static_pointer_cast<UIViewController>(self())));
  libraryRoot = m_librariesContainingViewController;
  m_libraryNavigationController = std::make_shared<UINavigationController>(
      UINavigationController::navigationBarClass<QVNavigationBar>(), UINavigationController::toolbarClass<UIToolbar>());
  if (libraryRoot) m_libraryNavigationController->setViewControllers({libraryRoot});

  const UIViewControllerPtr me = self();
  if (QVDeviceIsPadIdiom()) {
    m_splitPopViewController = QVViewController::make<QVSplitPopViewController>();
    m_splitPopViewController->setLeftViewController(m_notepadViewController);
    m_splitPopViewController->setUsesBackdropView(true);
    m_splitPopViewController->setRightViewController(m_libraryNavigationController);
    addChildViewController(m_splitPopViewController);
    m_splitPopViewController->didMoveToParentViewController(me);
  } else {
    addChildViewController(m_libraryNavigationController);
    m_libraryNavigationController->didMoveToParentViewController(me);
  }

  const std::weak_ptr<EDStudyViewController> weak = self();
  const auto center = NSNotificationCenter::defaultCenter();
  center->addObserver(
      this,
      [weak](const NSNotification &) {
        if (const auto study = weak.lock()) study->onLibraryHasLivePostChange();
      },
      kEDCourseLibraryHasLivePostDidChange);
  center->addObserver(
      this,
      [weak](const NSNotification &) {
        if (const auto study = weak.lock()) study->onLibraryHasUnreadLivePostChange();
      },
      kEDCourseLibraryUnreadLivePostCountDidChange);
  // The enrolment confirmation that waits for a screen above to go: shown once the welcome page
  // is dismissed too.
  center->addObserver(
      this,
      [weak](const NSNotification &) {
        if (const auto study = weak.lock())
          dispatch_async(dispatch_get_main_queue(), [weak] {
            if (const auto s = weak.lock()) s->presentPendingEnrollConfirm();
          });
      },
      kEDDismissWelcomeViewControllerNotification);
}

// MARK: - Views

void EDStudyViewController::loadView() {
  UIViewController::loadView();
  const UIViewPtr &root = view();
  if (m_notepadView) m_notepadView->removeFromSuperview();
  m_notepadView = EDNotepadView::make(CGRectZero);
  if (m_notepadView) {
    const auto me = self();
    if (!QVDeviceIsPadIdiom())
      if (const auto done = m_notepadView->doneButton())
        done->addTargetActionForControlEvents(me, QStringLiteral("notepadCloseAction:"),
                                              &EDStudyViewController::notepadCloseAction, UIControlEventTouchUpInside);
    if (const auto segments = m_notepadView->segmentedControl())
      segments->addTargetActionForControlEvents(me, QStringLiteral("notepadSegmentChangeAction:"),
                                                &EDStudyViewController::notepadSegmentChangeAction,
                                                UIControlEventValueChanged);
    m_notepadViewController->view()->addSubview(m_notepadView);
  }
  if (m_splitPopViewController) {
    root->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    root->addSubview(m_splitPopViewController->view());
    m_splitPopViewController->setDistance(kNotepadWidth);
    m_splitPopViewController->setDividerColor(UIColor::colorWithWhite(200 / 255.0, 1));
  } else {
    root->addSubview(m_libraryNavigationController->view());
  }
}

void EDStudyViewController::viewDidLoad() {
  UIViewController::viewDidLoad();
  if (const auto root = EDRootViewController::sharedInstance())
    root->setDelegate(std::static_pointer_cast<UINavigationControllerDelegate>(self()));
  if (m_splitPopViewController) {
    // The library screen answers the split's questions.
    const std::shared_ptr<QVSplitPopViewControllerDelegate> splitDelegate = libraryViewController();
    m_splitDelegate = splitDelegate;
    m_splitPopViewController->setDelegate(splitDelegate);
  }
  setNotepadContentType(0);
  refreshNotepadUnreadCount();
  const std::weak_ptr<EDStudyViewController> weak = self();
  NSNotificationCenter::defaultCenter()->addObserver(
      this,
      [weak](const NSNotification &) {
        if (const auto study = weak.lock()) study->didSubscribeNewCourse();
      },
      EDCourseLibrary::EDCourseLibraryDidSubscribeToCourse);
}

void EDStudyViewController::viewWillAppear(bool animated) {
  UIViewController::viewWillAppear(animated);
  const UIInterfaceOrientation orientation = EDStudyViewController_statusBarOrientation();
  if (orientation != m_wasOrientation) dismissIndexCardPopover();
  layoutForOrientation(orientation);
  updateNotepadVisibilityForOrientation(orientation);
  if (const auto library = EDCourseLibrary::sharedInstance()) library->resumePendingCourseSync();
  if (const auto root = EDRootViewController::sharedInstance()) root->stopPlayer();
  refreshNotepadUnreadCount();
  refreshNotepadUpdateTime();
  if (m_notepadUpdateTimeTimer) m_notepadUpdateTimeTimer->invalidate();
  const std::weak_ptr<EDStudyViewController> weak = self();
  m_notepadUpdateTimeTimer =
      NSTimer::scheduledTimerWithTimeInterval(kNotepadRefreshInterval, true, [weak](const std::shared_ptr<NSTimer> &) {
        if (const auto study = weak.lock()) study->refreshNotepadUpdateTime();
      });
}

void EDStudyViewController::viewWillDisappear(bool animated) {
  UIViewController::viewWillDisappear(animated);
  m_infoPopover.dismiss(animated);
  if (m_notepadUpdateTimeTimer) m_notepadUpdateTimeTimer->invalidate();
  m_notepadUpdateTimeTimer.reset();
}

void EDStudyViewController::viewDidLayoutSubviews() {
  UIViewController::viewDidLayoutSubviews();
  layoutForOrientation(EDStudyViewController_statusBarOrientation());
}

void EDStudyViewController::willRotateToInterfaceOrientationDuration(UIInterfaceOrientation orientation,
                                                                     double duration) {
  UIViewController::willRotateToInterfaceOrientationDuration(orientation, duration);
  m_wasOrientation = orientation;
  dismissIndexCardPopover();
  updateNotepadVisibilityForOrientation(orientation);
}

void EDStudyViewController::willAnimateRotationToInterfaceOrientationDuration(UIInterfaceOrientation orientation,
                                                                              double duration) {
  UIViewController::willAnimateRotationToInterfaceOrientationDuration(orientation, duration);
  m_infoPopover.dismiss(false);
}

void EDStudyViewController::layoutForOrientation(UIInterfaceOrientation orientation) {
  if (!isViewLoaded()) return;
  const CGRect b = view()->bounds();
  const bool pad = QVDeviceIsPadIdiom();
  if (m_splitPopViewController) {
    m_splitPopViewController->view()->setFrame(b);
    const bool notepad = pad && UIInterfaceOrientationIsLandscape(orientation) && EDStudyViewController_hasLivePost();
    m_splitPopViewController->setDividerWidth(notepad ? 1 : 0);
    m_splitPopViewController->setDistance(notepad ? kNotepadWidth : 0);
    if (m_notepadView) m_notepadView->setHidden(!notepad);
  }
  if (m_notepadView) {
    m_notepadView->setTopOffset(topLayoutGuide().length() + 8);
    m_notepadView->setFrame(CGRectMake(0, 0, pad ? kNotepadWidth : b.size.width, b.size.height - 44));
  }
  if (!pad) m_libraryNavigationController->view()->setFrame(b);
  updateNotepadVisibilityForOrientation(orientation);
}

void EDStudyViewController::updateNotepadVisibilityForOrientation(UIInterfaceOrientation orientation) {
  const bool pad = QVDeviceIsPadIdiom();
  const bool canDisplay = EDStudyViewController_hasLivePost() && (pad ? UIInterfaceOrientationIsLandscape(orientation)
                                                                      : UIInterfaceOrientationIsPortrait(orientation));
  m_canDisplayNotepad = canDisplay;
  if (const auto library = libraryViewController()) library->setCanDisplayNotepad(canDisplay);
  if (EDUtil::teacherFeaturesSupported() && m_librariesContainingViewController)
    m_librariesContainingViewController->reduceTeacherCourseListUI(UIInterfaceOrientationIsPortrait(orientation) ||
                                                                   canDisplay);
}

NSUInteger EDStudyViewController::supportedInterfaceOrientations() const {
  if (QVDeviceIsPadIdiom()) return UIInterfaceOrientationMaskAll;
  auto *me = const_cast<EDStudyViewController *>(this);
  if (me->isShowingNotepad() || (me->showingStore() && !allowLandscapeStore()))
    return UIInterfaceOrientationMaskPortrait;
  return UIInterfaceOrientationMaskAllButUpsideDown;
}

// MARK: - Library

std::shared_ptr<EDLibraryViewController> EDStudyViewController::libraryViewController() const {
  return m_librariesContainingViewController ? m_librariesContainingViewController->libraryViewController() : nullptr;
}

std::shared_ptr<EDTeacherCoursesTableViewController> EDStudyViewController::teacherCoursesViewController() const {
  return nullptr;
}

void EDStudyViewController::switchToStudentLibraryViewController() {
  if (m_librariesContainingViewController) m_librariesContainingViewController->switchToStudentUI();
}

void EDStudyViewController::switchToTeacherViewController(std::function<void()> completion) {
  if (m_librariesContainingViewController) {
    m_librariesContainingViewController->switchToTeacherUI(std::move(completion));
    return;
  }
  (void)completion;
}

void EDStudyViewController::configureForCurrentTeacher() {
  if (m_librariesContainingViewController) m_librariesContainingViewController->configureForCurrentTeacher();
}

void EDStudyViewController::reauthTeacherIfNecessary() {
  if (m_librariesContainingViewController) m_librariesContainingViewController->reauthTeacherIfNecessary();
}

void EDStudyViewController::setNavigationBarBottomBorderHidden(bool hidden) {
  const auto bar = m_libraryNavigationController ? m_libraryNavigationController->navigationBar() : nullptr;
  if (!bar) return;
  for (const auto &subview : bar->subviews())
    if (subview->frame().size.height <= 1 && subview->frame().origin.y >= bar->bounds().size.height - 1)
      subview->setHidden(hidden);
}

// MARK: - What shows

bool EDStudyViewController::showingLibrary() {
  const auto root = EDRootViewController::sharedInstance();
  const auto top = root ? root->topViewController() : nullptr;
  return top && top == std::static_pointer_cast<UIViewController>(self());
}

bool EDStudyViewController::showingNotebook() {
  const auto root = EDRootViewController::sharedInstance();
  const auto top = root ? root->topViewController() : nullptr;
  return top && m_notebookViewController && top == std::static_pointer_cast<UIViewController>(m_notebookViewController);
}

bool EDStudyViewController::showingStore() {
  if (!m_storeController) return false;
  const auto root = EDRootViewController::sharedInstance();
  const auto top = root ? root->topViewController() : nullptr;
  return top && top == m_storeController->tabBarController();
}

std::shared_ptr<EDBaseCourse> EDStudyViewController::openedCourse() {
  return showingNotebook() ? m_notebookViewController->course() : nullptr;
}

bool EDStudyViewController::isShowingNotepad() {
  if (QVDeviceIsPadIdiom()) return m_canDisplayNotepad;
  return presentedViewController() &&
         presentedViewController() == std::static_pointer_cast<UIViewController>(m_notepadViewController);
}

void EDStudyViewController::presentLibrary(bool animated) {
  if (showingLibrary()) return;
  if (const auto root = EDRootViewController::sharedInstance()) root->popToViewControllerAnimated(self(), animated);
  m_teacherNotebookViewController.reset();
  if (const auto library = EDCourseLibrary::sharedInstance())
    if (const auto setCourseList = library->services().setCourseList) setCourseList();
}

void EDStudyViewController::closeCourseWithObjectID(const NSManagedObjectIDPtr &courseObjectID) {
  const auto course = openedCourse();
  if (course && NSManagedObjectIDEqual(course->objectID(), courseObjectID)) presentLibrary(true);
}

// MARK: - Courses

void EDStudyViewController::openCourse(const std::shared_ptr<EDBaseCourse> &course) {
  openCourseFromCell(course, nullptr);
}

void EDStudyViewController::openCourseFromCell(const std::shared_ptr<EDBaseCourse> &course, const UIViewPtr &cell) {
  openCourseFromCellToPost(course, cell, nullptr);
}

void EDStudyViewController::openCourseFromCellToPost(const std::shared_ptr<EDBaseCourse> &course, const UIViewPtr &cell,
                                                     const std::shared_ptr<EDPost> &post) {
  if (!course) return;
  if (EDUtil::teacherFeaturesSupported() && !course->isCollection() && course->isCourseTeacher()) {
    const auto reachability = ED::sharedReachability();
    if (reachability && reachability->currentReachabilityStatus() == 0) {
      m_offlineCourse = course;
      m_offlinePost = post;
      auto alert = std::make_shared<UIAlertView>(
          NSLocalizedString(QStringLiteral("You cannot edit courses without an Internet connection")),
          NSLocalizedString(QStringLiteral(
              "You can open courses but you will not be able to edit until your connection is restored.")),
          std::static_pointer_cast<UIAlertViewDelegate>(self()), NSLocalizedString(QStringLiteral("Cancel")),
          QStringList{NSLocalizedString(QStringLiteral("Open Anyway"))});
      alert->setTag(kOfflineTeacherAlertTag);
      alert->show();
      return;
    }
    openCourseFromCellToPostOpenAsTeacher(course, cell, post, true);
    return;
  }
  openCourseFromCellToPostOpenAsTeacher(course, cell, post, false);
}

void EDStudyViewController::clickedButtonAtIndex(const UIAlertViewPtr &alertView, NSInteger buttonIndex) {
  if (!alertView || alertView->tag() != kOfflineTeacherAlertTag) return;
  const auto course = std::exchange(m_offlineCourse, nullptr);
  const auto post = std::exchange(m_offlinePost, nullptr);
  if (buttonIndex == 1 && course) {
    switchToStudentLibraryViewController();
    openCourseFromCellToPostOpenAsTeacher(course, nullptr, post, false);
  }
}

void EDStudyViewController::openCourseFromCellToPostOpenAsTeacher(const std::shared_ptr<EDBaseCourse> &course,
                                                                  const UIViewPtr &,
                                                                  const std::shared_ptr<EDPost> &post,
                                                                  bool openAsTeacher) {
  if (!course) return;
  const auto library = EDCourseLibrary::sharedInstance();
  if (!openAsTeacher) switchToStudentLibraryViewController();
  if (!course->isCollection()) {
    if (const auto manager = EDMaterialManager::sharedInstance())
      manager->refreshStoreMetadataForMaterialsOfCourseObjectID(course->objectID());
    if (library) {
      library->suspendPendingCourseSyncExceptCourseID(course->courseID());
      if (const auto enhanced = std::dynamic_pointer_cast<EDEnhancedCourse>(course); enhanced && course->isPrivate()) {
        library->sendLastAccessedPingForCourseID(course->courseID(), enhanced->hostname());
        library->syncDiscussionsWithCourseID(course->courseID(), true, false);
      }
    }
  }
  fetchCloudValuesForCourse(course->courseID());

  if (openAsTeacher) {
    auto url = EDUINavigationURL::uiNavigationURLWithCourseID(course->courseID(), true);
    if (url && post) url->addValueParameter(post->postID(), QStringLiteral("postID"));
    navigateToTeacherCourseWithNavigateURL(url);
    return;
  }

  if (showingNotebook() && m_notebookViewController->course() &&
      m_notebookViewController->course()->courseID() == course->courseID()) {
    const QVariant tab = course->valueForKey(QStringLiteral("lastOpenedTab"));
    if (tab.isValid() && tab.toLongLong() >= 0 && tab.toLongLong() <= 3)
      m_notebookViewController->setTabIndex(NSUInteger(tab.toLongLong()));
    return;
  }

  if (post && !course->isCollection() && library) library->setNavigationStateToCourseWithID(course->courseID(), 1);
  const auto notebook = newNotebookControllerWithCourse(course);
  if (!notebook) return;
  m_notebookViewController = notebook;
  const auto root = EDRootViewController::sharedInstance();
  if (!root) return;
  if (showingLibrary()) {
    const auto application = UIApplication::sharedApplication();
    if (application && application->isStatusBarHidden()) {
      root->setLockedStatusBarViewController(root->topViewController());
      root->pushViewControllerAnimated(notebook, true);
      const std::weak_ptr<EDRootViewController> weakRoot = root;
      const std::weak_ptr<EDNotebookViewController> weakNotebook = notebook;
      UIView::animateWithDurationDelayOptionsAnimationsCompletion(
          kEDStudyStatusBarLockDuration, kEDStudyStatusBarLockDelay, 0,
          [weakRoot, weakNotebook] {
            if (const auto r = weakRoot.lock()) r->setLockedStatusBarViewController(weakNotebook.lock());
          },
          [weakRoot](bool) {
            if (const auto r = weakRoot.lock()) r->setLockedStatusBarViewController(nullptr);
          });
    } else {
      root->pushViewControllerAnimated(notebook, true);
    }
  } else {
    root->setViewControllersAnimated({self(), notebook}, false);
  }

  if (library && library->needUpdateForNextCourseOpen() && !course->isCollection() && course->subscribed()) {
    library->setNeedUpdateForNextCourseOpen(false);
    library->refreshEnhancedCourseWithID(course->courseID());
  }
}

std::shared_ptr<EDNotebookViewController>
EDStudyViewController::newNotebookControllerWithCourse(const std::shared_ptr<EDBaseCourse> &course) {
  if (!course) return nullptr;
  const bool phone = !QVDeviceIsPadIdiom();
  using Kind = EDNotebookViewController::Kind;
  if (course->isCollection()) return EDNotebookViewController::make(phone ? Kind::LegacyPhone : Kind::Legacy, course);
  auto notebook = EDNotebookViewController::make(phone ? Kind::EnhancedPhone : Kind::Enhanced, course);
  const QVariant tab = course->valueForKey(QStringLiteral("lastOpenedTab"));
  if (notebook && tab.isValid() && tab.toLongLong() >= 0 && tab.toLongLong() < 4)
    notebook->setTabIndex(NSUInteger(tab.toLongLong()));
  return notebook;
}

void EDStudyViewController::openUINavigationURL(const std::shared_ptr<EDUINavigationURL> &url) {
  if (!url) return;
  const auto library = EDCourseLibrary::sharedInstance();
  if (!library) return;
  const auto course = library->fetchCourseForID(url->valueForParameter(QStringLiteral("courseID")));
  if (!course) return;
  if (EDUtil::teacherFeaturesSupported() &&
      url->valueForParameter(QStringLiteral("isTeacher")).toUpper() == QLatin1String("YES")) {
    navigateToTeacherCourseWithNavigateURL(url);
    return;
  }
  if (!course->isCollection()) course->setValue(QVariant(), QStringLiteral("lastOpenedTab"));
  openCourseFromCell(course, nullptr);
  if (m_notebookViewController && m_notebookViewController->course() == course)
    m_notebookViewController->openWithUINavigationURL(url);
}

void EDStudyViewController::navigateToTeacherCourseWithNavigateURL(const std::shared_ptr<EDUINavigationURL> &url) {
  if (m_teacherNotebookViewController) {
    m_teacherNotebookViewController->openWithUINavigationURL(url);
    return;
  }
  const std::weak_ptr<EDStudyViewController> weak = self();
  switchToTeacherViewController([weak, url] {
    const auto study = weak.lock();
    if (!study) return;
    const auto root = EDRootViewController::sharedInstance();
    study->m_teacherNotebookViewController = EDTeacherNotebookViewController::make(
        url, root, std::static_pointer_cast<EDTeacherNotebookViewControllerDelegate>(study), true);
  });
}

void EDStudyViewController::openTeacherCourseFromOpenInSection(const std::shared_ptr<LMRLiteCourse> &course,
                                                               NSUInteger section) {
  (void)course, (void)section;
  static std::once_flag logged;
  EDStudyViewController_logMissing(logged, "no teacher course list; the uploaded material's course is not opened");
}

void EDStudyViewController::teacherNotebookViewControllerDidAttemptToOpenCourseIDWithStatus(
    const EDTeacherNotebookViewControllerPtr &, const QString &courseID, int status) {
  if (status == 0) return;
  m_teacherNotebookViewController.reset();
  const auto library = EDCourseLibrary::sharedInstance();
  const auto course = library ? library->fetchCourseForID(courseID) : nullptr;
  if (!course) {
    auto alert =
        std::make_shared<UIAlertView>(NSLocalizedString(QStringLiteral("No Internet Connection")),
                                      NSLocalizedString(QStringLiteral("REACHABILITY_ERROR_BODY")),
                                      std::weak_ptr<UIAlertViewDelegate>(), NSLocalizedString(QStringLiteral("OK")));
    alert->show();
    return;
  }
  m_offlineCourse = course;
  m_offlinePost.reset();
  auto alert = std::make_shared<UIAlertView>(
      NSLocalizedString(QStringLiteral("You cannot edit courses without an Internet connection")),
      NSLocalizedString(
          QStringLiteral("You can open courses but you will not be able to edit until your connection is restored.")),
      std::static_pointer_cast<UIAlertViewDelegate>(self()), NSLocalizedString(QStringLiteral("Cancel")),
      QStringList{NSLocalizedString(QStringLiteral("Open Anyway"))});
  alert->setTag(kOfflineTeacherAlertTag);
  alert->show();
}

void EDStudyViewController::fetchCloudValuesForCourse(const QString &courseID) {
  EDCloudSyncManager::sharedInstance()->getForCourseID(courseID);
}

// MARK: - Enrolment

void EDStudyViewController::presentEnrollConfirmWithPreviewData(
    const std::shared_ptr<EDEnrollPreviewData> &previewData) {
  // Only an earlier confirmation or the welcome page make way; over any other screen the newest
  // preview waits for it to go.
  m_pendingEnrollPreview = previewData;
  presentPendingEnrollConfirm();
}

void EDStudyViewController::presentPendingEnrollConfirm() {
  if (!m_pendingEnrollPreview) return;
  const auto root = EDRootViewController::sharedInstance();
  if (!root) return;
  const auto presented = root->presentedViewController();
  const bool makesWay = !presented || std::dynamic_pointer_cast<EDEnrollViewController>(presented) ||
                        std::dynamic_pointer_cast<EDWelcomeViewController>(presented);
  if (!makesWay) {
    watchForDismissalOf(presented);
    return;
  }
  const auto previewData = std::exchange(m_pendingEnrollPreview, nullptr);
  const auto confirm = EDEnrollViewController::make(previewData);
  if (!confirm) return;
  if (QVDeviceIsPadIdiom()) confirm->setModalPresentationStyle(UIModalPresentationFormSheet);
  if (presented) root->dismissViewControllerAnimatedCompletion(false);
  root->presentViewControllerAnimatedCompletion(confirm, true);
}

void EDStudyViewController::watchForDismissalOf(const UIViewControllerPtr &presented) {
  m_enrollBlocker = presented;
  if (m_enrollWatchTimer) return;
  const std::weak_ptr<EDStudyViewController> weak = self();
  m_enrollWatchTimer =
      NSTimer::scheduledTimerWithTimeInterval(0.25, true, [weak](const std::shared_ptr<NSTimer> &timer) {
        const auto study = weak.lock();
        if (!study) {
          timer->invalidate();
          return;
        }
        const auto root = EDRootViewController::sharedInstance();
        if (root && root->presentedViewController() && root->presentedViewController() == study->m_enrollBlocker.lock())
          return;
        timer->invalidate();
        study->m_enrollWatchTimer.reset();
        study->presentPendingEnrollConfirm();
      });
}

// MARK: - The store

bool EDStudyViewController::allowLandscapeStore() { return QVDeviceIsPadIdiom() || QVDeviceModelIsPhone7_1(); }

std::shared_ptr<EDStoreController> EDStudyViewController::storeController() {
  if (!m_storeController) {
    m_storeController = std::make_shared<EDStoreController>();
    KUClientController::setSharedController(m_storeController);
    m_storeController->setViewControllerFactory(std::make_shared<EDViewControllerFactory>());
  }
  return m_storeController;
}

void EDStudyViewController::presentStoreWithURL(const NSURL &url) {
  const auto store = storeController();
  const auto root = EDRootViewController::sharedInstance();
  if (!root) return;
  const bool wasShowing = showingStore();
  if (!wasShowing) {
    if (const auto library = libraryViewController())
      if (const auto cache = library->imageCache()) cache->flushMemoryCache();
    if (const auto manager = EDMaterialManager::sharedInstance())
      if (const auto cache = manager->imageCache()) cache->flushMemoryCache();
    EDRootViewController::pausePlayer();
    if (!allowLandscapeStore()) ED::spi_setOrientation(UIInterfaceOrientationPortrait);
    root->pushViewControllerAnimated(store->tabBarController(), true);
  }
  if (url.isNil()) return;
  if (wasShowing) {
    store->openClientURL(url);
    return;
  }
  // The freshly pushed store sets itself up first; the link opens only while the store shows.
  const std::weak_ptr<EDStudyViewController> weak = self();
  dispatch_after(dispatch_time(DISPATCH_TIME_NOW, qint64(kEDStudyStoreURLDelay * NSEC_PER_SEC)),
                 dispatch_get_main_queue(), [weak, url] {
                   const auto study = weak.lock();
                   if (study && study->showingStore()) study->m_storeController->openClientURL(url);
                 });
}

void EDStudyViewController::willShowViewControllerAnimated(const UINavigationControllerPtr &,
                                                           const UIViewControllerPtr &viewController, bool) {
  if (m_storeController && viewController && viewController == m_storeController->tabBarController() &&
      !m_storeController->isActive())
    m_storeController->becomeActive();
}

void EDStudyViewController::didShowViewControllerAnimated(const UINavigationControllerPtr &navigationController,
                                                          const UIViewControllerPtr &viewController, bool) {
  if (viewController == std::static_pointer_cast<UIViewController>(self())) m_teacherNotebookViewController.reset();
  if (!m_storeController || !navigationController || !m_storeController->isActive()) return;
  const auto stack = navigationController->viewControllers();
  const auto tabs = m_storeController->tabBarController();
  if (std::find(stack.begin(), stack.end(), tabs) == stack.end()) {
    m_storeController->resignActive();
    m_storeController->tearDownUI();
  }
}

UIViewControllerAnimatedTransitioningPtr
EDStudyViewController::animationControllerForOperationFromViewControllerToViewController(
    const UINavigationControllerPtr &, UINavigationControllerOperation operation, const UIViewControllerPtr &from,
    const UIViewControllerPtr &to) {
  const UIViewControllerPtr me = self();
  const bool push = operation == UINavigationControllerOperationPush;
  const UIViewControllerPtr other = from == me ? to : (to == me ? from : nullptr);
  if (!other) return nullptr;
  if (const auto notebook = std::dynamic_pointer_cast<EDNotebookViewController>(other)) {
    scrollCourseToVisible(notebook->course());
    return EDNotebookZoomAnimationController::make(
        {kNotebookZoomDuration, push, std::static_pointer_cast<EDNotebookZoomAnimationControllerDelegate>(self())});
  }
  if (std::dynamic_pointer_cast<KUTabBarController>(other)) {
    auto zoom = std::make_shared<EDStoreZoomAnimationController>();
    zoom->setDuration(kEDStudyStoreZoomDuration);
    zoom->setPresenting(push);
    return zoom;
  }
  if (std::dynamic_pointer_cast<EDTeacherNotebookViewController>(other))
    return EDNotebookZoomAnimationController::make(
        {kNotebookZoomDuration, push, std::static_pointer_cast<EDNotebookZoomAnimationControllerDelegate>(self())});
  return nullptr;
}

// MARK: - The zoom's cover

UIViewPtr EDStudyViewController::coverViewForNotebookZoom(const UIViewControllerPtr &from,
                                                          const UIViewControllerPtr &to) {
  const UIViewControllerPtr me = self();
  if (from != me && to != me) return nullptr;
  const auto notebook = std::dynamic_pointer_cast<EDNotebookViewController>(from == me ? to : from);
  const auto course = notebook ? notebook->course() : nullptr;
  const UIViewPtr cover = cellSnapshotViewForEDBaseCourse(course);
  if (cover) cover->setFrame(cellFrameForEDBaseCourse(course));
  return cover;
}

CGRect EDStudyViewController::sourceBoundingFrameForNotebookZoom(const UIViewControllerPtr &from,
                                                                 const UIViewControllerPtr &to) {
  const UIViewControllerPtr me = self();
  if (from != me && to != me) return CGRectMake(300, 300, 50, 50);
  const auto notebook = std::dynamic_pointer_cast<EDNotebookViewController>(from == me ? to : from);
  const auto course = notebook ? notebook->course() : nullptr;
  CGRect frame = cellFrameForEDBaseCourse(course);
  if (course && course->isCollection()) frame.size.width *= 0.88;
  return frame;
}

void EDStudyViewController::scrollCourseToVisible(const std::shared_ptr<EDBaseCourse> &course) {
  const auto library = course ? libraryViewController() : nullptr;
  const auto top = library ? library->topViewController() : nullptr;
  if (top && !top->isBookFullyVisible(course)) top->scrollToMakeObjectVisible(course);
}

CGRect EDStudyViewController::cellFrameForEDBaseCourse(const std::shared_ptr<EDBaseCourse> &course) {
  const auto library = course ? libraryViewController() : nullptr;
  const auto top = library ? library->topViewController() : nullptr;
  if (!top) return CGRectZero;
  return top->view()->convertRectToView(top->coverRectForObject(course), view());
}

CGRect EDStudyViewController::cellFrameForLMRCourse(const QString &externalID) {
  if (externalID.isNull()) return CGRectZero;
  const CGRect frame = view()->frame();
  return CGRectMake(CGRectGetMidX(frame), CGRectGetMidY(frame), 17, 14);
}

UIViewPtr EDStudyViewController::cellSnapshotViewForEDBaseCourse(const std::shared_ptr<EDBaseCourse> &course) {
  const auto library = course ? libraryViewController() : nullptr;
  if (!library) return nullptr;
  const CGRect rect = cellFrameForEDBaseCourse(course);
  if (library->topViewController() && library->topViewController() == library->shelf()) {
    // A fresh cell, so the picture has the cover as the shelf draws it without the cell's state.
    const auto cell = EDCourseShelfCell::make(rect);
    const auto data = EDCourseCellData::cellDataWithCourse(course);
    data->setUnviewedPostsCount(0);
    cell->setData(data);
    UIImagePtr cover =
        library->coverCache() ? library->coverCache()->shelfCoverForCourseID(course->courseID()) : nullptr;
    if (!cover) {
      std::uint32_t binder = 0;
      cover = EDCourseCoverGenerator::createCoverWithImage(
          UIImage::imageNamed(QStringLiteral("defaultCourseCoverShelf")), 0, course->isCollection(), &binder);
      course->setBinderColorHex(binder);
    }
    cell->imageView()->setImage(cover);
    cell->setOpaque(false);
    cell->layoutIfNeeded();
    return std::make_shared<UIImageView>(QV::imageSnapshot(cell));
  }
  UIImagePtr cover = library->list() ? library->list()->coverImageForObject(course) : nullptr;
  if (!cover) cover = UIImage::imageNamed(QStringLiteral("defaultCourseCoverShelf"));
  return std::make_shared<UIImageView>(cover);
}

UIViewPtr EDStudyViewController::cellSnapshotViewForLMRCourse(const QString &) { return nullptr; }

// MARK: - The notepad

void EDStudyViewController::setNotepadContentType(int type) {
  if (type == m_notepadContentType) return;
  m_notepadContentType = type;
  switchNotepadContentViewControllerWithType(type);
}

void EDStudyViewController::switchNotepadContentViewControllerWithType(int) {
  static std::once_flag logged;
  EDStudyViewController_logMissing(logged, "no notepad lists registered; the notepad shows no posts");
}

void EDStudyViewController::refreshNotepadUnreadCount() {
  if (!isViewLoaded() || !m_notepadView) return;
  const auto label = m_notepadView->unreadLabel();
  if (!label) return;
  const auto library = EDCourseLibrary::sharedInstance();
  if (library && library->hasUnreadLivePost()) {
    const quint32 count = library->unreadLivePostCount();
    label->setText(count < 2 ? NSLocalizedString(QStringLiteral("1 Unread"))
                             : NSLocalizedString(QStringLiteral("%@ Unread"))
                                   .replace(QStringLiteral("%@"), QVLocalizedStringFromInteger(NSInteger(count))));
    label->setHidden(false);
  } else {
    label->setHidden(true);
  }
  if (const auto footer = m_notepadView->footerView()) footer->setNeedsLayout();
}

void EDStudyViewController::refreshNotepadUpdateTime() {
  if (isViewLoaded() && m_notepadView) m_notepadView->updateLastRefreshTime();
}

void EDStudyViewController::notepadSegmentChangeAction(const UIViewPtr &sender) {
  dismissIndexCardPopover();
  if (const auto segments = std::dynamic_pointer_cast<UISegmentedControl>(sender))
    setNotepadContentType(int(segments->selectedSegmentIndex()));
}

void EDStudyViewController::notepadCloseAction(const UIViewPtr &) {
  m_notepadViewController->dismissViewControllerAnimatedCompletion(true);
}

void EDStudyViewController::libraryViewControllerNotepadButtonTapped(const std::shared_ptr<EDLibraryViewController> &) {
  if (!QVDeviceIsPadIdiom()) presentViewControllerAnimatedCompletion(m_notepadViewController, true);
}

void EDStudyViewController::onLibraryHasLivePostChange() {
  if (!isViewLoaded()) return;
  const UIInterfaceOrientation orientation = EDStudyViewController_statusBarOrientation();
  const bool could =
      EDStudyViewController_hasLivePost() && (!QVDeviceIsPadIdiom() || UIInterfaceOrientationIsLandscape(orientation));
  if (could != m_canDisplayNotepad) layoutForOrientation(orientation);
}

void EDStudyViewController::onLibraryHasUnreadLivePostChange() { refreshNotepadUnreadCount(); }

void EDStudyViewController::didSubscribeNewCourse() {
  if (const auto library = libraryViewController()) library->scrollToTop();
  dismissIndexCardPopover();
}

// MARK: - The post card and the material card

void EDStudyViewController::dismissIndexCardPopover() {
  if (m_indexCardController && m_indexCardController->popup())
    m_indexCardController->dismissPopupViewControllerAnimated(true);
}

CGRect EDStudyViewController::indexCardFrame() {
  CGPoint centre = CGPointMake(CGRectGetMidX(view()->bounds()), CGRectGetMidY(view()->bounds()));
  if (m_libraryNavigationController && m_libraryNavigationController->isViewLoaded()) {
    const UIViewPtr &library = m_libraryNavigationController->view();
    if (const auto parent = library->superview()) centre = view()->convertPointFromView(library->center(), parent);
  }
  return CGRectMake(std::round(centre.x - kPostCardWidth / 2), std::round(centre.y - kPostCardHeight / 2),
                    kPostCardWidth, kPostCardHeight);
}

void EDStudyViewController::popupControllerWillDismissPopup(QVPopupController &) {}

void EDStudyViewController::animatePresent(QVPopupController &, const UIViewPtr &view) {
  if (!view) return;
  view->setAlpha(1);
  view->setFrame(indexCardFrame());
  view->layoutIfNeeded();
}

void EDStudyViewController::animateDismiss(QVPopupController &, const UIViewPtr &view) {
  if (!view) return;
  view->setAlpha(0);
  view->setFrame(m_indexCardStartingFrame);
  view->layoutIfNeeded();
}

void EDStudyViewController::presentInfoPopoverFromCellWithButton(const UIViewPtr &cell,
                                                                 const std::shared_ptr<UIButton> &button) {
  const auto row = std::dynamic_pointer_cast<EDMaterialCell>(cell);
  if (!row || !row->material()) return;
  const auto self = std::static_pointer_cast<EDStudyViewController>(shared_from_this());
  m_infoPopover.presentFromCell(row->material(), cell, button,
                                std::static_pointer_cast<EDMaterialInfoViewDelegate>(self),
                                std::static_pointer_cast<UIPopoverControllerDelegate>(self));
}

void EDStudyViewController::dismissInfoPopover() { m_infoPopover.dismiss(true); }

void EDStudyViewController::popoverControllerDidDismissPopover(const UIPopoverControllerPtr &) { m_infoPopover.drop(); }

void EDStudyViewController::materialInfoViewWantsToGoToStoreNow(EDMaterialInfoView *view) {
  m_infoPopover.dismiss(true);
  if (const auto material = view->material()) EDRootViewController::sharedInstance()->presentStoreSheet(material);
}

void EDStudyViewController::materialInfoViewMarkAsWatched(EDMaterialInfoView *view) {
  EDMaterialManager::sharedInstance()->markAsWatched(view->material());
}

void EDStudyViewController::materialInfoViewMarkAsUnwatched(EDMaterialInfoView *view) {
  EDMaterialManager::sharedInstance()->markAsUnwatched(view->material());
}

void EDStudyViewController::materialInfoViewDownloadMaterial(EDMaterialInfoView *view) {
  m_infoPopover.dismiss(true);
  if (const auto material = view->material())
    EDMaterialDownloader::sharedInstance()->addDownloadWithMaterial(material, false);
}

bool EDStudyViewController::materialInfoViewDeleteConfirmedMaterial(EDMaterialInfoView *view) {
  const auto material = view->material();
  if (!material) return false;
  const auto course = material->course();
  EDMaterialManager::sharedInstance()->deleteMaterialFromDevice(material);
  if (course && course->objectID())
    if (const auto library = EDCourseLibrary::sharedInstance())
      library->autoRemoveEmptyCoursesInSet({course->objectID()});
  return true;
}

void EDStudyViewController::didTapOnMaterial(const std::shared_ptr<EDMaterial> &material) {
  m_infoPopover.dismiss(true);
  if (material) EDRootViewController::sharedInstance()->presentMaterial(material);
}
