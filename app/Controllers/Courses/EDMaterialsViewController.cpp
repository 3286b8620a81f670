#include "EDMaterialsViewController.h"

#include "Controllers/Courses/EDMaterialDetailViewController.h"
#include "Controllers/Search/EDSearchViewController.h"

#include "Library/EDCourseLibrary.h"
#include "Library/EDUtil.h"
#include "Model/EDBaseCourse.h"
#include "Model/EDEnhancedCourse.h"
#include "Model/EDLegacyCourse.h"
#include "Model/EDMaterial.h"
#include "Shell/EDRestrictions.h"
#include "Shell/Root/EDRootViewController.h"
#include "Shell/Tables/EDTableView.h"
#include "Shell/Views/EDLabel.h"
#include "Sync/EDLegacyRemoteSync.h"
#include "Sync/EDMaterialDownloader.h"
#include "Sync/EDMaterialManager.h"

#include "AV/QVAVPlayer.h"
#include "Categories/NSData+QVAdditions.h"
#include "Device/QVDevice.h"
#include "Device/Reachability.h"

#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/dispatch.h"
#include "Foundation/dispatch_main.h"
#include "StoreUI/KUStorePageViewController.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIDevice.h"
#include "UIKit/UIDeviceProfile.h"
#include "UIKit/UIFont.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UITabBarItem.h"

#include <algorithm>

namespace {
const QString EDMaterialsViewController_subscriptionNotification =
    QStringLiteral("EDCourseSettingsSubscriptionDidChange");
const QString EDMaterialsViewController_courseIDKey = QStringLiteral("EDCourseSettingsNotificationCourseIDKey");
const QString EDMaterialsViewController_subscribedKey = QStringLiteral("EDCourseSettingsNotificationSubscribedKey");
// The list's lifetime observations and its appearance-time ones go by two identities.
const char EDMaterialsViewController_appearanceTag = 0;

QString EDMaterialsViewController_loc(const char *key) { return NSLocalizedString(QString::fromLatin1(key)); }
bool EDMaterialsViewController_pad() { return QVDeviceIsPadIdiom(); }

// Why the collection's feed could not be read at its last sync; empty for courses and read feeds.
QString EDMaterialsViewController_feedFailure(const std::shared_ptr<EDBaseCourse> &course) {
  return std::dynamic_pointer_cast<EDLegacyCourse>(course)
             ? EDLegacyRemoteSync::feedFailureForCourseID(course->courseID())
             : QString();
}
} // namespace

EDMaterialsViewControllerPtr EDMaterialsViewController::make() {
  return QVViewController::make<EDMaterialsViewController>();
}

EDMaterialsViewController::EDMaterialsViewController(Token token) : EDCoreDataTableViewController(token) {}

std::shared_ptr<EDMaterialsViewController> EDMaterialsViewController::selfPtr() {
  return std::static_pointer_cast<EDMaterialsViewController>(shared_from_this());
}

void EDMaterialsViewController::initCommon() {
  EDCoreDataTableViewController::initCommon();
  tabBarItem()->setTitle(EDMaterialsViewController_loc("Materials"));
  m_showingDownloadedOnly = false;
  m_previousShowingDownloadedOnly = false;
  auto center = NSNotificationCenter::defaultCenter();
  const std::weak_ptr<UIResponder> weak = weak_from_this();
  const auto later = [weak](std::function<void(EDMaterialsViewController &)> step) {
    return [weak, step](const NSNotification &) {
      platform::runOnMain([weak, step] {
        if (auto self = weak.lock()) step(static_cast<EDMaterialsViewController &>(*self));
      });
    };
  };
  center->addObserver(
      this,
      [weak](const NSNotification &notification) {
        if (!notification.object().as<Reachability>()) return;
        platform::runOnMain([weak] {
          if (auto self = weak.lock()) static_cast<EDMaterialsViewController &>(*self).tableView()->reloadData();
        });
      },
      kNetworkReachabilityChangedNotification);
  center->addObserver(this, later([](EDMaterialsViewController &v) { v.tableView()->reloadData(); }),
                      kEDDownloadManagerFailedNotification);
  center->addObserver(this, later([](EDMaterialsViewController &v) { v.handleEnterForeground(); }),
                      UIApplicationWillEnterForegroundNotification);
  center->addObserver(this, later([](EDMaterialsViewController &v) { v.updateNoContentView(); }),
                      kEDLegacyCourseFeedFailureDidChangeNotification);
  center->addObserver(
      this,
      [weak](const NSNotification &notification) {
        const QVariantMap info = notification.userInfo();
        platform::runOnMain([weak, info] {
          if (auto self = weak.lock())
            static_cast<EDMaterialsViewController &>(*self).courseSettingsSubscriptionChanged(info);
        });
      },
      EDMaterialsViewController_subscriptionNotification);
}

EDMaterialsViewController::~EDMaterialsViewController() {
  auto center = NSNotificationCenter::defaultCenter();
  center->removeObserver(this);
  center->removeObserver(&EDMaterialsViewController_appearanceTag);
  m_selectionDelegate.reset();
}

NSInteger EDMaterialsViewController::cellStyle() const {
  return std::dynamic_pointer_cast<EDEnhancedCourse>(m_course) ? 0 : 1;
}

void EDMaterialsViewController::viewDidLoad() {
  EDCoreDataTableViewController::viewDidLoad();
  if (!(EDMaterialsViewController_pad() && std::dynamic_pointer_cast<EDEnhancedCourse>(m_course)))
    navigationItem()->setTitle(m_navigationTitle);
  tableView()->setRowHeight(97);
  updateHeaderView();
}

void EDMaterialsViewController::viewDidAppear(bool animated) {
  EDCoreDataTableViewController::viewDidAppear(animated);
  if (!EDMaterialsViewController_feedFailure(m_course).isEmpty()) updateNoContentView();
  if (!m_observingAppearance) {
    m_observingAppearance = true;
    auto center = NSNotificationCenter::defaultCenter();
    const std::weak_ptr<UIResponder> weak = weak_from_this();
    center->addObserver(
        &EDMaterialsViewController_appearanceTag,
        [weak](const NSNotification &) {
          platform::runOnMain([weak] {
            if (auto self = weak.lock())
              static_cast<EDMaterialsViewController &>(*self).applicationWillEnterForeground();
          });
        },
        UIApplicationWillEnterForegroundNotification);
    center->addObserver(
        &EDMaterialsViewController_appearanceTag,
        [weak](const NSNotification &) {
          platform::runOnMain([weak] {
            if (auto self = weak.lock())
              static_cast<EDMaterialsViewController &>(*self).applicationDidEnterBackground();
          });
        },
        UIApplicationDidEnterBackgroundNotification);
  }
  updateFooterView();
  if (m_uiNavigationURL) {
    const QVariantMap navigation = *m_uiNavigationURL;
    m_uiNavigationURL.reset();
    const std::weak_ptr<UIResponder> weak = weak_from_this();
    dispatch_after(dispatch_time(DISPATCH_TIME_NOW, int64_t(0.1 * NSEC_PER_SEC)), dispatch_get_main_queue(),
                   [weak, navigation] {
                     if (auto self = weak.lock())
                       static_cast<EDMaterialsViewController &>(*self).completeUINavigation(navigation);
                   });
  }
  if (m_presentPopoverForMaterialAtIndexPath) {
    const NSIndexPath path = *m_presentPopoverForMaterialAtIndexPath;
    m_presentPopoverForMaterialAtIndexPath.reset();
    if (auto cell = cellForRow(path)) {
      if (cell->infoButton()->isHidden()) {
        cell->setEnableContentHighlighting(true);
        cell->setNeedsLayout();
      } else {
        presentPopoverForMaterialCell(cell.get());
      }
    }
  }
}

void EDMaterialsViewController::viewWillDisappear(bool animated) {
  EDCoreDataTableViewController::viewWillDisappear(animated);
  if (m_observingAppearance) {
    NSNotificationCenter::defaultCenter()->removeObserver(&EDMaterialsViewController_appearanceTag);
    m_observingAppearance = false;
  }
  if (m_infoPopover.dismiss(animated)) popoverStateChanged();
}

void EDMaterialsViewController::willRotateToInterfaceOrientationDuration(UIInterfaceOrientation orientation,
                                                                         double duration) {
  EDCoreDataTableViewController::willRotateToInterfaceOrientationDuration(orientation, duration);
  if (m_infoPopover.dismiss(false)) {
    popoverControllerDidDismissPopover(m_infoPopover.infoPopoverController());
  }
}

void EDMaterialsViewController::willAnimateRotationToInterfaceOrientationDuration(UIInterfaceOrientation orientation,
                                                                                  double duration) {
  EDCoreDataTableViewController::willAnimateRotationToInterfaceOrientationDuration(orientation, duration);
  if (EDMaterialsViewController_pad()) return;
  const bool portrait = orientation == 1 || orientation == 2;
  navigationItem()->setTitle(
      isEditing() || (portrait && EDRootViewController::sharedInstance()->isPlaying()) ? QString() : m_navigationTitle);
}

void EDMaterialsViewController::setCourse(const std::shared_ptr<EDBaseCourse> &course) {
  if (course == m_course) return;
  m_course = course;
  setCellClass<EDMaterialCell>();
  updateHeaderView();
  subscriptionUpdated();
}

void EDMaterialsViewController::subscriptionUpdated() {
  setShowingDownloadedOnly(!(m_course && m_course->subscribed()));
  updateFooterView();
}

void EDMaterialsViewController::courseSettingsSubscriptionChanged(const QVariantMap &info) {
  if (!m_course || info.value(EDMaterialsViewController_courseIDKey).toString() != m_course->courseID()) return;
  const bool subscribed = info.value(EDMaterialsViewController_subscribedKey).toBool();
  subscriptionUpdated();
  if (auto d = selectionDelegate()) d->materialsViewControllerDidChangeSubscription(this, subscribed);
}

void EDMaterialsViewController::materialSettingsViewSubscriptionChanged(EDMaterialsSettingsView *view) {
  subscriptionUpdated();
  if (auto d = selectionDelegate()) d->materialsViewControllerDidChangeSubscription(this, view && view->subscribed());
}

void EDMaterialsViewController::materialSettingsViewAutodownloadChanged(EDMaterialsSettingsView *view) {
  if (auto d = selectionDelegate()) d->materialsViewControllerDidChangeAutodownload(this, view && view->autodownload());
}

void EDMaterialsViewController::setMaterialType(const QString &type) {
  if (type == m_materialType) return;
  m_materialType = type;
  if (isViewLoaded()) {
    const auto table = tableView();
    if (table->numberOfSections() > 0 && table->numberOfRowsInSection(0) > 0)
      table->scrollToRowAtIndexPathAtScrollPositionAnimated(NSIndexPath::indexPathForRow(0, 0),
                                                            UITableViewScrollPositionTop, false);
  }
  updateFetch();
}

void EDMaterialsViewController::setShowingDownloadedOnly(bool value) {
  if (value == m_showingDownloadedOnly) return;
  m_showingDownloadedOnly = value;
  updateFetch();
  updateNoContentView();
}

void EDMaterialsViewController::updateFetch() {
  if (!isVisible()) return;
  const auto table = tableView();
  table->beginUpdates();
  resetFetchResultsCurrent(false);
  performFetch();
  if (table->numberOfSections() > 0) table->reloadSectionsWithRowAnimation({0}, UITableViewRowAnimationNone);
  updateFooterView();
  table->endUpdates();
  if (auto d = selectionDelegate()) {
    d->materialsViewControllerDidSelectNumItems(this, 0);
    d->materialsViewControllerDidFetch(this);
  }
}

void EDMaterialsViewController::reloadData() {
  resetFetchResultsCurrent(false);
  EDCoreDataTableViewController::reloadData();
  updateFooterView();
}

void EDMaterialsViewController::updateHeaderView() {
  if (!isViewLoaded()) return;
  const auto table = tableView();
  if (std::dynamic_pointer_cast<EDLegacyCourse>(m_course) && !isEditing()) {
    auto header = EDLegacyMaterialTableHeaderView::viewWithFrame(
        CGRectMake(0, 0, table->bounds().size.width, EDMaterialsViewController_pad() ? 151 : 89));
    header->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    header->setDelegate(selfPtr());
    header->setCourse(m_course);
    table->setTableHeaderView(header);
  } else if (isEditing()) {
    table->setTableHeaderView(nullptr);
  }
}

void EDMaterialsViewController::updateFooterView() {
  if (!isViewLoaded()) return;
  const auto table = tableView();
  const bool subscribed = m_course && m_course->subscribed();
  auto controller = fetchedResultsController();
  const bool empty = !controller || controller->fetchedObjects().empty();
  if (isEditing() || !subscribed || (!m_showingDownloadedOnly && empty)) {
    table->setTableFooterView(nullptr);
    return;
  }
  auto footer = EDMaterialTableFooter::footerWithFrame(CGRectMake(0, 0, table->bounds().size.width, 98));
  footer->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  footer->setDelegate(selfPtr());
  footer->setSelectedTitle(EDMaterialsViewController_loc("Show All Items"));
  footer->setTitle(EDMaterialsViewController_loc("Show Only Downloaded Items"));
  footer->setSelected(m_showingDownloadedOnly);
  table->setTableFooterView(footer);
}

void EDMaterialsViewController::materialFooterWasTapped(EDMaterialTableFooter *footer) {
  if (!(m_course && m_course->subscribed())) return;
  setShowingDownloadedOnly(footer->selected());
  m_previousShowingDownloadedOnly = m_showingDownloadedOnly;
}

void EDMaterialsViewController::updateNoContentView() {
  if (!isViewLoaded()) return;
  const auto table = tableView();
  // A collection whose feed failed says so rather than that it is empty, whatever the filter.
  const QString failure = EDMaterialsViewController_feedFailure(m_course);
  if (isVisible() && !isEditing() && ((!table->tableFooterView() && !m_showingDownloadedOnly) || !failure.isEmpty())) {
    auto label = std::make_shared<EDLabel>(CGRectMake(0, 0, table->bounds().size.width, table->bounds().size.height));
    label->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    label->setEdgeInsets(UIEdgeInsetsMake(0, 10, 0, 10));
    label->setFont(UIFont::boldSystemFontOfSize(14));
    label->setTextColor(UIColor::colorWithWhite(146 / 255.0, 1));
    label->setText(failure.isEmpty() ? EDMaterialsViewController_loc("No_Materials_in_Course") : failure);
    label->setNumberOfLines(failure.isEmpty() ? 2 : 4);
    label->setTextAlignment(NSTextAlignmentCenter);
    table->setEmptyContentView(label);
  } else {
    table->setEmptyContentView(nullptr);
  }
}

void EDMaterialsViewController::setEditingAnimated(bool editing, bool animated) {
  const bool was = isEditing();
  const auto table = tableView();
  if (editing && table->isEditing()) table->setEditingAnimated(false, false);
  table->setAllowsMultipleSelectionDuringEditing(editing);
  EDCoreDataTableViewController::setEditingAnimated(editing, animated);
  table->setEditingAnimated(editing, animated);
  if (editing) {
    setShowingDownloadedOnly(true);
    navigationItem()->setTitle(QString());
  } else {
    navigationItem()->setTitle(!EDMaterialsViewController_pad() && QVSystemVersionAtLeast8_0() ? QString()
                                                                                               : m_navigationTitle);
    setShowingDownloadedOnly(m_course && m_course->subscribed() ? m_previousShowingDownloadedOnly : true);
  }
  updateHeaderView();
  if (editing != was) updateFooterView();
  if (auto footer = std::dynamic_pointer_cast<EDMaterialTableFooter>(table->tableFooterView()))
    footer->setSelected(m_showingDownloadedOnly);
  updateNoContentView();
}

std::shared_ptr<EDMaterial> EDMaterialsViewController::materialAtIndexPath(const NSIndexPath &indexPath) {
  auto controller = fetchedResultsController();
  if (!controller || indexPath.section() != 0) return nullptr;
  const auto &objects = controller->fetchedObjects();
  if (objects.empty() || indexPath.row() < 0 || NSUInteger(indexPath.row()) >= objects.size()) return nullptr;
  return std::dynamic_pointer_cast<EDMaterial>(objects[size_t(indexPath.row())]);
}

EDMaterialCellPtr EDMaterialsViewController::cellForRow(const NSIndexPath &indexPath) {
  return std::dynamic_pointer_cast<EDMaterialCell>(tableView()->cellForRowAtIndexPath(indexPath));
}

void EDMaterialsViewController::configureCellAtIndexPathWithObject(const UITableViewCellPtr &cell, const NSIndexPath &,
                                                                   const NSManagedObjectPtr &object) {
  auto row = std::dynamic_pointer_cast<EDMaterialCell>(cell);
  if (!row) return;
  row->setCellStyle(cellStyle());
  row->setData(EDMaterialCellData::cellDataWithMaterial(std::dynamic_pointer_cast<EDMaterial>(object)));
  row->setDelegate(selfPtr());
  row->setEnableContentHighlighting(false);
}

bool EDMaterialsViewController::canEditRowAtIndexPath(const UITableViewPtr &, const NSIndexPath &indexPath) {
  auto material = materialAtIndexPath(indexPath);
  return material && material->isDownloaded() && material->materialType() != QLatin1String("app");
}

UITableViewCellEditingStyle EDMaterialsViewController::editingStyleForRowAtIndexPath(const UITableViewPtr &,
                                                                                     const NSIndexPath &indexPath) {
  auto material = materialAtIndexPath(indexPath);
  return material && material->isDownloaded() ? UITableViewCellEditingStyleDelete : UITableViewCellEditingStyleNone;
}

void EDMaterialsViewController::willBeginEditingRowAtIndexPath(const UITableViewPtr &, const NSIndexPath &) {}
void EDMaterialsViewController::didEndEditingRowAtIndexPath(const UITableViewPtr &,
                                                            const std::optional<NSIndexPath> &) {}

void EDMaterialsViewController::didSelectRowAtIndexPath(const UITableViewPtr &table, const NSIndexPath &indexPath) {
  if (isEditing()) {
    if (auto d = selectionDelegate())
      d->materialsViewControllerDidSelectNumItems(this, NSUInteger(table->indexPathsForSelectedRows().size()));
    return;
  }
  table->deselectRowAtIndexPathAnimated(indexPath, false);
  auto cell = cellForRow(indexPath);
  if (!cell) return;
  if (cell->isShowingConfirmationButton()) {
    cell->clearConfirmationButtonAsNeeded();
    return;
  }
  if (cell->isEnabled())
    if (auto d = selectionDelegate()) d->materialsViewControllerDidSelectCell(this, cell);
}

void EDMaterialsViewController::didDeselectRowAtIndexPath(const UITableViewPtr &table, const NSIndexPath &) {
  if (!isEditing()) return;
  if (auto d = selectionDelegate())
    d->materialsViewControllerDidSelectNumItems(this, NSUInteger(table->indexPathsForSelectedRows().size()));
}

void EDMaterialsViewController::materialCellDidTapInfoButton(EDMaterialCell *cell, UIButton *) {
  if (EDMaterialsViewController_pad())
    presentPopoverForMaterialCell(cell);
  else
    presentMaterialDetailViewController(cell);
}

void EDMaterialsViewController::presentMaterialDetailViewController(EDMaterialCell *cell) {
  auto detail = std::make_shared<EDMaterialDetailViewController>();
  detail->setMaterial(cell->material());
  detail->setDetailDelegate(std::static_pointer_cast<EDMaterialInfoViewDelegate>(selfPtr()));
  if (auto navigation = navigationController()) navigation->pushViewControllerAnimated(detail, true);
}

void EDMaterialsViewController::presentPopoverForMaterialCell(EDMaterialCell *cell) {
  if (!cell) return;
  m_infoPopover.presentFromCell(cell->material(), std::static_pointer_cast<UIView>(cell->shared_from_this()),
                                cell->infoButton(), std::static_pointer_cast<EDMaterialInfoViewDelegate>(selfPtr()),
                                std::static_pointer_cast<UIPopoverControllerDelegate>(selfPtr()));
  popoverStateChanged();
}

void EDMaterialsViewController::popoverStateChanged() {
  if (auto foundation = foundationController()) foundation->updateCurrentUIContext();
}

void EDMaterialsViewController::popoverControllerDidDismissPopover(const UIPopoverControllerPtr &) {
  m_infoPopover.drop();
  popoverStateChanged();
}

bool EDMaterialsViewController::infoPopoverVisible() const { return m_infoPopover.isVisible(); }

std::shared_ptr<EDMaterial> EDMaterialsViewController::materialDisplayedInPopover() const {
  return m_infoPopover.displayedMaterial();
}

void EDMaterialsViewController::infoDoneAction() {
  if (m_infoPopover.dismiss(true)) popoverStateChanged();
  if (presentedViewController()) dismissViewControllerAnimatedCompletion(true);
}

void EDMaterialsViewController::materialCellDidTapPlayPauseButton(EDMaterialCell *cell, UIButton *) {
  const auto player = QVAVPlayer::sharedPlayer();
  if (!player) return;
  const auto root = EDRootViewController::sharedInstance();
  const QVAVPlayer::State state = player->state();
  if (state != QVAVPlayer::Stopped && root->isPlayingMaterial(cell->material())) {
    if (state == QVAVPlayer::Paused)
      player->play();
    else if (state == QVAVPlayer::Playing)
      player->pause();
    return;
  }
  root->presentMaterial(cell->material());
}

void EDMaterialsViewController::materialCellDidTapDownloadButton(EDMaterialCell *cell, UIButton *) {
  auto material = cell->material();
  if (!material) return;
  if (!EDUtil::allowExplicitMaterial() && material->isExplicit()) return;
  auto downloader = EDMaterialDownloader::sharedInstance();
  if (material->isPurchaseable())
    downloader->addPurchaseWithMaterial(material);
  else if (material->isDownloadable())
    downloader->addDownloadWithMaterial(material, false);
  else if (auto d = selectionDelegate())
    d->materialsViewControllerDidSelectCell(this, std::static_pointer_cast<EDMaterialCell>(cell->shared_from_this()));
}

void EDMaterialsViewController::materialCellDidTapCancelDownloadButton(EDMaterialCell *cell, UIButton *) {
  if (cell->material()) EDMaterialDownloader::sharedInstance()->cancelDownloadForMaterial(cell->material());
}

void EDMaterialsViewController::materialInfoViewMarkAsWatched(EDMaterialInfoView *view) {
  EDMaterialManager::sharedInstance()->markAsWatched(view->material());
  tableView()->reloadData();
}

void EDMaterialsViewController::materialInfoViewMarkAsUnwatched(EDMaterialInfoView *view) {
  EDMaterialManager::sharedInstance()->markAsUnwatched(view->material());
  tableView()->reloadData();
}

void EDMaterialsViewController::materialInfoViewDownloadMaterial(EDMaterialInfoView *view) {
  if (m_infoPopover.dismiss(true)) popoverStateChanged();
  if (view->material()) EDMaterialDownloader::sharedInstance()->addDownloadWithMaterial(view->material(), false);
}

bool EDMaterialsViewController::materialInfoViewDeleteConfirmedMaterial(EDMaterialInfoView *view) {
  if (m_infoPopover.dismiss(true))
    popoverStateChanged();
  else if (auto navigation = navigationController()) {
    if (std::dynamic_pointer_cast<EDMaterialDetailViewController>(navigation->topViewController()) &&
        !(m_course && m_course->subscribed()))
      navigation->popViewControllerAnimated(true);
  }
  auto material = view->material();
  if (material) {
    const auto course = material->course();
    deleteMaterialAndRemoveEmptyCourse(material, course ? course->objectID() : nullptr);
  }
  return true;
}

void EDMaterialsViewController::deleteMaterialAndRemoveEmptyCourse(const std::shared_ptr<EDMaterial> &material,
                                                                   const NSManagedObjectIDPtr &courseObjectID) {
  EDMaterialManager::sharedInstance()->deleteMaterialFromDevice(material);
  if (auto library = EDCourseLibrary::sharedInstance()) library->autoRemoveEmptyCoursesInSet({courseObjectID});
  dropRemovedCourse();
}

void EDMaterialsViewController::dropRemovedCourse() {
  if (!m_course) return;
  const auto context = m_course->managedObjectContext();
  NSErrorPtr error;
  const bool gone = m_course->isDeleted() || !context || !m_course->objectID() ||
                    !context->existingObjectWithID(m_course->objectID(), &error);
  if (!gone) return;
  // The course was removed with its last downloaded material: nothing here may use it again.
  NSLog(QStringLiteral("materials: the open collection was removed; showing the library"));
  if (const auto &card = m_infoPopover.infoView()) card->setMaterial(nullptr);
  m_course.reset();
  if (isViewLoaded()) {
    tableView()->setTableHeaderView(nullptr);
    tableView()->setTableFooterView(nullptr);
    tableView()->reloadData();
  }
  EDRootViewController::sharedInstance()->presentLibrary(true);
}

void EDMaterialsViewController::controllerDidChangeContent(NSFetchedResultsController *controller) {
  EDCoreDataTableViewController::controllerDidChangeContent(controller);
  dropRemovedCourse();
}

void EDMaterialsViewController::materialInfoViewWantsToGoToStoreNow(EDMaterialInfoView *view) {
  if (m_infoPopover.dismiss(false)) popoverStateChanged();
  auto material = view->material();
  if (!material) return;
  if (!EDMaterialsViewController_pad() && presentedViewController())
    dismissViewControllerAnimatedCompletion(
        true, [material] { EDRootViewController::sharedInstance()->presentStoreSheet(material); });
  else
    EDRootViewController::sharedInstance()->presentStoreSheet(material);
}

void EDMaterialsViewController::didTapOnUrl(const NSURL &url) { UIApplication::sharedApplication()->openURL(url); }

void EDMaterialsViewController::pushStorePageForMaterial(const std::shared_ptr<EDMaterial> &material,
                                                         const std::shared_ptr<UINavigationController> &navigation) {
  if (!material || !navigation) return;
  KSMutableURLRequestProperties properties(NSURL::URLWithString(material->storeURL()));
  properties.setAllowedRetryCount(0);
  properties.setTimeoutInterval(15);
  properties.setClientIdentifier(QStringLiteral("Lumora"));
  auto page = std::make_shared<KUStorePageViewController>();
  page->setURLRequestProperties(properties);
  if (UIDevice::currentDevice()->orientation() != UIDeviceOrientationPortrait)
    UIViewController::attemptRotationToDeviceOrientation();
  navigation->pushViewControllerAnimated(page, true);
}

void EDMaterialsViewController::didTapOnMaterial(const std::shared_ptr<EDMaterial> &material) {
  if (!material) return;
  const bool pad = EDMaterialsViewController_pad();
  if (material->isViewable()) {
    if (pad) m_infoPopover.dismiss(false);
    EDRootViewController::sharedInstance()->presentMaterial(material);
    return;
  }
  if (!material->isPodcastEpisode() && !material->storeURL().isEmpty()) {
    if (!pad) {
      pushStorePageForMaterial(material, navigationController());
    } else {
      // The tablet shows it as the row tap does.
      m_infoPopover.dismiss(false);
      EDRootViewController::sharedInstance()->presentStoreSheet(material);
    }
    return;
  }
  if (material->isDownloadable() && material->canInitiateDownload()) {
    EDMaterialDownloader::sharedInstance()->addDownloadWithMaterial(material, false);
    EDRootViewController::sharedInstance()->presentMaterial(material);
  }
}

void EDMaterialsViewController::commitEditingStyleForRowAtIndexPath(const UITableViewPtr &table,
                                                                    UITableViewCellEditingStyle style,
                                                                    const NSIndexPath &indexPath) {
  if (style != UITableViewCellEditingStyleDelete) return;
  auto material = materialAtIndexPath(indexPath);
  if (!material) return;
  const NSInteger before = table->numberOfRowsInSection(indexPath.section());
  const auto course = material->course();
  deleteMaterialAndRemoveEmptyCourse(material, course ? course->objectID() : nullptr);
  if (!m_course) return;
  if (table->numberOfRowsInSection(indexPath.section()) == before) {
    table->beginUpdates();
    table->reloadRowsAtIndexPathsWithRowAnimation({indexPath}, UITableViewRowAnimationNone);
    table->endUpdates();
  }
}

void EDMaterialsViewController::removeSelectedRows() {
  std::vector<std::shared_ptr<EDMaterial>> materials;
  for (const NSIndexPath &path : tableView()->indexPathsForSelectedRows())
    if (auto material = materialAtIndexPath(path)) materials.push_back(material);
  if (!materials.empty()) {
    for (const auto &material : materials)
      EDMaterialManager::sharedInstance()->deleteMaterialFromDevice(material);
    if (auto library = EDCourseLibrary::sharedInstance())
      library->autoRemoveEmptyCoursesInSet({m_course ? m_course->objectID() : nullptr});
    dropRemovedCourse();
  }
  tableView()->reloadData();
}

void EDMaterialsViewController::selectNoRows() {
  const auto table = tableView();
  for (NSInteger s = 0; s < table->numberOfSections(); ++s)
    for (NSInteger r = 0; r < table->numberOfRowsInSection(s); ++r)
      table->deselectRowAtIndexPathAnimated(NSIndexPath::indexPathForRow(r, s), false);
  updateSelectionCount();
}

void EDMaterialsViewController::selectAllRows() {
  selectNoRows();
  const auto table = tableView();
  for (NSInteger s = 0; s < table->numberOfSections(); ++s)
    for (NSInteger r = 0; r < table->numberOfRowsInSection(s); ++r)
      table->selectRowAtIndexPathAnimatedScrollPosition(NSIndexPath::indexPathForRow(r, s), true,
                                                        UITableViewScrollPositionNone);
  updateSelectionCount();
}

void EDMaterialsViewController::updateSelectionCount() {
  if (auto d = selectionDelegate())
    d->materialsViewControllerDidSelectNumItems(this, NSUInteger(tableView()->indexPathsForSelectedRows().size()));
}

void EDMaterialsViewController::materialSettingsViewMarkAllWatched(EDMaterialsSettingsView *) { markAll(2); }
void EDMaterialsViewController::materialSettingsViewMarkAllUnwatched(EDMaterialsSettingsView *) { markAll(0); }

void EDMaterialsViewController::markAll(NSInteger viewed) {
  const auto table = tableView();
  for (NSInteger s = 0; s < table->numberOfSections(); ++s)
    for (NSInteger r = 0; r < table->numberOfRowsInSection(s); ++r)
      if (auto material = materialAtIndexPath(NSIndexPath::indexPathForRow(r, s))) material->setViewed(viewed);
  if (m_course && m_course->managedObjectContext()) {
    const auto context = m_course->managedObjectContext();
    NSErrorPtr error;
    if (!context->save(&error)) {
      // The rows must show what is stored, not what could not be kept.
      QV::logRecursively(error);
      context->rollback();
    }
  }
  table->reloadData();
}

void EDMaterialsViewController::openWithUINavigationURL(const QVariantMap &navigation) {
  if (EDMaterialsViewController_pad() && isViewLoaded() && tableView()->numberOfSections() > 0) {
    completeUINavigation(navigation);
    return;
  }
  m_uiNavigationURL = navigation;
  reloadData();
}

void EDMaterialsViewController::completeUINavigation(const QVariantMap &navigation) {
  const QString materialID = navigation.value(QStringLiteral("materialID")).toString();
  const auto table = tableView();
  if (!materialID.isEmpty() && table->numberOfSections() > 0) {
    const NSInteger rows = table->numberOfRowsInSection(0);
    for (NSInteger r = 0; r < rows; ++r) {
      const NSIndexPath path = NSIndexPath::indexPathForRow(r, 0);
      auto material = materialAtIndexPath(path);
      if (!material || material->materialID() != materialID) continue;
      table->scrollToRowAtIndexPathAtScrollPositionAnimated(path, UITableViewScrollPositionMiddle, false);
      table->layoutIfNeeded();
      auto cell = cellForRow(path);
      if (!EDMaterialsViewController_pad() || (isVisible() && cell)) {
        if (cell && cell->infoButton()->isHidden()) {
          cell->setEnableContentHighlighting(true);
          cell->setNeedsLayout();
        } else if (cell) {
          materialCellDidTapInfoButton(cell.get(), cell->infoButton().get());
        }
      } else {
        m_presentPopoverForMaterialAtIndexPath = path;
      }
      break;
    }
  }
  if (const auto search = EDSearchViewController::sharedController())
    if (const auto session = search->recentSearchSession()) session->setSuspendClearingSearchURL(false);
}

void EDMaterialsViewController::headerMoreWasTapped(EDLegacyMaterialTableHeaderView *header) {
  tableView()->setTableHeaderView(std::static_pointer_cast<UIView>(header->shared_from_this()));
}

void EDMaterialsViewController::headerWasTapped(EDLegacyMaterialTableHeaderView *header) {
  if (EDMaterialsViewController_pad()) return;
  if (auto d = selectionDelegate()) d->materialsViewControllerDidSelectHeader(this, header->course());
}

void EDMaterialsViewController::handleEnterForeground() {
  if (!isViewLoaded()) return;
  for (const auto &cell : tableView()->visibleCells()) {
    auto row = std::dynamic_pointer_cast<EDMaterialCell>(cell);
    if (!row || !row->material()) continue;
    const bool enabled = !(row->material()->isExplicit() && !EDExplicitContentAllowed());
    row->setEnabled(enabled);
    row->downloadButton()->layer()->setOpacity(enabled ? 1.0 : 0.0);
    row->downloadButton()->setEnabled(enabled);
  }
}

void EDMaterialsViewController::applicationDidEnterBackground() {
  m_PaginetStoreRestrictionOnBackground = EDBookstoreAllowed();
}

void EDMaterialsViewController::applicationWillEnterForeground() {
  if (isVisible() && EDBookstoreAllowed() != m_PaginetStoreRestrictionOnBackground) tableView()->reloadData();
}
