#include "Controllers/Notes/EDNotesDetailListViewController.h"

#include "AssetsEngine/AEAnnotation.h"
#include "AssetsEngine/AEAnnotationProvider.h"
#include "CloudSync/AEAnnotationThumbnailAttachmentResolver.h"
#include "CloudSync/EDCloudSyncManager.h"
#include "Controllers/Notes/EDNoteDrilldownViewController.h"
#include "Controllers/Notes/EDNotesDetailViewController.h"
#include "Controllers/Search/EDSearchViewController.h"
#include "Model/EDEnhancedCourse.h"
#include "Model/EDMaterialAV.h"
#include "Shell/Navigation/EDUINavigationURL.h"
#include "Shell/Root/EDRootViewController.h"
#include "Sync/EDMaterialManager.h"

#include "Device/QVDevice.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/dispatch.h"
#include "UIKit/UINavigationController.h"

EDNotesDetailListViewControllerPtr EDNotesDetailListViewController::make() {
  return QVViewController::make<EDNotesDetailListViewController>();
}

EDNotesDetailListViewController::EDNotesDetailListViewController(Token token) : EDCoreDataTableViewController(token) {
  setCellClass<EDNoteCell>();
}

EDNotesDetailListViewController::~EDNotesDetailListViewController() {
  NSNotificationCenter::defaultCenter()->removeObserver(this);
}

EDNotesDetailListViewControllerPtr EDNotesDetailListViewController::selfPtr() {
  return std::static_pointer_cast<EDNotesDetailListViewController>(shared_from_this());
}

std::shared_ptr<EDEnhancedCourse> EDNotesDetailListViewController::course() const {
  const auto notes = std::dynamic_pointer_cast<EDNotesDetailViewController>(fetchedResultsControllerSetupDelegate());
  return notes ? notes->course() : nullptr;
}

void EDNotesDetailListViewController::setNotesType(NSInteger type) {
  m_notesType = type;
  if (!isViewLoaded()) return;
  if (const auto empty = std::dynamic_pointer_cast<EDNoNotesView>(tableView()->emptyContentView())) {
    empty->setNotesType(int32_t(type));
    tableView()->setNeedsLayout();
  }
}

AEAnnotationPtr EDNotesDetailListViewController::noteAtIndexPath(const NSIndexPath &indexPath) {
  // Asked for every row of a reload: the made controller, its predicate not compared again.
  const NSFetchedResultsControllerPtr controller =
      currentFetchedResultsController() ? currentFetchedResultsController() : fetchedResultsController();
  return std::dynamic_pointer_cast<AEAnnotation>(objectAtIndexPathIfAny(controller, indexPath));
}

// MARK: - Fetching

void EDNotesDetailListViewController::reloadData() {
  resetFetchResultsCurrent(false);
  if (isViewLoaded()) {
    performFetch();
    tableView()->reloadData();
  }
  if (!isViewLoaded()) return;
  const auto table = tableView();
  if (const auto empty = std::dynamic_pointer_cast<EDNoNotesView>(table->emptyContentView()))
    empty->setNotesType(int32_t(m_notesType));
  table->setContentInset(UIEdgeInsetsMake(numberOfRows() > 0 ? 1 : 40, 0, 0, 0));
  if (QVDeviceIsPadIdiom() && isVisible() && m_navigationURL) {
    const auto url = std::move(m_navigationURL);
    m_navigationURL.reset();
    completeUINavigation(url);
  }
}

// MARK: - Navigation URLs

void EDNotesDetailListViewController::openWithUINavigationURL(const std::shared_ptr<EDUINavigationURL> &url) {
  if (QVDeviceIsPadIdiom()) {
    m_navigationURL = url;
    reloadData();
  } else if (isVisible()) {
    completeUINavigation(url);
  } else {
    m_navigationURL = url;
  }
}

void EDNotesDetailListViewController::completeUINavigation(const std::shared_ptr<EDUINavigationURL> &url) {
  const QString noteID = url ? url->valueForParameter(QStringLiteral("noteID")) : QString();
  const auto controller = fetchedResultsController();
  if (!noteID.isEmpty() && controller && isViewLoaded()) {
    const auto sections = controller->sections();
    for (std::size_t section = 0; section < sections.size(); ++section) {
      const NSUInteger rows = sections[section]->numberOfObjects();
      for (NSUInteger row = 0; row < rows; ++row) {
        const NSIndexPath path = NSIndexPath::indexPathForRow(NSInteger(row), NSInteger(section));
        const auto note = noteAtIndexPath(path);
        if (note && note->annotationUuid() == noteID) {
          tableView()->scrollToRowAtIndexPathAtScrollPositionAnimated(path, UITableViewScrollPositionMiddle, false);
          break;
        }
      }
    }
  }
  if (const auto search = EDSearchViewController::sharedController())
    if (const auto session = search->recentSearchSession()) session->setSuspendClearingSearchURL(false);
}

// MARK: - Rows

EDTableCellClass EDNotesDetailListViewController::cellClassForRowAtIndexPath(const UITableViewPtr &,
                                                                             const NSIndexPath &indexPath) {
  const EDTableCellClass kind = EDNoteDrilldownViewController::cellClassForAnnotation(noteAtIndexPath(indexPath));
  return kind ? kind : cellClass();
}

void EDNotesDetailListViewController::configureCellAtIndexPathWithObject(const UITableViewCellPtr &cell,
                                                                         const NSIndexPath &,
                                                                         const NSManagedObjectPtr &object) {
  const auto noteCell = std::dynamic_pointer_cast<EDNoteCell>(cell);
  const auto note = std::dynamic_pointer_cast<AEAnnotation>(object);
  if (!noteCell || !note) return;
  if (const auto av = std::dynamic_pointer_cast<EDAVNoteCell>(cell))
    av->setDelegate(std::static_pointer_cast<EDAVNoteCellDelegate>(selfPtr()));
  const auto data = EDNoteCellData::cellDataWithNote(note);
  data->setCourse(course());
  noteCell->setData(data);
}

std::optional<CGFloat> EDNotesDetailListViewController::heightForRowAtIndexPath(const UITableViewPtr &tableView,
                                                                                const NSIndexPath &indexPath) {
  const auto note = noteAtIndexPath(indexPath);
  if (!note) return std::nullopt;
  const auto data = EDNoteCellData::heightDataWithNote(note);
  data->setCourse(course());
  const EDTableCellClass kind = EDNoteDrilldownViewController::cellClassForAnnotation(note);
  return data->computeSizeForBounds(tableView->bounds(), kind ? kind : cellClass()).height;
}

bool EDNotesDetailListViewController::canEditRowAtIndexPath(const UITableViewPtr &, const NSIndexPath &) { return true; }

UITableViewCellEditingStyle EDNotesDetailListViewController::editingStyleForRowAtIndexPath(const UITableViewPtr &,
                                                                                           const NSIndexPath &) {
  return UITableViewCellEditingStyleDelete;
}

void EDNotesDetailListViewController::commitEditingStyleForRowAtIndexPath(const UITableViewPtr &,
                                                                          UITableViewCellEditingStyle style,
                                                                          const NSIndexPath &indexPath) {
  if (style != UITableViewCellEditingStyleDelete) return;
  const auto note = noteAtIndexPath(indexPath);
  if (!note) return;
  const auto provider = AEAnnotationProvider::sharedInstance();
  provider->deleteAnnotation(note);
  if (!provider->saveManagedObjectContext(note->managedObjectContext()))
    NSLog(QStringLiteral("The deleted note could not be saved."));
  reloadData();
}

// MARK: - Audio and video notes

void EDNotesDetailListViewController::thumbnailForNote(EDAVNoteCell *cell, const std::shared_ptr<AEAnnotation> &note) {
  if (!cell || !note) return;
  const auto data = cell->data();
  const auto material = data ? data->material() : nullptr;
  const auto thumbnail = cell->thumbnailView();
  if (!material || !thumbnail) return;
  const auto av = std::dynamic_pointer_cast<EDMaterialAV>(material);
  if (av && av->isVideo()) {
    cell->showThumbnailFromResolver(m_thumbnailResolver, note);
    return;
  }
  if (NSManagedObjectIDEqual(thumbnail->materialID(), material->objectID()) && thumbnail->image()) {
    thumbnail->requestLoad();
    return;
  }
  thumbnail->setMaterialIDUrlPlaceholderImage(material->objectID(), NSURL(), material->defaultThumbnail());
  thumbnail->requestLoad();
}

void EDNotesDetailListViewController::thumbnailPressed(EDAVNoteCell *cell) {
  const auto data = cell ? cell->data() : nullptr;
  if (!data || !data->note()) return;
  const QString start = QString::asprintf("%f", data->note()->AVTimeStamp());
  if (const auto root = EDRootViewController::sharedInstance())
    root->presentMaterialWithStartMarkWithEndMark(data->material(), start, QString());
}

// MARK: - Lifecycle

void EDNotesDetailListViewController::viewDidLoad() {
  EDCoreDataTableViewController::viewDidLoad();
  m_noNotesView = EDNoNotesView::make(view()->bounds());
  m_noNotesView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  const auto manager = EDMaterialManager::sharedInstance();
  const auto sync = EDCloudSyncManager::sharedInstance();
  m_thumbnailResolver = AEAnnotationThumbnailAttachmentResolver::initWithImageCache(
      manager ? manager->imageCache() : nullptr, sync ? sync->cloudSyncController() : nullptr, nullptr);
}

void EDNotesDetailListViewController::viewWillAppear(bool animated) {
  EDCoreDataTableViewController::viewWillAppear(animated);
  if (QVDeviceIsPadIdiom())
    if (const auto navigation = navigationController()) navigation->setNavigationBarHiddenAnimated(true, animated);
  if (const auto selected = tableView()->indexPathForSelectedRow())
    tableView()->deselectRowAtIndexPathAnimated(*selected, animated);
  const std::weak_ptr<EDNotesDetailListViewController> weak = selfPtr();
  // Another store (a recovered or replaced file): every row is read anew.
  NSNotificationCenter::defaultCenter()->addObserver(
      this,
      [weak](const NSNotification &) {
        if (const auto self = weak.lock()) {
          self->resetFetchResultsCurrent(false);
          self->reloadData();
        }
      },
      kQVUbiquitousDataProviderDidChangePersistentStoreNotification,
      NSNotificationObject(AEAnnotationProvider::sharedInstance().get()));
}

void EDNotesDetailListViewController::viewDidAppear(bool animated) {
  EDCoreDataTableViewController::viewDidAppear(animated);
  const auto table = tableView();
  m_noNotesView->setFrame(table->bounds());
  m_noNotesView->setNotesType(int32_t(m_notesType));
  table->setEmptyContentVerticalCenteringRatio(0.2);
  table->setEmptyContentView(m_noNotesView);
  if (m_navigationURL) {
    const auto url = std::move(m_navigationURL);
    m_navigationURL.reset();
    completeUINavigation(url);
  }
}

void EDNotesDetailListViewController::viewWillDisappear(bool animated) {
  EDCoreDataTableViewController::viewWillDisappear(animated);
  NSNotificationCenter::defaultCenter()->removeObserver(this,
                                                        kQVUbiquitousDataProviderDidChangePersistentStoreNotification);
}

void EDNotesDetailListViewController::viewDidDisappear(bool animated) {
  EDCoreDataTableViewController::viewDidDisappear(animated);
  tableView()->setEmptyContentView(nullptr);
}
