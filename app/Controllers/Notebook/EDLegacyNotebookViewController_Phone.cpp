#include "Controllers/Notebook/EDLegacyNotebookViewController_Phone.h"

#include "AV/QVAVPlayer.h"
#include "Categories/NSData+QVAdditions.h"
#include "CloudSync/EDCloudSyncManager.h"
#include "CloudSync/EDNimbralCourseList.h"
#include "Controllers/Courses/EDLegacyMaterialTableHeaderView.h"
#include "Controllers/Search/EDSearchViewController.h"
#include "Model/EDLegacyCourse.h"
#include "Model/EDMaterial.h"
#include "Shell/Controls/EDToggleBarButtonItem.h"
#include "Shell/Navigation/EDUINavigationURL.h"
#include "Shell/Root/EDRootViewController.h"
#include "Shell/Theme/EDThemeNotebook.h"
#include "Sync/EDMaterialDownloader.h"

#include "Device/QVDevice.h"
#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSObjCRuntimeOverlays.h"
#include "Foundation/dispatch.h"
#include "UIKit/UIColor.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UIScreen.h"

namespace {
const QString EDLegacyNotebookPhone_home = QStringLiteral("onHomeButtonClick:");
const QString EDLegacyNotebookPhone_back = QStringLiteral("onBackButtonClick:");
const QString EDLegacyNotebookPhone_search = QStringLiteral("onSearchButtonClick:");
const QString EDLegacyNotebookPhone_nowPlaying = QStringLiteral("onNowPlayingButtonClick:");
const QString EDLegacyNotebookPhone_edit = QStringLiteral("onEditButtonClick:");
} // namespace

EDLegacyNotebookViewController_Phone::EDLegacyNotebookViewController_Phone(const std::shared_ptr<EDBaseCourse> &course)
    : EDNotebookViewController(course) {}

EDLegacyNotebookViewController_Phone::~EDLegacyNotebookViewController_Phone() {
  NSNotificationCenter::defaultCenter()->removeObserver(this);
}

std::shared_ptr<EDLegacyNotebookViewController_Phone> EDLegacyNotebookViewController_Phone::selfPtr() {
  return std::static_pointer_cast<EDLegacyNotebookViewController_Phone>(self());
}

const EDMaterialsViewControllerPtr &EDLegacyNotebookViewController_Phone::materialsTableViewController() {
  if (!m_materialsTableViewController) {
    const auto me = selfPtr();
    m_materialsTableViewController = EDMaterialsViewController::make();
    m_materialsTableViewController->setDelegate(std::static_pointer_cast<EDTableViewControllerDelegate>(me));
    m_materialsTableViewController->setSelectionDelegate(
        std::static_pointer_cast<EDMaterialsViewControllerDelegate>(me));
    m_materialsTableViewController->setFetchedResultsControllerSetupDelegate(
        std::static_pointer_cast<EDFetchedResultsControllerSetupDelegate>(me));
    m_materialsTableViewController->setCourse(course());
    m_materialsTableViewController->setMaterialType(kEDMaterialTypeAll);
  }
  return m_materialsTableViewController;
}

const std::shared_ptr<EDMaterialsViewControllerHelper> &
EDLegacyNotebookViewController_Phone::materialsViewControllerHelper() {
  if (!m_materialsViewControllerHelper) {
    m_materialsViewControllerHelper = std::make_shared<EDMaterialsViewControllerHelper>();
    m_materialsViewControllerHelper->setParent(self());
    // A collection's notebook has no tab bar.
    m_materialsViewControllerHelper->setTabController({});
  }
  return m_materialsViewControllerHelper;
}

const UINavigationControllerPtr &EDLegacyNotebookViewController_Phone::notebookNavigationController() {
  if (!m_navigationController) {
    const auto me = selfPtr();
    const auto &list = materialsTableViewController();
    m_navigationController = std::make_shared<UINavigationController>(list);
    m_navigationController->setDelegate(std::static_pointer_cast<UINavigationControllerDelegate>(me));
    addChildViewController(m_navigationController);
    m_navigationController->didMoveToParentViewController(me);
    const auto &helper = materialsViewControllerHelper();
    helper->setNavController(m_navigationController);
    helper->setMaterialsController(list);
  }
  return m_navigationController;
}

const UIBarButtonItemPtr &EDLegacyNotebookViewController_Phone::nowPlayingButton() {
  if (!m_nowPlayingButton)
    m_nowPlayingButton =
        EDThemeNotebook::sharedTheme()->nowPlayingButtonItemWithTarget(self(), EDLegacyNotebookPhone_nowPlaying);
  return m_nowPlayingButton;
}

// MARK: - Views and layout

CGFloat EDLegacyNotebookViewController_Phone::bottomAllowance() const {
  return std::dynamic_pointer_cast<EDLegacyCourse>(course()) ? 0 : kTabBarAllowance;
}

void EDLegacyNotebookViewController_Phone::loadView() {
  NSOverlayDispatch<void()>(*this, NS_SELECTOR("loadView"), [&] {
    const CGRect screen = UIScreen::mainScreen()->bounds();
    auto root = std::make_shared<UIView>(CGRectMake(0, 0, screen.size.width, screen.size.height - bottomAllowance()));
    root->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    setView(root);
    const UIViewPtr &stack = notebookNavigationController()->view();
    stack->setFrame(root->bounds());
    stack->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    root->addSubview(stack);
    setEdgesForExtendedLayout(UIRectEdgeNone);
    root->setBackgroundColor(UIColor::whiteColor());
  });
}

void EDLegacyNotebookViewController_Phone::layoutForOrientation(UIInterfaceOrientation orientation) {
  EDNotebookViewController::layoutForOrientation(orientation);
  const CGRect screen = UIScreen::mainScreen()->bounds();
  CGFloat height = screen.size.height;
  if (!QVSystemVersionAtLeast8_0()) {
    // Older systems answer the portrait size whatever the orientation.
    const CGFloat shortSide = std::min(screen.size.width, screen.size.height);
    const CGFloat longSide = std::max(screen.size.width, screen.size.height);
    height = UIInterfaceOrientationIsLandscape(orientation) ? shortSide : longSide;
  }
  CGRect frame = view()->frame();
  frame.size.height = height - bottomAllowance();
  view()->setFrame(frame);
}

void EDLegacyNotebookViewController_Phone::layoutToolbarForOrientation(UIInterfaceOrientation) {
  updateSelectButtonEnabledState();
}

void EDLegacyNotebookViewController_Phone::updateSelectButtonEnabledState() {
  EDMaterialsViewControllerHelper::updateSelectButtonEnabledState(*materialsViewControllerHelper()->selectButtonItem(),
                                                                  materialsTableViewController());
}

void EDLegacyNotebookViewController_Phone::viewWillAppear(bool animated) {
  EDNotebookViewController::viewWillAppear(animated);
  layoutForOrientation(interfaceOrientation());
  const auto root = EDRootViewController::sharedInstance();
  layoutToolbarForOrientation(root ? root->interfaceOrientation() : interfaceOrientation());
  const auto center = NSNotificationCenter::defaultCenter();
  center->removeObserver(this, QVAVPlayerNotification_PlaybackStopped);
  const std::weak_ptr<EDLegacyNotebookViewController_Phone> weak = selfPtr();
  center->addObserver(
      this,
      [weak](const NSNotification &) {
        if (const auto notebook = weak.lock()) notebook->onPlaybackStopped();
      },
      QVAVPlayerNotification_PlaybackStopped, QVAVPlayer::sharedPlayer());
}

void EDLegacyNotebookViewController_Phone::viewWillDisappear(bool animated) {
  EDNotebookViewController::viewWillDisappear(animated);
  NSNotificationCenter::defaultCenter()->removeObserver(this, QVAVPlayerNotification_PlaybackStopped);
}

// The platform forwards the rotation callbacks to the notebook's own stack as its child.
void EDLegacyNotebookViewController_Phone::willAnimateRotationToInterfaceOrientationDuration(
    UIInterfaceOrientation orientation, double duration) {
  EDNotebookViewController::willAnimateRotationToInterfaceOrientationDuration(orientation, duration);
  layoutForOrientation(orientation);
  layoutToolbarForOrientation(orientation);
}

// MARK: - The bar

std::vector<UIBarButtonItemPtr>
EDLegacyNotebookViewController_Phone::rightItemsForViewController(const UIViewControllerPtr &viewController) {
  std::vector<UIBarButtonItemPtr> items;
  const auto root = EDRootViewController::sharedInstance();
  if (root && root->isPlaying())
    if (const auto &playing = nowPlayingButton()) {
      items.push_back(playing);
      items.push_back(UIBarButtonItem::fixedSpaceItemOfWidth(kItemSpace));
    }
  if (viewController == materialsTableViewController()) {
    const auto theme = EDThemeNotebook::sharedTheme();
    items.push_back(theme->toolbarButtonItemWithTitle(NSLocalizedString(QStringLiteral("Edit")),
                                                      materialsViewControllerHelper(), EDLegacyNotebookPhone_edit));
    items.push_back(UIBarButtonItem::fixedSpaceItemOfWidth(kItemSpace));
    items.push_back(theme->searchButtonItemWithTarget(self(), EDLegacyNotebookPhone_search));
  }
  return items;
}

void EDLegacyNotebookViewController_Phone::willShowViewControllerAnimated(const UINavigationControllerPtr &,
                                                                          const UIViewControllerPtr &viewController,
                                                                          bool animated) {
  if (!viewController) return;
  const auto theme = EDThemeNotebook::sharedTheme();
  const UIActionTargetPtr me = self();
  const auto left =
      viewController == materialsTableViewController()
          ? theme->toolbarButtonItemWithTitle(NSLocalizedString(QStringLiteral("Library")), me,
                                              EDLegacyNotebookPhone_home)
          : theme->backButtonItemWithTitle(NSLocalizedString(QStringLiteral("Back")), me, EDLegacyNotebookPhone_back);
  viewController->navigationItem()->setLeftBarButtonItemsAnimated({left}, animated);
  viewController->navigationItem()->setRightBarButtonItemsAnimated(rightItemsForViewController(viewController),
                                                                   animated);
  const auto root = EDRootViewController::sharedInstance();
  layoutToolbarForOrientation(root ? root->interfaceOrientation() : interfaceOrientation());
}

void EDLegacyNotebookViewController_Phone::updateToolbar() {
  if (!m_navigationController || materialsTableViewController()->isEditing()) return;
  if (const auto top = m_navigationController->topViewController())
    top->navigationItem()->setRightBarButtonItems(rightItemsForViewController(top));
}

void EDLegacyNotebookViewController_Phone::onPlaybackStopped() {
  // Posted on any thread; the root forgets what played on its own turn, so the bar waits for it.
  const std::weak_ptr<EDLegacyNotebookViewController_Phone> weak = selfPtr();
  dispatch_async(dispatch_get_main_queue(), [weak] {
    if (const auto notebook = weak.lock()) notebook->updateToolbar();
  });
}

// MARK: - Actions

void EDLegacyNotebookViewController_Phone::onHomeButtonClick(const UIActionTargetPtr &) {
  const auto keep = self();
  if (const auto root = EDRootViewController::sharedInstance()) root->presentLibrary(true);
  const auto cloud = EDCloudSyncManager::sharedInstance();
  cloud->setForCourseID(course() ? course()->courseID() : QString());
  cloud->setCourseList();
}

void EDLegacyNotebookViewController_Phone::onBackButtonClick(const UIActionTargetPtr &) {
  if (m_navigationController) m_navigationController->popViewControllerAnimated(true);
}

void EDLegacyNotebookViewController_Phone::onSearchButtonClick(const UIActionTargetPtr &) {
  if (const auto search = EDSearchViewController::sharedController()) {
    search->setDelegate({});
    search->presentForViewControllerForCourse(self(), course());
  }
}

bool EDLegacyNotebookViewController_Phone::performActionWithSenderForEvent(const QString &action,
                                                                           const UIActionTargetPtr &sender,
                                                                           const std::shared_ptr<UIEvent> &event) {
  using Handler = void (EDLegacyNotebookViewController_Phone::*)(const UIActionTargetPtr &);
  static const std::pair<const QString *, Handler> handlers[] = {
      {&EDLegacyNotebookPhone_home, &EDLegacyNotebookViewController_Phone::onHomeButtonClick},
      {&EDLegacyNotebookPhone_back, &EDLegacyNotebookViewController_Phone::onBackButtonClick},
      {&EDLegacyNotebookPhone_search, &EDLegacyNotebookViewController_Phone::onSearchButtonClick},
  };
  for (const auto &[name, handler] : handlers)
    if (action == *name) {
      (this->*handler)(sender);
      return true;
    }
  return EDNotebookViewController::performActionWithSenderForEvent(action, sender, event);
}

void EDLegacyNotebookViewController_Phone::openWithUINavigationURL(const std::shared_ptr<EDUINavigationURL> &url) {
  QVariantMap values;
  if (const auto navigation = url ? url->dictionaryRepresentation() : std::nullopt)
    for (auto it = navigation->constBegin(); it != navigation->constEnd(); ++it)
      values.insert(it.key(), it.value());
  materialsTableViewController()->openWithUINavigationURL(values);
}

// MARK: - The list's delegate

void EDLegacyNotebookViewController_Phone::materialsViewControllerDidSelectNumItems(EDMaterialsViewController *,
                                                                                    NSUInteger count) {
  const auto &helper = materialsViewControllerHelper();
  if (count > 0)
    helper->setRemoveButtonEnabled(true);
  else
    helper->initializeRemoveButtonState();
  helper->selectButtonItem()->setToggleState(count > 0 ? 1 : 0);
}

void EDLegacyNotebookViewController_Phone::materialsViewControllerDidSelectCell(EDMaterialsViewController *,
                                                                                const EDMaterialCellPtr &cell) {
  const auto material = cell ? cell->material() : nullptr;
  if (!material) return;
  if (material->isViewable()) {
    if (const auto root = EDRootViewController::sharedInstance()) root->presentMaterial(material);
  } else if (material->canInitiateDownload()) {
    if (const auto downloader = EDMaterialDownloader::sharedInstance())
      downloader->addDownloadWithMaterial(material, false);
  }
}

void EDLegacyNotebookViewController_Phone::materialsViewControllerDidSelectHeader(
    EDMaterialsViewController *, const std::shared_ptr<EDBaseCourse> &course) {
  auto detail = std::make_shared<EDMaterialTableHeaderDetailViewController>();
  detail->detailView()->setCourse(course);
  if (const auto &settings = detail->detailView()->settingsView())
    settings->setSettingsDelegate(std::static_pointer_cast<EDMaterialsSettingsViewDelegate>(selfPtr()));
  notebookNavigationController()->pushViewControllerAnimated(detail, true);
}

void EDLegacyNotebookViewController_Phone::materialsViewControllerDidFetch(EDMaterialsViewController *) {
  updateSelectButtonEnabledState();
}

// MARK: - The header's settings panel

void EDLegacyNotebookViewController_Phone::materialSettingsViewMarkAllWatched(EDMaterialsSettingsView *) { markAll(2); }

void EDLegacyNotebookViewController_Phone::materialSettingsViewMarkAllUnwatched(EDMaterialsSettingsView *) {
  markAll(0);
}

void EDLegacyNotebookViewController_Phone::markAll(NSInteger viewed) {
  const auto c = course();
  if (!c) return;
  for (const auto &material : c->materials())
    if (material) material->setViewed(viewed);
  if (const auto context = c->managedObjectContext()) {
    NSErrorPtr error;
    if (!context->save(&error)) QV::logRecursively(error);
  }
}

void EDLegacyNotebookViewController_Phone::materialSettingsViewSubscriptionChanged(EDMaterialsSettingsView *) {
  materialsTableViewController()->subscriptionUpdated();
  if (m_navigationController)
    if (const auto top = std::dynamic_pointer_cast<EDMaterialTableHeaderDetailViewController>(
            m_navigationController->topViewController()))
      top->view()->setNeedsLayout();
  if (const auto list = EDNimbralCourseList::sharedInstance()) list->updateCloudSyncModificationDate();
}
