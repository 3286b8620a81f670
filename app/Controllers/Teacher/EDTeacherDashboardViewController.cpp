#include "Controllers/Teacher/EDTeacherDashboardViewController.h"

#include "Controllers/Library/EDCourseLibrariesContainingViewController.h"
#include "Controllers/Search/EDSearchViewController.h"
#include "Controllers/Teacher/EDAddCourseStep1ViewController.h"
#include "Controllers/Teacher/EDTeacherDashboardCourseActionHandler.h"
#include "Device/Reachability.h"
#include "Network/EDStoreAccountController.h"
#include "Network/LMRDefaultsTeacherStatus.h"
#include "Network/LMRImageUtils.h"
#include "Network/LMRLoginService.h"
#include "Network/LMRQXSession.h"
#include "Network/LMRTeacherSessionData.h"
#include "Shell/Categories/UINavigationBar+EDAdditions.h"
#include "Shell/Root/EDRootViewController.h"
#include "Shell/Root/EDStudyViewController.h"
#include "Shell/Theme/EDThemeNotebook.h"
#include "Teacher/LMRCourseService.h"
#include "Teacher/LMRLiteCourse.h"
#include "Teacher/LMRTeacher.h"
#include "Teacher/LMRTeacherService.h"
#include "Text/QVLocalizedNumber.h"

#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/dispatch_main.h"
#include "UIKit/UIActivityIndicatorView.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"

namespace {
const QString kCatalogTap = QStringLiteral("catalogTap:");
const QString kAddCourseTap = QStringLiteral("didTapAddCourse:");
const QString kTeacherIconTap = QStringLiteral("teacherIconTap:");
const QString kShareTap = QStringLiteral("shareTap:");
const QString kTrashTap = QStringLiteral("trashTap:");
const QString kDoneTap = QStringLiteral("doneTap:");

void EDTeacherDashboard_alert(const QString &title, const QString &message, const QString &cancel) {
  auto alert = std::make_shared<UIAlertView>(title, message, std::weak_ptr<UIAlertViewDelegate>(), cancel);
  alert->show();
}

std::shared_ptr<LMRTeacher> EDTeacherDashboard_teacher() {
  const auto session = LMRQXSession::sharedInstance();
  const auto data = session ? session->teacherSessionData() : nullptr;
  return data ? data->teacher() : nullptr;
}
} // namespace

std::shared_ptr<EDTeacherDashboardViewController> EDTeacherDashboardViewController::make() {
  return std::make_shared<EDTeacherDashboardViewController>();
}

EDTeacherDashboardViewController::EDTeacherDashboardViewController()
    : m_courseService(std::make_shared<LMRCourseService>()), m_teacherService(std::make_shared<LMRTeacherService>()) {}

EDTeacherDashboardViewController::~EDTeacherDashboardViewController() {
  NSNotificationCenter::defaultCenter()->removeObserver(this);
}

const std::shared_ptr<EDTeacherCoursesTableViewController> &EDTeacherDashboardViewController::courseTableVC() {
  if (!m_courseTableVC) {
    m_courseTableVC = std::make_shared<EDTeacherCoursesTableViewController>();
    m_courseTableVC->setDelegate(std::static_pointer_cast<EDTeacherCoursesTableViewControllerDelegate>(self()));
    addChildViewController(m_courseTableVC);
  }
  return m_courseTableVC;
}

// MARK: - Called by other screens

void EDTeacherDashboardViewController::switchToCourse(const EDUINavigationURLPtr &url) { m_navigateUrl = url; }

void EDTeacherDashboardViewController::forceRefreshOfTeacherData() {
  const std::weak_ptr<EDTeacherDashboardViewController> weak = self();
  LMRLoginService::sharedInstance()->wakeTeacherWithCompletionHandler([weak](const auto &, const auto &) {
    const auto me = weak.lock();
    if (!me) return;
    me->m_teacherService->fetchAndSetCurrentTeacherWithHandler([weak](const auto &, const NSErrorPtr &error) {
      const auto dashboard = weak.lock();
      if (dashboard && !error) dashboard->m_courseService->fetchLiteCoursesWithCompletion([](const auto &) {});
    });
  });
}

// MARK: - Lifecycle

void EDTeacherDashboardViewController::loadView() {
  EDTeacherCoursesViewController::loadView();
  const std::weak_ptr<EDTeacherDashboardViewController> weak = self();
  LMRQXSession::registerForTeacherUpdateNotification(this, [weak](const NSNotification &) {
    if (const auto me = weak.lock()) me->teacherUpdated();
  });
  LMRQXSession::registerForCourseListUpdateNotification(this, [weak](const NSNotification &) {
    if (const auto me = weak.lock()) me->coursesUpdated();
  });
  setEdgesForExtendedLayout(UIRectEdgeNone);
  setAutomaticallyAdjustsScrollViewInsets(false);
  view()->setBackgroundColor(EDThemeNotebook::sharedTheme()->dashboardHeaderBackgroundColor());
  const auto table = courseTableVC()->view();
  table->setFrame(CGRectMake(0, 0, view()->bounds().size.width, view()->bounds().size.height));
  view()->addSubview(table);
  showLoadingView();
  courseTableVC()->tableView()->setContentOffsetAnimated(CGPointZero, true);
}

void EDTeacherDashboardViewController::showLoadingView() {
  if (m_loadingView) return;
  m_loadingView = EDProgressView::viewWithFrameProgressText(view()->bounds(),
                                                            NSLocalizedString(QStringLiteral("Loading Courses...")));
  m_loadingView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  m_loadingView->setBackgroundColor(UIColor::whiteColor());
  m_loadingView->setAlpha(0.58);
  view()->addSubview(m_loadingView);
}

void EDTeacherDashboardViewController::viewDidLoad() {
  EDTeacherCoursesViewController::viewDidLoad();
  const std::weak_ptr<EDTeacherDashboardViewController> weak = self();
  NSNotificationCenter::defaultCenter()->addObserver(
      this,
      [weak](const NSNotification &) {
        if (const auto me = weak.lock()) me->applicationWillResignActive();
      },
      UIApplicationWillResignActiveNotification);
  NSNotificationCenter::defaultCenter()->addObserver(
      this,
      [weak](const NSNotification &) {
        if (const auto me = weak.lock()) me->accountChanged();
      },
      kEDStoreAccountDidChangeNotification);
}

void EDTeacherDashboardViewController::fetchCoursesThenUpdate() {
  const std::weak_ptr<EDTeacherDashboardViewController> weak = self();
  m_courseService->fetchLiteCoursesWithCompletion([weak](const auto &) {
    platform::runOnMain([weak] {
      const auto me = weak.lock();
      if (!me) return;
      me->updateNavigationForEditingState();
      // A failed fetch announces no list: the loading cover goes anyway, the list stays.
      me->coursesUpdated();
      const auto root = EDRootViewController::sharedInstance();
      if (!root) return;
      root->liteCoursesLoaded();
      if (const auto study = root->studyViewController()) study->configureForCurrentTeacher();
    });
  });
}

void EDTeacherDashboardViewController::viewWillAppear(bool animated) {
  EDTeacherCoursesViewController::viewWillAppear(animated);
  const auto session = LMRQXSession::sharedInstance();
  if (session && session->isLoggedInTeacher()) {
    fetchCoursesThenUpdate();
    return;
  }
  EDStoreAccountController::sharedInstance()->reloadAccounts();
  const auto root = EDRootViewController::sharedInstance();
  const auto study = root ? root->studyViewController() : nullptr;
  if (!LMRDefaultsTeacherStatus::isTeacher()) {
    if (study) study->switchToStudentLibraryViewController();
    return;
  }
  const std::weak_ptr<EDTeacherDashboardViewController> weak = self();
  const auto login = LMRLoginService::sharedInstance();
  login->login([weak, login](NSUInteger state) {
    login->handleLoginState(state, [weak](bool success) {
      const auto me = weak.lock();
      if (!me) return;
      if (success) {
        me->fetchCoursesThenUpdate();
        return;
      }
      const auto root = EDRootViewController::sharedInstance();
      if (const auto study = root ? root->studyViewController() : nullptr) study->switchToStudentLibraryViewController();
    });
  });
}

void EDTeacherDashboardViewController::viewWillDisappear(bool animated) {
  EDTeacherCoursesViewController::viewWillDisappear(animated);
  setEditingAnimatedReload(false, animated, true);
}

void EDTeacherDashboardViewController::willRotateToInterfaceOrientationDuration(UIInterfaceOrientation orientation,
                                                                               double duration) {
  EDTeacherCoursesViewController::willRotateToInterfaceOrientationDuration(orientation, duration);
  courseTableVC()->willRotateToInterfaceOrientationDuration(orientation, duration);
  setEditingAnimatedReload(false, false, true);
  if (m_courseShareActionHandler) m_courseShareActionHandler->dismissSheet();
  if (m_deletePopover) m_deletePopover->dismissPopoverAnimated(false);
}

void EDTeacherDashboardViewController::applicationWillResignActive() {
  if (isEditing()) setEditingAnimatedReload(false, false, true);
}

// MARK: - Announcements

void EDTeacherDashboardViewController::coursesUpdated() {
  if (const auto cover = m_loadingView) {
    const std::weak_ptr<EDTeacherDashboardViewController> weak = self();
    UIView::animateWithDurationDelayOptionsAnimationsCompletion(
        0.3, 0, 0, [cover] { cover->setAlpha(0); },
        [weak, cover](bool) {
          cover->removeFromSuperview();
          if (const auto me = weak.lock(); me && me->m_loadingView == cover) me->m_loadingView.reset();
        });
  }
  if (isViewLoaded() && EDStoreAccountController::sharedInstance()->isLoggedIn())
    courseTableVC()->synchronizeCourseListWithListFromServer();
  navigateSomewhereIfNeeded();
}

void EDTeacherDashboardViewController::navigateSomewhereIfNeeded() {
  const auto url = std::exchange(m_navigateUrl, nullptr);
  if (!url) return;
  const auto root = EDRootViewController::sharedInstance();
  if (const auto study = root ? root->studyViewController() : nullptr) study->navigateToTeacherCourseWithNavigateURL(url);
}

std::shared_ptr<EDTeacherAvatarButton> EDTeacherDashboardViewController::teacherAvatarButton() const {
  return m_teacherBarButton ? std::dynamic_pointer_cast<EDTeacherAvatarButton>(m_teacherBarButton->customView())
                            : nullptr;
}

void EDTeacherDashboardViewController::teacherUpdated() {
  const std::weak_ptr<EDTeacherDashboardViewController> weak = self();
  platform::runOnMain([weak] {
    const auto me = weak.lock();
    const auto button = me ? me->teacherAvatarButton() : nullptr;
    if (!button) return;
    const auto teacher = EDTeacherDashboard_teacher();
    if (teacher && teacher->isImageURLBase64EncodedImage()) {
      button->setTeacherAvatarImage(teacher->profileImage());
    } else if (teacher) {
      const std::weak_ptr<EDTeacherAvatarButton> weakButton = button;
      const CGFloat size = EDTeacherAvatarButton::kAvatarSize;
      LMRImageUtils::imageForURL(teacher->imageURL(), CGSizeMake(size, size), [weakButton](const UIImagePtr &image) {
        // Never waited for; a button gone by then takes nothing.
        platform::runOnMain([weakButton, image] {
          if (const auto live = weakButton.lock()) live->setTeacherAvatarImage(image);
        });
      });
    }
    const auto session = LMRQXSession::sharedInstance();
    button->setNotifications(NSUInteger(std::max<NSInteger>(0, session ? session->alertCount() : 0)));
    me->m_teacherImageURL = teacher ? teacher->imageURL() : QString();
    me->m_imageURLKnown = teacher && !teacher->imageURL().isNull();
  });
}

void EDTeacherDashboardViewController::accountChanged() {
  const auto accounts = EDStoreAccountController::sharedInstance();
  if (accounts->isLoggedIn()) return;
  const auto session = LMRQXSession::sharedInstance();
  if (session && session->isLoggedInTeacher()) return;
  const std::weak_ptr<EDTeacherDashboardViewController> weak = self();
  platform::runOnMain([weak] {
    const auto me = weak.lock();
    if (!me) return;
    if (const auto button = me->teacherAvatarButton()) {
      button->setTeacherAvatarImage(nullptr);
      button->setName(QString());
      button->setNeedsDisplay();
    }
    me->courseTableVC()->clearCourseList();
  });
}

// MARK: - Navigation bar

const UIBarButtonItemPtr &EDTeacherDashboardViewController::catalogButton() {
  if (!m_catalogButton)
    m_catalogButton = EDThemeNotebook::sharedTheme()->doneButtonItemWithTitle(NSLocalizedString(QStringLiteral("Catalog")),
                                                                             self(), kCatalogTap);
  return m_catalogButton;
}

const UIBarButtonItemPtr &EDTeacherDashboardViewController::addCourseButton() {
  if (!m_addCourseButton) m_addCourseButton = std::make_shared<UIBarButtonItem>(UIBarButtonSystemItemAdd, self(), kAddCourseTap);
  return m_addCourseButton;
}

const UIBarButtonItemPtr &EDTeacherDashboardViewController::spinnerButton() {
  if (!m_spinnerButton) {
    auto spinner = std::make_shared<UIActivityIndicatorView>(UIActivityIndicatorViewStyleGray);
    spinner->setColor(view()->tintColor());
    spinner->startAnimating();
    CGRect frame = spinner->frame();
    frame.size.width += 20;
    spinner->setFrame(frame);
    m_spinnerButton = std::make_shared<UIBarButtonItem>(spinner);
  }
  return m_spinnerButton;
}

const UIBarButtonItemPtr &EDTeacherDashboardViewController::sharrowCourseActionBarButton() {
  if (!m_sharrowCourseActionBarButton)
    m_sharrowCourseActionBarButton = EDThemeNotebook::sharedTheme()->shareButtonItemWithTarget(self(), kShareTap);
  return m_sharrowCourseActionBarButton;
}

const UILabelPtr &EDTeacherDashboardViewController::editModeNavigationItemLabel() {
  if (!m_editingLabel) {
    m_editingLabel = std::make_shared<UILabel>();
    m_editingLabel->setText(NSLocalizedString(QStringLiteral("Select Courses")));
    m_editingLabel->setTextColor(UIColor::blackColor());
    m_editingLabel->setFont(UIFont::boldSystemFontOfSize(16));
    m_editingLabel->sizeToFit();
  }
  return m_editingLabel;
}

void EDTeacherDashboardViewController::updateNavigationForEditingState() {
  setRightItems();
  setLeftItems();
  setTitleItem();
  refreshContainingBar();
}

// The library container's bar shows this screen's items: it takes them again.
void EDTeacherDashboardViewController::refreshContainingBar() {
  const auto navigation = navigationController();
  if (const auto container = std::dynamic_pointer_cast<EDCourseLibrariesContainingViewController>(
          navigation ? navigation->parentViewController() : nullptr))
    container->configureNavigationItem();
  const auto outer = navigation ? navigation->navigationController() : nullptr;
  if (outer) outer->view()->setNeedsLayout();
}

void EDTeacherDashboardViewController::setRightItems() {
  const auto item = navigationItem();
  if (isEditing()) {
    item->setRightBarButtonItems({EDThemeNotebook::sharedTheme()->nextButtonItemWithTitle(
        NSLocalizedString(QStringLiteral("Done")), self(), kDoneTap)});
    return;
  }
  const auto teacher = EDTeacherDashboard_teacher();
  const QString fullName = teacher ? teacher->fullName() : QString();
  const QString imageURL = teacher ? teacher->imageURL() : QString();
  const bool sameImage = m_imageURLKnown && imageURL == m_teacherImageURL;
  const bool sameName = m_avatarNameKnown && fullName == m_teacherAvatarName;
  if (sameImage && !sameName) {
    if (const auto button = teacherAvatarButton()) {
      button->setName(fullName);
      button->sizeToFit();
    }
  } else if (!sameImage && !sameName) {
    if (auto made = EDThemeNotebook::sharedTheme()->teacherBarButtonWithTitle(fullName, self(), kTeacherIconTap))
      m_teacherBarButton = made;
  }
  m_teacherAvatarName = fullName;
  m_avatarNameKnown = !fullName.isNull();
  m_teacherImageURL = imageURL;
  m_imageURLKnown = !imageURL.isNull();
  if (m_teacherBarButton)
    item->setRightBarButtonItems({m_teacherBarButton});
  else
    item->setRightBarButtonItems({});
}

void EDTeacherDashboardViewController::setLeftItems() {
  const auto item = navigationItem();
  if (isEditing()) {
    sharrowCourseActionBarButton()->setEnabled(false);
    m_trashItemBarButton = EDThemeNotebook::sharedTheme()->trashButtonItemWithTarget(self(), kTrashTap);
    m_trashItemBarButton->setEnabled(false);
    item->setLeftBarButtonItems(
        {sharrowCourseActionBarButton(), UIBarButtonItem::fixedSpaceItemOfWidth(33), m_trashItemBarButton});
    return;
  }
  item->setLeftBarButtonItems({catalogButton(), addCourseButton()});
}

void EDTeacherDashboardViewController::setTitleItem() {
  const auto item = navigationItem();
  if (isEditing()) {
    item->setTitleView(editModeNavigationItemLabel());
    return;
  }
  if (m_editingLabel) m_editingLabel->removeFromSuperview();
  item->setTitleView(nullptr);
}

void EDTeacherDashboardViewController::startBarButtonAnimation() {
  if (const auto spinner = std::dynamic_pointer_cast<UIActivityIndicatorView>(spinnerButton()->customView()))
    spinner->startAnimating();
  navigationItem()->setLeftBarButtonItems({catalogButton(), spinnerButton()});
  refreshContainingBar();
}

void EDTeacherDashboardViewController::endBarButtonAnimation() {
  if (const auto spinner = std::dynamic_pointer_cast<UIActivityIndicatorView>(spinnerButton()->customView()))
    spinner->stopAnimating();
  setLeftItems();
  refreshContainingBar();
}

// The bar above the dashboard's own: the library container's.
void EDTeacherDashboardViewController::setTopBarItemsEnabled(bool enabled) {
  const auto navigation = navigationController();
  if (const auto outer = navigation ? navigation->navigationController() : nullptr)
    ED::setTopNavigationBarItemsEnabled(outer->navigationBar(), enabled);
}

void EDTeacherDashboardViewController::setLeftBarItemsEnabled(bool enabled) {
  for (const auto &item : navigationItem()->leftBarButtonItems())
    item->setEnabled(enabled);
}

bool EDTeacherDashboardViewController::performActionWithSenderForEvent(const QString &action,
                                                                      const UIActionTargetPtr &sender,
                                                                      const std::shared_ptr<UIEvent> &event) {
  if (action == kCatalogTap) {
    catalogTap();
  } else if (action == kAddCourseTap) {
    didTapAddCourse();
  } else if (action == kTeacherIconTap) {
    teacherIconTap();
  } else if (action == kShareTap) {
    shareTap();
  } else if (action == kTrashTap) {
    trashTap();
  } else if (action == kDoneTap) {
    doneTap();
  } else {
    return EDTeacherCoursesViewController::performActionWithSenderForEvent(action, sender, event);
  }
  return true;
}

// MARK: - Actions

void EDTeacherDashboardViewController::catalogTap() {
  if (m_addCourseActionSheet) return;
  if (const auto root = EDRootViewController::sharedInstance()) root->presentStore();
}

void EDTeacherDashboardViewController::didTapAddCourse() {
  if (m_addCourseActionSheet) return;
  courseTableVC()->tableView()->setEditing(false);
  m_addCourseActionSheet = std::make_shared<UIActionSheet>(
      QString(), std::static_pointer_cast<UIActionSheetDelegate>(self()), NSLocalizedString(QStringLiteral("Cancel")),
      QString(),
      QStringList{NSLocalizedString(QStringLiteral("Enroll in a Course")),
                  NSLocalizedString(QStringLiteral("Create a Course"))});
  m_addCourseActionSheet->showFromBarButtonItemAnimated(addCourseButton(), true);
  setTopBarItemsEnabled(false);
}

void EDTeacherDashboardViewController::didDismissWithButtonIndex(const UIActionSheetPtr &sheet, NSInteger index) {
  if (sheet != m_addCourseActionSheet) return;
  m_addCourseActionSheet.reset();
  setTopBarItemsEnabled(true);
  if (notReachable()) {
    displayNoConnection();
    return;
  }
  const auto creator = createCourseDelegate();
  if (!creator) return;
  if (index == 1) {
    startBarButtonAnimation();
    const std::weak_ptr<EDTeacherDashboardViewController> weak = self();
    creator->createCourseWithCompletionHandler([weak] {
      if (const auto me = weak.lock()) me->endBarButtonAnimation();
      NSLogString(QStringLiteral("Create course"));
    });
  } else if (index == 0) {
    creator->enrollCourseWithCompletionHandler({});
  }
}

void EDTeacherDashboardViewController::addNewCourseTapped() {
  if (notReachable()) {
    displayNoConnection();
    return;
  }
  const auto session = LMRQXSession::sharedInstance();
  const auto data = session ? session->teacherSessionData() : nullptr;
  if (data && data->atOrOverCourseLimit()) {
    EDTeacherDashboard_alert(
        NSLocalizedString(QStringLiteral("Course limit reached.")),
        NSLocalizedString(QStringLiteral("You cannot create another course because you have reached your %@ course limit."))
            .replace(QStringLiteral("%@"), QVLocalizedStringFromNumber(kCourseLimit)),
        QStringLiteral("OK"));
    return;
  }
  courseTableVC()->scrollToCourseListTop(false);
  const auto step1 = EDAddCourseStep1ViewController::make();
  if (!step1) return;
  auto navigation = std::make_shared<UINavigationController>(step1);
  navigation->setModalPresentationStyle(UIModalPresentationFormSheet);
  presentViewControllerAnimatedCompletion(navigation, true, [] {});
}

CGRect EDTeacherDashboardViewController::teacherMenuAnchorRect() const {
  const auto button = teacherAvatarButton();
  if (!button) return CGRectZero;
  // The bar's frame of the avatar, moved up out of the dashboard's view to point at the bar.
  CGRect frame = button->frame();
  frame.origin.y -= frame.size.height + 9;
  frame.origin.x -= frame.size.width / 2 - EDTeacherAvatarButton::kAvatarSize / 2;
  return frame;
}

void EDTeacherDashboardViewController::teacherIconTap() {
  if (m_addCourseActionSheet) return;
  const auto root = EDRootViewController::sharedInstance();
  const auto container = root ? root->courseLibrariesContainingViewController() : nullptr;
  if (!container) return;
  if (const auto menu = container->teacherMenuViewController())
    menu->setPreferredContentSize(
        CGSizeMake(kMenuWidth, EDTeacherScreens::hasEverQueuedUploads() ? kMenuHeightWithUploads : kMenuHeight));
  const auto popover = container->teacherPopover();
  if (!popover) return;
  popover->setDelegate(std::static_pointer_cast<UIPopoverControllerDelegate>(self()));
  popover->presentPopoverFromRectInViewPermittedArrowDirectionsAnimated(teacherMenuAnchorRect(), view(),
                                                                         UIPopoverArrowDirectionUp, true);
}

void EDTeacherDashboardViewController::willRepositionPopoverToRectInView(const UIPopoverControllerPtr &popover,
                                                                        CGRect *rect, UIViewPtr *) {
  const auto root = EDRootViewController::sharedInstance();
  const auto container = root ? root->courseLibrariesContainingViewController() : nullptr;
  if (container && popover == container->teacherPopover() && rect) *rect = teacherMenuAnchorRect();
}

void EDTeacherDashboardViewController::shareTap() { shareFromFrame(CGRectMake(12, -44, 44, 44)); }

void EDTeacherDashboardViewController::trashTap() {
  if (const auto popover = deletePopoverForSelectedCourse())
    popover->presentPopoverFromBarButtonItemPermittedArrowDirectionsAnimated(m_trashItemBarButton,
                                                                             UIPopoverArrowDirectionUp, true);
}

void EDTeacherDashboardViewController::trashTapWithRect(const CGRect &rect) {
  if (const auto popover = deletePopoverForSelectedCourse())
    popover->presentPopoverFromRectInViewPermittedArrowDirectionsAnimated(rect, view(), UIPopoverArrowDirectionAny,
                                                                           true);
}

void EDTeacherDashboardViewController::doneTap() {
  courseTableVC()->tableView()->setAllowsMultipleSelectionDuringEditing(false);
  setEditingAnimatedReload(false, true, true);
  setLeftBarItemsEnabled(true);
}

void EDTeacherDashboardViewController::shareFromFrame(const CGRect &rect) {
  const std::weak_ptr<EDTeacherDashboardViewController> weak = self();
  m_courseShareActionHandler = std::make_shared<EDTeacherDashboardCourseActionHandler>(
      selectedLiteCourse(), self(), [weak](NSUInteger reason) {
        // Reason 1: the hand-off sheet finished its action.
        if (const auto me = weak.lock(); me && reason == 1) me->setEditingAnimatedReload(false, true, true);
      });
  m_courseShareActionHandler->sharrowTappedInView(rect, view());
}

UIPopoverControllerPtr EDTeacherDashboardViewController::deletePopoverForSelectedCourse() {
  m_deletePopover.reset();
  const auto course = selectedLiteCourse();
  if (!course) return nullptr;
  if (course->isPublicCourse()) {
    platform::runOnMain([] {
      EDTeacherDashboard_alert(NSLocalizedString(QStringLiteral("PublicCourseDeleteTitle")),
                               NSLocalizedString(QStringLiteral("PublicCourseDeleteBody")),
                               NSLocalizedString(QStringLiteral("OK")));
    });
    return nullptr;
  }
  const auto remover =
      EDCourseDeleteViewController::make(course, std::static_pointer_cast<EDCourseDeleteViewControllerDelegate>(self()));
  if (!remover) return nullptr;
  const CGSize fits = remover->view()->sizeThatFits(CGSizeMake(300, CGFLOAT_MAX));
  remover->setPreferredContentSize(CGSizeMake(300, fits.height));
  m_deletePopover = std::make_shared<UIPopoverController>(remover);
  m_deletePopover->setDelegate(std::static_pointer_cast<UIPopoverControllerDelegate>(self()));
  return m_deletePopover;
}

// MARK: - Edit mode

void EDTeacherDashboardViewController::editTapped() {
  const auto table = courseTableVC()->tableView();
  UIView::animateWithDuration(0.3, [table] { table->setContentOffset(CGPointMake(0, 45)); });
  table->setAllowsMultipleSelectionDuringEditing(true);
  setEditingAnimatedReload(true, true, true);
}

void EDTeacherDashboardViewController::setEditingAnimatedReload(bool editing, bool animated, bool reload) {
  EDTeacherCoursesViewController::setEditingAnimated(editing, animated);
  courseTableVC()->setEditingAnimatedReload(editing, animated, reload);
  updateNavigationForEditingState();
  setTopBarItemsEnabled(!editing);
  if (!editing) courseTableVC()->tableView()->setAllowsMultipleSelectionDuringEditing(false);
}

// MARK: - The course table's delegate

bool EDTeacherDashboardViewController::wantsToNavigateToCourseWithUrl(const EDUINavigationURLPtr &url) {
  const auto root = EDRootViewController::sharedInstance();
  if (const auto study = root ? root->studyViewController() : nullptr) study->navigateToTeacherCourseWithNavigateURL(url);
  return true;
}

void EDTeacherDashboardViewController::searchTapped() {
  if (const auto search = EDSearchViewController::sharedController()) search->presentForViewControllerForCourse(self(), nullptr);
}

void EDTeacherDashboardViewController::didChangeCourseSelection(const std::shared_ptr<LMRLiteCourse> &course) {
  if (!m_trashItemBarButton || !isEditing()) return;
  sharrowCourseActionBarButton()->setEnabled(course && course->teacherRoleType() == 4);
  m_trashItemBarButton->setEnabled(bool(course));
}

void EDTeacherDashboardViewController::dismissPopover() {
  if (m_courseShareActionHandler) m_courseShareActionHandler->dismissSheet();
}

void EDTeacherDashboardViewController::startedDelete(const QList<std::shared_ptr<LMRLiteCourse>> &courses) {
  courseTableVC()->startDeletingAnimationForCourses(courses);
  setEditingAnimatedReload(false, false, false);
  if (m_deletePopover) m_deletePopover->dismissPopoverAnimated(true);
  m_deletePopover.reset();
}

void EDTeacherDashboardViewController::cancelDelete() {
  if (m_deletePopover) m_deletePopover->dismissPopoverAnimated(true);
  m_deletePopover.reset();
}

void EDTeacherDashboardViewController::failedDelete(const QList<std::shared_ptr<LMRLiteCourse>> &courses) {
  courseTableVC()->stopDeletingAnimationForCourses(courses);
}

// MARK: - Reachability

bool EDTeacherDashboardViewController::notReachable() {
  return Reachability::reachabilityForInternetConnection()->currentReachabilityStatus() == NotReachable;
}

void EDTeacherDashboardViewController::displayNoConnection() {
  platform::runOnMain([] {
    EDTeacherDashboard_alert(NSLocalizedString(QStringLiteral("No Internet Connection")),
                             NSLocalizedString(QStringLiteral("REACHABILITY_ERROR_BODY")),
                             NSLocalizedString(QStringLiteral("OK")));
  });
}
