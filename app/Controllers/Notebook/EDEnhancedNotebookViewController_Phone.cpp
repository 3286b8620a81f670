#include "Controllers/Notebook/EDEnhancedNotebookViewController_Phone.h"

#include "CloudSync/EDCloudSyncManager.h"
#include "Controllers/Courses/EDInfoViewControllerHelper.h"
#include "Controllers/Courses/EDMaterialDetailViewController.h"
#include "Controllers/Courses/EDMaterialsSettingsViewController.h"
#include "Controllers/Courses/EDMaterialsViewControllerHelper.h"
#include "Controllers/Notebook/EDCalendarUtil.h"
#include "Controllers/Notes/EDNoteDrilldownViewController.h"
#include "Controllers/Notes/EDNotesBrowseViewController.h"
#include "Controllers/Notes/EDNotesDetailViewController.h"
#include "Controllers/Notes/EDNotesDetailListViewController.h"
#include "Controllers/Notes/EDNotesViewControllerHelper.h"
#include "Controllers/Posts/EDCoursePostDrilldownViewController.h"
#include "Controllers/Posts/EDCoursePostsViewController.h"
#include "Controllers/Posts/EDPostsViewControllerHelper.h"
#include "Controllers/Search/EDCourseShareController.h"
#include "Controllers/Search/EDSearchViewController.h"
#include "Device/QVDevice.h"
#include "Library/EDUtil.h"
#include "Model/EDEnhancedCourse.h"
#include "Model/EDMaterial.h"
#include "Model/EDPost.h"
#include "Model/EDWebPage.h"
#include "Shell/Controllers/EDNavigationController.h"
#include "Shell/Navigation/EDCurrentUIContext.h"
#include "Shell/Navigation/EDUINavigationURL.h"
#include "Shell/Root/EDRootViewController.h"
#include "Shell/Theme/EDThemeNotebook.h"

#include "AssetsEngine/AEAnnotationProtocol.h"
#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSLog.h"
#include "StoreUI/KUStorePageViewController.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIImage.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UITabBarItem.h"

namespace {

const QString EDEnhancedNotebookPhone_home = QStringLiteral("onHomeButtonClick:");
const QString EDEnhancedNotebookPhone_settings = QStringLiteral("onSettingsButtonClick:");
const QString EDEnhancedNotebookPhone_share = QStringLiteral("shareButtonTap:");
const QString EDEnhancedNotebookPhone_search = QStringLiteral("onSearchButtonClick:");
const QString EDEnhancedNotebookPhone_nowPlaying = QStringLiteral("onNowPlayingButtonClick:");
const QString EDEnhancedNotebookPhone_dismissSettings = QStringLiteral("dismissSettings");

EDThemeNotebookPtr EDEnhancedNotebookPhone_theme(const QVThemePtr &theme) {
  if (auto notebook = std::dynamic_pointer_cast<EDThemeNotebook>(theme)) return notebook;
  return EDThemeNotebook::sharedTheme();
}

bool EDEnhancedNotebookPhone_isPlaying() {
  const auto root = EDRootViewController::sharedInstance();
  return root && root->isPlaying();
}

UIInterfaceOrientation EDEnhancedNotebookPhone_rootOrientation() {
  const auto root = EDRootViewController::sharedInstance();
  return root ? root->interfaceOrientation() : UIInterfaceOrientationPortrait;
}

} // namespace

EDEnhancedNotebookViewController_Phone::EDEnhancedNotebookViewController_Phone(
    const std::shared_ptr<EDEnhancedCourse> &course)
    : EDNotebookViewController(course) {}

EDEnhancedNotebookViewController_Phone::~EDEnhancedNotebookViewController_Phone() {
  if (m_tabBarController) m_tabBarController->setDelegate({});
  if (m_phoneSettingsView) m_phoneSettingsView->setSettingsDelegate({});
}

EDEnhancedNotebookViewController_PhonePtr EDEnhancedNotebookViewController_Phone::selfPtr() {
  return std::static_pointer_cast<EDEnhancedNotebookViewController_Phone>(self());
}

std::shared_ptr<EDEnhancedCourse> EDEnhancedNotebookViewController_Phone::enhancedCourse() const {
  return std::dynamic_pointer_cast<EDEnhancedCourse>(course());
}

// MARK: - The stacks

UINavigationControllerPtr EDEnhancedNotebookViewController_Phone::newStack(const UIViewControllerPtr &root,
                                                                           bool hideRootTitle) {
  auto navigation = root ? std::make_shared<UINavigationController>(root) : std::make_shared<UINavigationController>();
  navigation->setDelegate(std::static_pointer_cast<UINavigationControllerDelegate>(selfPtr()));
  if (hideRootTitle && root) root->navigationItem()->setTitleView(std::make_shared<UIView>(CGRectZero));
  if (hideRootTitle) navigation->view()->setClipsToBounds(true);
  return navigation;
}

void EDEnhancedNotebookViewController_Phone::setTabLook(const UIViewControllerPtr &controller, const QString &titleKey,
                                                        const QString &image, const QString &selectedImage) {
  if (!controller) return;
  controller->setTitle(NSLocalizedString(titleKey));
  controller->tabBarItem()->setImage(UIImage::imageNamed(image));
  controller->tabBarItem()->setSelectedImage(UIImage::imageNamed(selectedImage));
}

const EDInfoBrowseViewControllerPtr &EDEnhancedNotebookViewController_Phone::infoViewController() {
  if (!m_infoViewController) {
    m_infoViewController = EDInfoBrowseViewController::make();
    setTabLook(m_infoViewController, QStringLiteral("Info"), QStringLiteral("tab_info_off"),
               QStringLiteral("tab_info_on"));
    m_infoViewController->setCourse(enhancedCourse());
  }
  return m_infoViewController;
}

const EDPostsBrowseViewControllerPtr &EDEnhancedNotebookViewController_Phone::postsBrowseViewController() {
  if (!m_postsMade) {
    m_postsMade = true;
    m_postsBrowseViewController = EDPostsBrowseViewController::make();
    if (m_postsBrowseViewController) {
      m_postsBrowseViewController->setDelegate(
          std::static_pointer_cast<EDCoursePostsBrowseViewControllerDelegate>(selfPtr()));
      if (const auto enhanced = enhancedCourse()) m_postsBrowseViewController->setCourse(enhanced);
    }
  }
  return m_postsBrowseViewController;
}

const std::shared_ptr<EDNotesBrowseViewController> &EDEnhancedNotebookViewController_Phone::notesViewController() {
  if (!m_notesMade) {
    m_notesMade = true;
    m_notesViewController = EDNotesBrowseViewController::make();
    if (m_notesViewController) {
      setTabLook(m_notesViewController, QStringLiteral("Notes"), QStringLiteral("tab_notes_off"),
                 QStringLiteral("tab_notes_on"));
      m_notesViewController->setCourse(enhancedCourse());
    }
  }
  return m_notesViewController;
}

const EDMaterialBrowseViewControllerPtr &EDEnhancedNotebookViewController_Phone::materialsViewController() {
  if (!m_materialsViewController) {
    m_materialsViewController = EDMaterialBrowseViewController::make();
    setTabLook(m_materialsViewController, QStringLiteral("Materials"), QStringLiteral("tab_materials_off"),
               QStringLiteral("tab_materials_on"));
    m_materialsViewController->setCourse(enhancedCourse());
    if (const auto list = m_materialsViewController->materialDetailViewController())
      list->setFoundationController(std::static_pointer_cast<EDMaterialsFoundationController>(selfPtr()));
    if (QVDeviceIsPhoneIdiom() && m_materialsViewControllerHelper)
      m_materialsViewController->setMaterialHelper(m_materialsViewControllerHelper);
  }
  return m_materialsViewController;
}

const std::shared_ptr<EDInfoViewControllerHelper> &EDEnhancedNotebookViewController_Phone::infoViewControllerHelper() {
  if (!m_infoViewControllerHelper) {
    m_infoViewControllerHelper = std::make_shared<EDInfoViewControllerHelper>();
    m_infoViewControllerHelper->setParent(self());
    m_infoViewControllerHelper->setTabController(m_tabBarController);
  }
  return m_infoViewControllerHelper;
}

const std::shared_ptr<EDPostsViewControllerHelper> &
EDEnhancedNotebookViewController_Phone::postsViewControllerHelper() {
  if (!m_postsHelperMade) {
    m_postsHelperMade = true;
    m_postsViewControllerHelper = EDPostsViewControllerHelper::make();
    if (m_postsViewControllerHelper) {
      m_postsViewControllerHelper->setParent(self());
      m_postsViewControllerHelper->setTabController(m_tabBarController);
    }
  }
  return m_postsViewControllerHelper;
}

const std::shared_ptr<EDNotesViewControllerHelper> &
EDEnhancedNotebookViewController_Phone::notesViewControllerHelper() {
  if (!m_notesHelperMade) {
    m_notesHelperMade = true;
    m_notesViewControllerHelper = EDNotesViewControllerHelper::make();
    if (m_notesViewControllerHelper) {
      m_notesViewControllerHelper->setParent(self());
      m_notesViewControllerHelper->setTabController(m_tabBarController);
    }
  }
  return m_notesViewControllerHelper;
}

const std::shared_ptr<EDMaterialsViewControllerHelper> &
EDEnhancedNotebookViewController_Phone::materialsViewControllerHelper() {
  if (!m_materialsViewControllerHelper) {
    m_materialsViewControllerHelper = std::make_shared<EDMaterialsViewControllerHelper>();
    m_materialsViewControllerHelper->setParent(self());
    m_materialsViewControllerHelper->setTabController(m_tabBarController);
    if (QVDeviceIsPhoneIdiom() && m_materialsViewController)
      m_materialsViewController->setMaterialHelper(m_materialsViewControllerHelper);
  }
  return m_materialsViewControllerHelper;
}

const UINavigationControllerPtr &EDEnhancedNotebookViewController_Phone::infoNavigationController() {
  if (!m_infoNavigationController) {
    const auto root = infoViewController();
    m_infoNavigationController = newStack(root, true);
    // The tab shows the root's title and images.
    m_infoNavigationController->setTitle(root->title());
    m_infoNavigationController->setTabBarItem(root->tabBarItem());
    const auto helper = infoViewControllerHelper();
    helper->setNavController(m_infoNavigationController);
    helper->setInfoController(root);
  }
  return m_infoNavigationController;
}

const UINavigationControllerPtr &EDEnhancedNotebookViewController_Phone::postsNavigationController() {
  if (!m_postsNavigationController) {
    const auto root = postsBrowseViewController();
    m_postsNavigationController = newStack(root, true);
    setTabLook(m_postsNavigationController, QStringLiteral("Posts"), QStringLiteral("tab_posts_off"),
               QStringLiteral("tab_posts_on"));
    if (const auto helper = postsViewControllerHelper()) {
      helper->setNavController(m_postsNavigationController);
      helper->setPostsController(root ? root->postDetailViewController() : nullptr);
    }
  }
  return m_postsNavigationController;
}

const UINavigationControllerPtr &EDEnhancedNotebookViewController_Phone::notesNavigationController() {
  if (!m_notesNavigationController) {
    const auto root = notesViewController();
    m_notesNavigationController = newStack(root, true);
    if (root) {
      m_notesNavigationController->setTitle(root->title());
      m_notesNavigationController->setTabBarItem(root->tabBarItem());
    } else {
      // Nothing to root the stack: the tab still reads Notes.
      setTabLook(m_notesNavigationController, QStringLiteral("Notes"), QStringLiteral("tab_notes_off"),
                 QStringLiteral("tab_notes_on"));
    }
    if (const auto helper = notesViewControllerHelper()) {
      helper->setNavController(m_notesNavigationController);
      helper->setNotesController(root);
    }
  }
  return m_notesNavigationController;
}

const UINavigationControllerPtr &EDEnhancedNotebookViewController_Phone::materialsNavigationController() {
  if (!m_materialsNavigationController) {
    const auto root = materialsViewController();
    m_materialsNavigationController = newStack(root, false);
    m_materialsNavigationController->setTitle(root->title());
    m_materialsNavigationController->setTabBarItem(root->tabBarItem());
    const auto helper = materialsViewControllerHelper();
    helper->setNavController(m_materialsNavigationController);
    helper->setMaterialBrowseController(root);
  }
  return m_materialsNavigationController;
}

std::array<EDNotebookTabHelperPtr, EDEnhancedNotebookViewController_Phone::kTabCount>
EDEnhancedNotebookViewController_Phone::companions() const {
  return {m_infoViewControllerHelper, m_postsViewControllerHelper, m_notesViewControllerHelper,
          m_materialsViewControllerHelper};
}

// MARK: - Tabs

NSUInteger EDEnhancedNotebookViewController_Phone::selectedTabIndex() const {
  if (!m_tabBarController) return NSUInteger(NSNotFound);
  return m_tabBarController->selectedIndex();
}

void EDEnhancedNotebookViewController_Phone::selectTab(NSUInteger index) {
  if (m_tabBarController && index < kTabCount && index != m_tabBarController->selectedIndex())
    m_tabBarController->setSelectedIndex(index);
}

UIViewControllerPtr EDEnhancedNotebookViewController_Phone::selectedTopViewController() const {
  const auto stack = std::dynamic_pointer_cast<UINavigationController>(
      m_tabBarController ? m_tabBarController->selectedViewController() : nullptr);
  return stack ? stack->topViewController() : nullptr;
}

void EDEnhancedNotebookViewController_Phone::setTabIndex(NSUInteger index) {
  if (index > 3) return;
  selectTab(index);
  if (const auto c = course()) c->setLastOpenedTab(NSInteger(index));
}

void EDEnhancedNotebookViewController_Phone::didSelectViewController(const UITabBarControllerPtr &tabBarController,
                                                                     const UIViewControllerPtr &viewController) {
  if (tabBarController)
    if (const auto c = course()) c->setLastOpenedTab(NSInteger(tabBarController->selectedIndex()));
  if (const auto stack = std::dynamic_pointer_cast<UINavigationController>(viewController))
    stack->popToRootViewControllerAnimated(true);
}

// MARK: - Views

void EDEnhancedNotebookViewController_Phone::viewDidLoad() {
  EDNotebookViewController::viewDidLoad();
  m_tabBarController = std::make_shared<UITabBarController>();
  m_tabBarController->view()->setBackgroundColor(UIColor::whiteColor());
  m_tabBarController->setDelegate(std::static_pointer_cast<UITabBarControllerDelegate>(selfPtr()));
  m_tabBarController->setViewControllers({infoNavigationController(), postsNavigationController(),
                                          notesNavigationController(), materialsNavigationController()});
  // The companions were made before the container.
  for (const auto &helper : companions())
    if (helper) helper->setTabController(m_tabBarController);
  addChildViewController(m_tabBarController);
  view()->addSubview(m_tabBarController->view());
  m_tabBarController->didMoveToParentViewController(self());
  if (const auto url = uiNavigationURL()) selectTab(url->notebookTabIndex());
  m_nowPlayingButton = EDEnhancedNotebookPhone_theme(theme())->nowPlayingButtonItemWithTarget(
      self(), EDEnhancedNotebookPhone_nowPlaying);
}

void EDEnhancedNotebookViewController_Phone::viewWillLayoutSubviews() {
  EDNotebookViewController::viewWillLayoutSubviews();
  if (m_tabBarController) m_tabBarController->view()->setFrame(view()->bounds());
}

// The tab container is a child: the platform forwards appearance and rotation to it, and it to
// the selected stack.
void EDEnhancedNotebookViewController_Phone::viewWillAppear(bool animated) {
  EDNotebookViewController::viewWillAppear(animated);
  if (uiNavigationURL()) {
    // Applied when it arrived.
    setUiNavigationURL(nullptr);
  } else {
    const QVariant remembered = course() ? course()->valueForKey(QStringLiteral("lastOpenedTab")) : QVariant();
    selectTab(remembered.isValid() ? NSUInteger(remembered.toULongLong()) : 0);
  }
  layoutForOrientation(interfaceOrientation());
  layoutToolbarForOrientation(EDEnhancedNotebookPhone_rootOrientation());
}

void EDEnhancedNotebookViewController_Phone::viewDidAppear(bool animated) {
  EDNotebookViewController::viewDidAppear(animated);
  EDCalendarUtil::promptToAccessCalendarIfFirstInteractionWithInSessionCourse(course());
}

void EDEnhancedNotebookViewController_Phone::viewWillDisappear(bool animated) {
  EDNotebookViewController::viewWillDisappear(animated);
  // Presenting the settings screen takes the notebook off the screen: that must not close it.
  if (!m_presentingSettings) dismissPopover();
}

void EDEnhancedNotebookViewController_Phone::willAnimateRotationToInterfaceOrientationDuration(
    UIInterfaceOrientation orientation, double duration) {
  EDNotebookViewController::willAnimateRotationToInterfaceOrientationDuration(orientation, duration);
  layoutForOrientation(orientation);
  layoutToolbarForOrientation(EDEnhancedNotebookPhone_rootOrientation());
  if (selectedTabIndex() == PostsTab)
    if (const auto &posts = postsBrowseViewController()) posts->reloadData();
  dismissPopover();
}

NSUInteger EDEnhancedNotebookViewController_Phone::supportedInterfaceOrientations() const {
  if (QVDeviceIsPhoneIdiom() && m_materialsNavigationController &&
      std::dynamic_pointer_cast<KUStorePageViewController>(m_materialsNavigationController->topViewController()))
    return UIInterfaceOrientationMaskPortrait;
  return UIInterfaceOrientationMaskAllButUpsideDown;
}

// MARK: - Bars

void EDEnhancedNotebookViewController_Phone::willShowViewControllerAnimated(
    const UINavigationControllerPtr &navigationController, const UIViewControllerPtr &viewController, bool animated) {
  if (!navigationController || !viewController) return;
  const auto barTheme = EDEnhancedNotebookPhone_theme(theme());
  const auto notebookTheme = EDThemeNotebook::sharedTheme();
  const UIActionTargetPtr me = self();
  const auto item = viewController->navigationItem();
  const bool root = navigationController->viewControllers().size() <= 1;
  const bool playing = EDEnhancedNotebookPhone_isPlaying();
  if (root) {
    item->setLeftBarButtonItemAnimated(
        barTheme->toolbarButtonItemWithTitle(NSLocalizedString(QStringLiteral("Library")), me,
                                             EDEnhancedNotebookPhone_home),
        animated);
    // First element rightmost.
    std::vector<UIBarButtonItemPtr> right{UIBarButtonItem::fixedSpaceItemOfWidth(kEdgeSpace)};
    if (playing && m_nowPlayingButton) {
      right.push_back(m_nowPlayingButton);
      right.push_back(UIBarButtonItem::fixedSpaceItemOfWidth(kItemSpace));
    }
    right.push_back(notebookTheme->settingsButtonItemWithTarget(me, EDEnhancedNotebookPhone_settings));
    // No share item for a private course, nor while nothing can make the share sheet.
    if (!(course() && course()->isPrivate()) && courseShareController()) {
      right.push_back(UIBarButtonItem::fixedSpaceItemOfWidth(kItemSpace));
      right.push_back(notebookTheme->shareButtonItemWithTarget(me, EDEnhancedNotebookPhone_share));
    }
    // No search item while there are no search screens.
    if (EDSearchViewController::sharedController()) {
      right.push_back(UIBarButtonItem::fixedSpaceItemOfWidth(kItemSpace));
      right.push_back(barTheme->searchButtonItemWithTarget(me, EDEnhancedNotebookPhone_search));
    }
    item->setRightBarButtonItemsAnimated(right, animated);
  } else if (playing && m_nowPlayingButton && !std::dynamic_pointer_cast<KUStorePageViewController>(viewController)) {
    item->setRightBarButtonItemsAnimated({m_nowPlayingButton, UIBarButtonItem::fixedSpaceItemOfWidth(kItemSpace)},
                                         animated);
  } else {
    item->setRightBarButtonItemsAnimated({}, animated);
  }
  layoutToolbarForOrientation(EDEnhancedNotebookPhone_rootOrientation());
  for (const auto &helper : companions())
    if (helper && helper->navController() == navigationController) {
      helper->willShowViewController(viewController, animated);
      break;
    }
}

void EDEnhancedNotebookViewController_Phone::didShowViewControllerAnimated(const UINavigationControllerPtr &,
                                                                           const UIViewControllerPtr &, bool) {
  updateCurrentUIContext();
}

void EDEnhancedNotebookViewController_Phone::updateToolbar() {
  if (const auto top = selectedTopViewController()) {
    const auto item = top->navigationItem();
    auto items = item->rightBarButtonItems();
    const auto at = std::find(items.begin(), items.end(), m_nowPlayingButton);
    const bool playing = EDEnhancedNotebookPhone_isPlaying();
    if (playing && m_nowPlayingButton && at == items.end()) {
      items.insert(items.begin(), m_nowPlayingButton);
      item->setRightBarButtonItems(items);
    } else if (!playing && m_nowPlayingButton && at != items.end()) {
      items.erase(at);
      item->setRightBarButtonItems(items);
    }
  }
  updateMaterialNavigationTitleVisibilityForOrientation(interfaceOrientation());
}

void EDEnhancedNotebookViewController_Phone::layoutToolbarForOrientation(UIInterfaceOrientation orientation) {
  updateMaterialNavigationTitleVisibilityForOrientation(orientation);
}

void EDEnhancedNotebookViewController_Phone::updateMaterialNavigationTitleVisibilityForOrientation(
    UIInterfaceOrientation orientation) {
  if (!QVDeviceIsPhoneIdiom()) return;
  const auto list = std::dynamic_pointer_cast<EDMaterialsViewController>(selectedTopViewController());
  if (!list) return;
  // In portrait the now-playing item needs the title's room.
  const bool portrait =
      orientation == UIInterfaceOrientationPortrait || orientation == UIInterfaceOrientationPortraitUpsideDown;
  list->navigationItem()->setTitle(portrait && EDEnhancedNotebookPhone_isPlaying() ? QString()
                                                                                   : list->navigationTitle());
}

// MARK: - Reports that move the UI position

void EDEnhancedNotebookViewController_Phone::coursePostsBrowseViewControllerDidSelectDate(
    EDPostsBrowseViewController *, const std::optional<NSDate> &) {
  updateCurrentUIContext();
}

void EDEnhancedNotebookViewController_Phone::coursePostDetailViewControllerDidShowViewController(
    EDCoursePostsDetailViewController *, const UIViewControllerPtr &) {
  updateCurrentUIContext();
}

void EDEnhancedNotebookViewController_Phone::coursePostDetailViewControllerDidSwitchToAssignments(
    EDCoursePostsDetailViewController *, bool) {
  updateCurrentUIContext();
}

void EDEnhancedNotebookViewController_Phone::coursePostDetailViewControllerDidSwitchPosts(
    EDCoursePostsDetailViewController *, const std::shared_ptr<EDPost> &) {
  updateCurrentUIContext();
}

void EDEnhancedNotebookViewController_Phone::materialsViewControllerDidTapInfo(EDMaterialsViewController *) {
  updateCurrentUIContext();
}

// MARK: - Settings

const std::shared_ptr<EDMaterialsSettingsView> &EDEnhancedNotebookViewController_Phone::settingsView() {
  if (!m_phoneSettingsView) {
    const auto c = course();
    m_phoneSettingsView = EDMaterialsSettingsView::viewWithFrame(EDUtil::phoneSubscriptionFrameForCourse(c));
    if (m_phoneSettingsView) {
      m_phoneSettingsView->setSettingsDelegate(std::static_pointer_cast<EDMaterialsSettingsViewDelegate>(selfPtr()));
      m_phoneSettingsView->setSubscribed(c && c->subscribed());
      m_phoneSettingsView->setAutodownload(c && c->autoDownload());
      m_phoneSettingsView->setCourse(c);
    }
  }
  return m_phoneSettingsView;
}

const UIViewControllerPtr &EDEnhancedNotebookViewController_Phone::settingsViewController() {
  if (!m_settingsViewController) {
    auto content = std::make_shared<EDMaterialsSettingsViewController>(QString(), nullptr);
    if (const auto &panel = settingsView()) content->setView(panel);
    content->navigationItem()->setLeftBarButtonItem(
        std::make_shared<UIBarButtonItem>(NSLocalizedString(QStringLiteral("Done")), UIBarButtonItemStyleDone, self(),
                                          EDEnhancedNotebookPhone_dismissSettings));
    // Turning the phone closes the screen, as it does the notebook's popovers.
    const std::weak_ptr<EDEnhancedNotebookViewController_Phone> weak = selfPtr();
    content->setRotationHandler([weak] {
      if (const auto notebook = weak.lock()) notebook->dismissPopover();
    });
    m_settingsViewController = std::make_shared<EDNavigationController>(content);
  }
  return m_settingsViewController;
}

void EDEnhancedNotebookViewController_Phone::onSettingsButtonClick(const UIActionTargetPtr &) {
  if (const auto &panel = settingsView()) panel->setNeedsLayout();
  m_presentingSettings = true;
  const std::weak_ptr<EDEnhancedNotebookViewController_Phone> weak = selfPtr();
  presentViewControllerAnimatedCompletion(settingsViewController(), true, [weak] {
    if (const auto notebook = weak.lock()) notebook->m_presentingSettings = false;
  });
}

void EDEnhancedNotebookViewController_Phone::dismissSettings() { dismissViewControllerAnimatedCompletion(true); }

void EDEnhancedNotebookViewController_Phone::dismissPopover() {
  if (m_settingsViewController) m_settingsViewController->dismissViewControllerAnimatedCompletion(true);
}

void EDEnhancedNotebookViewController_Phone::materialSettingsViewMarkAllWatched(EDMaterialsSettingsView *) {
  EDMaterialsSettingsView::markAllMaterialsOfCourse(course(), 2);
}

void EDEnhancedNotebookViewController_Phone::materialSettingsViewMarkAllUnwatched(EDMaterialsSettingsView *) {
  EDMaterialsSettingsView::markAllMaterialsOfCourse(course(), 0);
}

void EDEnhancedNotebookViewController_Phone::materialSettingsViewSubscriptionChanged(EDMaterialsSettingsView *) {
  const auto browser = materialsViewController();
  if (const auto list = browser->materialDetailViewController()) list->subscriptionUpdated();
  browser->updateMaterialsPage();
}

void EDEnhancedNotebookViewController_Phone::materialSettingsViewDismiss(EDMaterialsSettingsView *) {
  dismissPopover();
}

// MARK: - Share, search, Library

std::shared_ptr<EDCourseShareController> EDEnhancedNotebookViewController_Phone::courseShareController() {
  if (!m_courseShareController) {
    m_courseShareController = EDCourseShareController::make();
    if (m_courseShareController) m_courseShareController->setCourse(course());
  }
  return m_courseShareController;
}

void EDEnhancedNotebookViewController_Phone::shareButtonTap(const UIActionTargetPtr &) {
  const auto share = courseShareController();
  if (!share) return;
  if (const auto sheet = share->activityViewController()) presentViewControllerAnimatedCompletion(sheet, true);
}

void EDEnhancedNotebookViewController_Phone::onSearchButtonClick(const UIActionTargetPtr &) {
  const auto search = EDSearchViewController::sharedController();
  if (!search) return;
  search->setDelegate({});
  search->presentForViewControllerForCourse(self(), course());
}

void EDEnhancedNotebookViewController_Phone::onHomeButtonClick(const UIActionTargetPtr &) {
  const auto keep = self();
  if (const auto root = EDRootViewController::sharedInstance()) root->presentLibrary(true);
  const auto cloud = EDCloudSyncManager::sharedInstance();
  cloud->setForCourseID(course() ? course()->courseID() : QString());
  cloud->setCourseList();
}

bool EDEnhancedNotebookViewController_Phone::performActionWithSenderForEvent(const QString &action,
                                                                             const UIActionTargetPtr &sender,
                                                                             const std::shared_ptr<UIEvent> &event) {
  using Handler = void (EDEnhancedNotebookViewController_Phone::*)(const UIActionTargetPtr &);
  static const std::pair<const QString *, Handler> handlers[] = {
      {&EDEnhancedNotebookPhone_home, &EDEnhancedNotebookViewController_Phone::onHomeButtonClick},
      {&EDEnhancedNotebookPhone_settings, &EDEnhancedNotebookViewController_Phone::onSettingsButtonClick},
      {&EDEnhancedNotebookPhone_share, &EDEnhancedNotebookViewController_Phone::shareButtonTap},
      {&EDEnhancedNotebookPhone_search, &EDEnhancedNotebookViewController_Phone::onSearchButtonClick},
  };
  for (const auto &[name, handler] : handlers)
    if (action == *name) {
      (this->*handler)(sender);
      return true;
    }
  if (action == EDEnhancedNotebookPhone_dismissSettings) {
    dismissSettings();
    return true;
  }
  return EDNotebookViewController::performActionWithSenderForEvent(action, sender, event);
}
