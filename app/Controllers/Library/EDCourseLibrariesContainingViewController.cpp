#include "Controllers/Library/EDCourseLibrariesContainingViewController.h"

#include "Controllers/Teacher/EDTeacherCoursesViewController.h"
#include "Library/EDCourseLibrary.h"
#include "Library/EDUtil.h"
#include "Network/EDStoreAccountController.h"
#include "Network/LMRDefaultsTeacherStatus.h"
#include "Network/LMRLoginService.h"
#include "Network/LMRQXSession.h"
#include "Network/LMRTeacherSessionData.h"
#include "Shell/Categories/NSString+EDAdditions.h"
#include "Shell/Root/EDRootViewController.h"
#include "Shell/Root/EDStudyViewController.h"
#include "Shell/UIAlertView+BlockBased.h"

#include "Device/QVDevice.h"

#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSStringFormat.h"
#include "Foundation/NSThread.h"
#include "Foundation/dispatch.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UINavigationBar.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UITextField.h"

namespace {

constexpr CGFloat kEDContainerSwitcherWidth = 226;
constexpr int kEDContainerCourseLimit = 12;

QString EDContainer_text(const char *key) { return NSLocalizedString(QString::fromUtf8(key)); }

} // namespace

EDCourseLibrariesContainingViewControllerPtr EDCourseLibrariesContainingViewController::make() {
  auto container = std::make_shared<EDCourseLibrariesContainingViewController>(Token());
  container->initCommon();
  return container;
}

EDCourseLibrariesContainingViewController::EDCourseLibrariesContainingViewController(Token) {}

EDCourseLibrariesContainingViewController::~EDCourseLibrariesContainingViewController() {
  NSNotificationCenter::defaultCenter()->removeObserver(this);
}

bool EDCourseLibrariesContainingViewController::shouldShowTeacherUI() { return EDUtil::teacherFeaturesSupported(); }

void EDCourseLibrariesContainingViewController::initCommon() {
  m_libraryViewController = QVViewController::make<EDLibraryViewController>();
  if (const auto library = EDCourseLibrary::sharedInstance()) m_libraryViewController->setMoc(library->libraryMoc());
  m_libraryViewController->setCreateCourseDelegate(self());

  m_showTeacherUI = shouldShowTeacherUI();
  if (!m_showTeacherUI) return;
  m_teacherCoursesViewController = EDTeacherCoursesViewController::make();
  // Without the teacher dashboard there is no teacher side to switch to.
  if (!m_teacherCoursesViewController) {
    m_showTeacherUI = false;
    return;
  }
  m_teacherCoursesViewController->setCreateCourseDelegate(self());
  m_teacherNavigationController = std::make_shared<UINavigationController>(m_teacherCoursesViewController);
  // The list's items show on this container's bar: a second bar beneath it would take neither
  // taps nor a clear look, and its items would anchor no popover.
  m_teacherNavigationController->setNavigationBarHidden(true);
  const auto bar = m_teacherNavigationController->navigationBar();
  bar->setTranslucent(false);
  const auto empty = std::make_shared<UIImage>(CGImageRef(), 1, UIImageOrientationUp);
  bar->setBackgroundImageForBarPositionBarMetrics(empty, UIBarPositionAny, UIBarMetricsDefault);
  bar->setShadowImage(empty);
  bar->setBackgroundColor(UIColor::whiteColor());
  LMRDefaultsTeacherStatus::registerForIsTeacherUpdated(this, [weak = std::weak_ptr(self())](const NSNotification &) {
    if (const auto container = weak.lock()) container->isTeacherChanged();
  });
}

void EDCourseLibrariesContainingViewController::viewDidLoad() {
  UIViewController::viewDidLoad();
  if (m_showTeacherUI) {
    m_teacherCoursesSwitcher = UISegmentedControl::segmentedControlWithItems(
        {EDContainer_text("All Courses"), EDContainer_text("My Courses")});
    m_teacherCoursesSwitcher->addTargetActionForControlEvents(
        self(), QStringLiteral("didChangeTeacherCoursesSwitcher:"),
        &EDCourseLibrariesContainingViewController::switchToSelectedViewController, UIControlEventValueChanged);
    m_teacherCoursesSwitcher->setSelectedSegmentIndex(0);
    if (LMRDefaultsTeacherStatus::isTeacher()) m_teacherCoursesSwitcher->setSelectedSegmentIndex(1);
    const CGRect bounds = m_teacherCoursesSwitcher->bounds();
    CGRect frame = m_teacherCoursesSwitcher->frame();
    frame.origin = bounds.origin;
    frame.size = CGSize{kEDContainerSwitcherWidth, bounds.size.height};
    m_teacherCoursesSwitcher->setFrame(frame);

    m_lumoraLabel = std::make_shared<UILabel>(CGRectZero);
    m_lumoraLabel->setText(EDContainer_text("Lumora"));
    m_lumoraLabel->setFont(UIFont::boldSystemFontOfSize(17));
    m_lumoraLabel->sizeToFit();
    switchToSelectedViewController();
  } else {
    addChildViewController(m_libraryViewController);
    m_libraryViewController->view()->setFrame(view()->bounds());
    view()->addSubview(m_libraryViewController->view());
    m_libraryViewController->didMoveToParentViewController(self());
  }
  NSNotificationCenter::defaultCenter()->addObserver(
      this,
      [weak = std::weak_ptr(self())](const NSNotification &) {
        if (const auto container = weak.lock()) container->accountChanged();
      },
      kEDStoreAccountDidChangeNotification);
  configureNavigationItem();
}

CGRect EDCourseLibrariesContainingViewController::frameForChild(const UIViewControllerPtr &child) {
  CGRect frame = view()->bounds();
  if (!child || child != m_teacherNavigationController) return frame;
  const auto navigation = navigationController();
  const auto bar = navigation ? navigation->navigationBar() : nullptr;
  if (!bar || bar->isHidden() || !bar->window() || !view()->window()) return frame;
  const CGFloat top = CGRectGetMaxY(bar->convertRectToView(bar->bounds(), view())) - frame.origin.y;
  if (top <= 0 || top >= frame.size.height) return frame;
  frame.origin.y += top;
  frame.size.height -= top;
  return frame;
}

void EDCourseLibrariesContainingViewController::viewDidLayoutSubviews() {
  UIViewController::viewDidLayoutSubviews();
  if (m_teacherNavigationController && m_teacherNavigationController->parentViewController() == self() &&
      m_teacherNavigationController->isViewLoaded()) {
    const CGRect frame = frameForChild(m_teacherNavigationController);
    if (!CGRectEqualToRect(frame, m_teacherNavigationController->view()->frame()))
      m_teacherNavigationController->view()->setFrame(frame);
  }
}

std::shared_ptr<UINavigationItem> EDCourseLibrariesContainingViewController::containerNavigationItem() {
  configureNavigationItem();
  if (const auto titleView = navigationItem()->titleView()) titleView->setNeedsLayout();
  return navigationItem();
}

void EDCourseLibrariesContainingViewController::configureNavigationItem() {
  // Before its view loads there is no switcher or title label to show: viewDidLoad configures.
  if (!isViewLoaded()) return;
  // A switch made below shows the other child; it asks for no second configuration.
  if (m_configuringNavigationItem) return;
  m_configuringNavigationItem = true;
  const auto item = navigationItem();
  const auto shownItem = [this]() -> std::shared_ptr<UINavigationItem> {
    const auto selected = selectedViewController();
    const auto navigation = std::dynamic_pointer_cast<UINavigationController>(selected);
    const auto top = navigation ? navigation->topViewController() : nullptr;
    return top ? top->navigationItem() : selected ? selected->navigationItem() : nullptr;
  };
  const auto shown = shownItem();
  if (!shown) {
    m_configuringNavigationItem = false;
    return;
  }
  if (!m_showTeacherUI) {
    item->setTitleView(shown->titleView());
  } else if (shown->titleView()) {
    m_teacherCoursesSwitcher->removeFromSuperview();
    m_lumoraLabel->removeFromSuperview();
    item->setTitle(QString());
    item->setTitleView(shown->titleView());
  } else if (!shown->title().isEmpty()) {
    m_teacherCoursesSwitcher->removeFromSuperview();
    m_lumoraLabel->removeFromSuperview();
    item->setTitleView(nullptr);
    item->setTitle(shown->title());
  } else if (LMRDefaultsTeacherStatus::isTeacher()) {
    m_lumoraLabel->setHidden(true);
    m_teacherCoursesSwitcher->setHidden(false);
    if (item->titleView() != m_teacherCoursesSwitcher) {
      // A teacher's first look is at the own courses; later rebuilds keep the choice.
      m_teacherCoursesSwitcher->setSelectedSegmentIndex(1);
      switchToSelectedViewController();
    }
    item->setTitleView(m_teacherCoursesSwitcher);
  } else {
    m_lumoraLabel->setHidden(false);
    m_teacherCoursesSwitcher->setHidden(true);
    item->setTitleView(m_lumoraLabel);
  }
  // The items of the child shown now (the teacher's first look may just have switched to it).
  if (const auto now = shownItem()) {
    item->setLeftBarButtonItems(now->leftBarButtonItems());
    item->setRightBarButtonItems(now->rightBarButtonItems());
  }
  m_configuringNavigationItem = false;
  if (const auto current = selectedViewController(); current && current->isViewLoaded())
    current->view()->setNeedsLayout();
}

UIViewControllerPtr EDCourseLibrariesContainingViewController::viewControllerForSegmentIndex(NSInteger index) const {
  if (index == 0) return m_libraryViewController;
  if (index == 1) return m_teacherNavigationController;
  return nullptr;
}

UIViewControllerPtr EDCourseLibrariesContainingViewController::selectedViewController() const {
  if (!m_teacherCoursesSwitcher) return m_libraryViewController;
  return viewControllerForSegmentIndex(m_teacherCoursesSwitcher->selectedSegmentIndex());
}

void EDCourseLibrariesContainingViewController::switchToSelectedViewController() {
  const auto selected = selectedViewController();
  const UIViewControllerPtr other = selected == m_libraryViewController
                                        ? UIViewControllerPtr(m_teacherNavigationController)
                                        : m_libraryViewController;
  switchToDesiredViewControllerOtherViewController(selected, other);
}

void EDCourseLibrariesContainingViewController::switchToDesiredViewControllerOtherViewController(
    const UIViewControllerPtr &desired, const UIViewControllerPtr &other) {
  const auto me = self();
  if (other && other != desired && other->parentViewController() == me) {
    other->willMoveToParentViewController(nullptr);
    if (other->isViewLoaded()) other->view()->removeFromSuperview();
    other->removeFromParentViewController();
  }
  // Showing the shown child again changes nothing.
  if (desired && desired->parentViewController() != me) {
    addChildViewController(desired);
    if (isViewLoaded()) {
      desired->view()->setFrame(frameForChild(desired));
      view()->addSubview(desired->view());
    }
    desired->didMoveToParentViewController(self());
  }
  configureNavigationItem();
  if (const auto navigation = navigationController()) navigation->view()->setNeedsLayout();
}

void EDCourseLibrariesContainingViewController::switchToTeacherUI(std::function<void()> completion) {
  if (m_teacherNavigationController) {
    switchToDesiredViewControllerOtherViewController(m_teacherNavigationController, m_libraryViewController);
    if (m_teacherCoursesSwitcher) m_teacherCoursesSwitcher->setSelectedSegmentIndex(1);
  }
  if (completion) completion();
}

void EDCourseLibrariesContainingViewController::switchToStudentUI() {
  if (m_teacherPopover && m_teacherPopover->isPopoverVisible()) m_teacherPopover->dismissPopoverAnimated(true);
  switchToDesiredViewControllerOtherViewController(m_libraryViewController, m_teacherNavigationController);
  if (m_teacherCoursesSwitcher) m_teacherCoursesSwitcher->setSelectedSegmentIndex(0);
}

void EDCourseLibrariesContainingViewController::showAddCourse() {
  if (m_teacherCoursesViewController) m_teacherCoursesViewController->showAddCourse();
}

void EDCourseLibrariesContainingViewController::reduceTeacherCourseListUI(bool reduce) {
  if (m_teacherCoursesViewController) m_teacherCoursesViewController->setUseReducedWidthLayout(reduce);
}

void EDCourseLibrariesContainingViewController::accountChanged() {
  const auto session = LMRQXSession::sharedInstance();
  const bool teacherStays = EDStoreAccountController::sharedInstance()->isLoggedIn() && session &&
                            session->isLoggedInTeacher() && EDUtil::teacherFeaturesSupported();
  const std::weak_ptr<EDCourseLibrariesContainingViewController> weak = self();
  if (teacherStays) {
    dispatch_async(dispatch_get_main_queue(), [weak] {
      const auto container = weak.lock();
      if (!container) return;
      container->configureForCurrentTeacher();
      if (LMRDefaultsTeacherStatus::isTeacher() && container->m_teacherCoursesViewController &&
          container->m_teacherCoursesViewController->isViewLoaded())
        container->m_teacherCoursesViewController->forceRefreshOfTeacherData();
    });
    return;
  }
  dispatch_async(dispatch_get_main_queue(), [weak] {
    const auto container = weak.lock();
    if (!container) return;
    container->switchToStudentUI();
    container->configureNavigationItem();
    if (const auto session = LMRQXSession::sharedInstance())
      if (const auto data = session->teacherSessionData()) data->setCurrentFullCourse(nullptr);
    EDRootViewController::sharedInstance()->presentLibrary(true);
  });
}

void EDCourseLibrariesContainingViewController::isTeacherChanged() {
  dispatch_async(dispatch_get_main_queue(), [weak = std::weak_ptr(self())] {
    const auto container = weak.lock();
    if (container && !LMRLoginService::sharedInstance()->isLoggingIn()) container->configureForCurrentTeacher();
  });
}

void EDCourseLibrariesContainingViewController::reauthTeacherIfNecessary() {
  EDStoreAccountController::sharedInstance()->reloadAccounts();
  configureForCurrentTeacher();
  if (LMRDefaultsTeacherStatus::isTeacher() && m_teacherCoursesViewController &&
      m_teacherCoursesViewController->isViewLoaded())
    m_teacherCoursesViewController->forceRefreshOfTeacherData();
}

void EDCourseLibrariesContainingViewController::configureForCurrentTeacher() {
  const auto session = LMRQXSession::sharedInstance();
  if (!LMRDefaultsTeacherStatus::isSameTeacherAsBefore() && LMRDefaultsTeacherStatus::isTeacher() &&
      !(session && session->presentedLoginForTeacher())) {
    switchToStudentUI();
    LMRQXSession::logout();
  }
  configureNavigationItem();
}

std::shared_ptr<EDTeacherMenuViewController> EDCourseLibrariesContainingViewController::teacherMenuViewController() {
  if (!m_teacherMenuViewController) {
    m_teacherMenuViewController = EDTeacherMenuViewController::make();
    if (m_teacherMenuViewController) m_teacherMenuViewController->setDelegate(self());
  }
  return m_teacherMenuViewController;
}

UIPopoverControllerPtr EDCourseLibrariesContainingViewController::teacherPopover() {
  const auto menu = teacherMenuViewController();
  if (!menu) return nullptr;
  if (!m_teacherPopover) {
    auto navigation = std::make_shared<UINavigationController>(menu);
    if (auto menuAsDelegate = std::dynamic_pointer_cast<UINavigationControllerDelegate>(menu))
      navigation->setDelegate(menuAsDelegate);
    m_teacherPopover = std::make_shared<UIPopoverController>(navigation);
    m_teacherPopover->setDelegate(std::static_pointer_cast<UIPopoverControllerDelegate>(self()));
  } else if (auto navigation =
                 std::dynamic_pointer_cast<UINavigationController>(m_teacherPopover->contentViewController())) {
    navigation->popToRootViewControllerAnimated(false);
  }
  menu->setPreferredContentSize(EDTeacherScreens::hasEverQueuedUploads() ? CGSize{320, 405} : CGSize{320, 334});
  menu->setPresentingPopoverController(m_teacherPopover);
  return m_teacherPopover;
}

namespace {

// The menu goes, then `followUp` runs: in the dismissal's completion on 8.0 and later.
void EDContainer_dismissMenu(const std::shared_ptr<EDCourseLibrariesContainingViewController> &container,
                             bool animatedBefore8, std::function<void()> followUp) {
  const auto menu = container->teacherMenuViewController();
  if (QVSystemVersionAtLeast8_0() && menu) {
    menu->dismissViewControllerAnimatedCompletion(true, std::move(followUp));
    return;
  }
  if (const auto popover = container->teacherPopover()) popover->dismissPopoverAnimated(animatedBefore8);
  followUp();
}

} // namespace

void EDCourseLibrariesContainingViewController::editProfileTapped() {
  EDContainer_dismissMenu(self(), false, [weak = std::weak_ptr(self())] {
    const auto container = weak.lock();
    const auto editor = EDTeacherScreens::makeEditInstructorProfile();
    if (!container || !editor) return;
    auto navigation = std::make_shared<UINavigationController>(editor);
    navigation->setModalPresentationStyle(UIModalPresentationFormSheet);
    container->presentViewControllerAnimatedCompletion(navigation, true);
  });
}

void EDCourseLibrariesContainingViewController::myMaterialsTapped() {
  EDContainer_dismissMenu(self(), false, [weak = std::weak_ptr(self())] {
    const auto container = weak.lock();
    const auto materials = EDTeacherScreens::makeMyMaterials();
    if (!container || !materials) return;
    auto navigation = std::make_shared<UINavigationController>(materials);
    navigation->setModalPresentationStyle(UIModalPresentationPageSheet);
    container->presentViewControllerAnimatedCompletion(navigation, true);
  });
}

void EDCourseLibrariesContainingViewController::signoutTapped() {
  EDRootViewController::sharedInstance()->showSignOutAlert();
  if (m_teacherPopover) m_teacherPopover->dismissPopoverAnimated(false);
}

void EDCourseLibrariesContainingViewController::dismissTeacherMenuAndPresentViewController(
    const UIViewControllerPtr &controller) {
  EDContainer_dismissMenu(self(), true, [weak = std::weak_ptr(self()), controller] {
    if (const auto container = weak.lock(); container && controller)
      container->presentViewControllerAnimatedCompletion(controller, true);
  });
}

void EDCourseLibrariesContainingViewController::createCourseWithCompletionHandler(Completion completion) {
  const auto session = LMRQXSession::sharedInstance();
  const auto data = session ? session->teacherSessionData() : nullptr;
  if (data && data->atOrOverCourseLimit()) {
    const QString message = NSStringWithFormat(
        EDContainer_text("You cannot create another course because you have reached your %@ course limit."),
        QString::number(kEDContainerCourseLimit));
    ED::alertViewWithSelectedIndexHandler(EDContainer_text("Course limit reached."), message, EDContainer_text("OK"),
                                          [completion](NSInteger) {
                                            if (completion) completion();
                                          })
        ->show();
    return;
  }
  LMRLoginService::sharedInstance()->login([completion](NSUInteger state) {
    if (completion) completion();
    LMRLoginService::sharedInstance()->handleLoginState(state, true, [](bool) {});
  });
}

void EDCourseLibrariesContainingViewController::enrollCourseWithCompletionHandler(Completion completion) {
  enrollInACourse();
  if (completion) completion();
}

void EDCourseLibrariesContainingViewController::enrollInACourse() {
  if (!NSThread::isMainThread()) {
    dispatch_async(dispatch_get_main_queue(), [weak = std::weak_ptr(self())] {
      if (const auto container = weak.lock()) container->enrollInACourse();
    });
    return;
  }
  m_enterCodeAlert = std::make_shared<UIAlertView>(EDContainer_text("EnrollCodeEntryTitle"), QString(),
                                                   std::static_pointer_cast<UIAlertViewDelegate>(self()),
                                                   EDContainer_text("Cancel"), QStringList{EDContainer_text("OK")});
  m_enterCodeAlert->setAlertViewStyle(UIAlertViewStylePlainTextInput);
  m_enterCodeAlert->show();
}

void EDCourseLibrariesContainingViewController::submitCurrentEnrollCode() {
  const auto field = m_enterCodeAlert ? m_enterCodeAlert->textFieldAtIndex(0) : nullptr;
  const QString code = ED::canonicalEnrollCode(field ? field->text() : QString());
  if (!ED::isValidCanonicalCode(code)) {
    EDUtil::presentInvalidEnrollCodeAlert();
    return;
  }
  m_enrollPreviewRequest = std::make_shared<EDEnrollPreviewRequest>(code);
  m_enrollPreviewRequest->setDelegate(std::static_pointer_cast<EDEnrollPreviewRequestDelegate>(self()));
  m_enrollPreviewRequest->send();
}

void EDCourseLibrariesContainingViewController::clickedButtonAtIndex(const UIAlertViewPtr &alertView,
                                                                     NSInteger buttonIndex) {
  if (alertView == m_enterCodeAlert && buttonIndex != alertView->cancelButtonIndex()) submitCurrentEnrollCode();
}

void EDCourseLibrariesContainingViewController::willDismissWithButtonIndex(const UIAlertViewPtr &alertView, NSInteger) {
  if (alertView == m_enterCodeAlert) m_enterCodeAlert = nullptr;
}

void EDCourseLibrariesContainingViewController::enrollPreviewDidFinish(const std::shared_ptr<EDEnrollPreviewRequest> &,
                                                                       const EDEnrollPreviewDataPtr &preview,
                                                                       const NSErrorPtr &error) {
  if (error) {
    if (error->userInfo().value(kEDEnrollErrorReasonKey).toString() == kEDEnrollErrorReasonInvalidCode)
      EDUtil::presentInvalidEnrollCodeAlert();
    else
      EDUtil::presentEnrollFailAlert();
  } else {
    EDRootViewController::sharedInstance()->studyViewController()->presentEnrollConfirmWithPreviewData(preview);
  }
  m_enrollPreviewRequest = nullptr;
}
