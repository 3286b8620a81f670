#include "Shell/Root/EDStudyViewController.h"

#include "Cache/QVImageCache.h"
#include "CloudSync/EDCloudSyncManager.h"
#include "Controllers/Courses/EDMaterialCell.h"
#include "Controllers/Library/EDCourseCellData.h"
#include "Controllers/Library/EDCourseCoverCache.h"
#include "Controllers/Library/EDCourseLibrariesContainingViewController.h"
#include "Controllers/Library/EDCourseShelfCell.h"
#include "Controllers/Library/EDLibraryListViewController.h"
#include "Controllers/Library/EDLibraryViewController.h"
#include "Controllers/Library/EDShelfViewController.h"
#include "Controllers/Notebook/EDNotebookViewController.h"
#include "Controllers/Notebook/EDNotebookZoomAnimationController.h"
#include "Controllers/Posts/EDNotepadView.h"
#include "Controllers/Posts/EDNotepadViewController.h"
#include "Controllers/Search/EDEnrollViewController.h"
#include "Controllers/Store/EDStoreController.h"
#include "Controllers/Store/EDStoreZoomAnimationController.h"
#include "Controllers/Store/EDViewControllerFactory.h"
#include "Controllers/Teacher/EDTeacherDashboardViewController.h"
#include "Controllers/Teacher/EDTeacherNotebookViewController.h"
#include "Device/QVDevice.h"
#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSTimer.h"
#include "Foundation/dispatch.h"
#include "Library/EDCourseCoverGenerator.h"
#include "Library/EDCourseLibrary.h"
#include "Library/EDUtil.h"
#include "Model/EDBaseCourse.h"
#include "Model/EDEnhancedCourse.h"
#include "Model/EDPost.h"
#include "Network/Reachability+EDAdditions.h"
#include "Shell/Categories/UIDevice+SPI_UIDevice.h"
#include "Shell/Navigation/EDUINavigationURL.h"
#include "Shell/Root/EDRootViewController.h"
#include "Shell/Root/EDWelcomeViewController.h"
#include "Sync/EDMaterialDownloader.h"
#include "Sync/EDMaterialManager.h"
#include "Text/QVLocalizedNumber.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UISegmentedControl.h"
#include "UIKit/UIToolbar.h"
#include "ViewControllers/QVSplitPopViewController.h"
#include "Views/QVNavigationBar.h"
#include "Views/UIView+QVAdditions.h"

#include <mutex>

UIInterfaceOrientation EDStudyViewController::statusBarOrientation() {
  const auto application = UIApplication::sharedApplication();
  return application ? application->statusBarOrientation() : UIInterfaceOrientationPortrait;
}

bool EDStudyViewController::libraryHasLivePost() {
  const auto library = EDCourseLibrary::sharedInstance();
  return library && library->hasLivePost();
}

void EDStudyViewController::logMissing(std::once_flag &flag, const char *what) {
  std::call_once(flag, [what] { NSLog(QStringLiteral("Study screen: %@"), QString::fromLatin1(what)); });
}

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
  const UIInterfaceOrientation orientation = statusBarOrientation();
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
  layoutForOrientation(statusBarOrientation());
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
    const bool notepad = pad && UIInterfaceOrientationIsLandscape(orientation) && libraryHasLivePost();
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
  const bool canDisplay = libraryHasLivePost() && (pad ? UIInterfaceOrientationIsLandscape(orientation)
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
  const auto dashboard = m_librariesContainingViewController
                             ? std::dynamic_pointer_cast<EDTeacherDashboardViewController>(
                                   m_librariesContainingViewController->teacherCoursesViewController())
                             : nullptr;
  return dashboard ? dashboard->courseTableVC() : nullptr;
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
