#include "Controllers/Player/EDAVNoteListViewController.h"

#include "AV/QVAVPlayer.h"
#include "AssetsEngine/AEAnnotation.h"
#include "AssetsEngine/AEAnnotationProvider.h"
#include "CloudSync/AEAnnotationThumbnailAttachmentResolver.h"
#include "CloudSync/EDCloudSyncManager.h"
#include "Controllers/Notes/EDNoNotesView.h"
#include "Controllers/Player/EDAVViewController.h"
#include "Model/EDEnhancedCourse.h"
#include "Model/EDMaterial.h"
#include "Network/LMRImageUtils.h"
#include "Network/LMRQXSession.h"
#include "Shell/Tables/EDTableView.h"
#include "Shell/Theme/EDThemeNotebook.h"
#include "Sync/EDMaterialManager.h"
#include "Teacher/LMRMaterial.h"

#include "Device/QVDevice.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/dispatch.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UINavigationController.h"

#include "Foundation/NSObjCRuntimeOverlays.h"
#include "Foundation/NSWritableKeys.h"
#include <cmath>
#include <limits>
#include <optional>

// Read by the accessibility overlays.
NS_READABLE_KEYS(EDAVNoteListViewController,
                 {"_preventAutoScroll", [](const EDAVNoteListViewController &o) { return o.preventAutoScroll(); }});
NS_WRITABLE_KEYS(EDAVNoteListViewController, {"_preventAutoScroll", [](EDAVNoteListViewController &o, bool prevent) {
                                                o.setPreventAutoScroll(prevent);
                                              }});

qint32 EDAVNoteListViewController::millisecondsForTime(double seconds) {
  if (!std::isfinite(seconds)) return 0;
  const double ms = std::trunc(seconds * 1000.0);
  if (ms >= double(std::numeric_limits<qint32>::max())) return std::numeric_limits<qint32>::max();
  if (ms <= double(std::numeric_limits<qint32>::min())) return std::numeric_limits<qint32>::min();
  return qint32(ms);
}

EDAVNoteListViewControllerPtr EDAVNoteListViewController::make() {
  return QVViewController::make<EDAVNoteListViewController>();
}

EDAVNoteListViewController::EDAVNoteListViewController(Token token) : EDCoreDataTableViewController(token) {
  setCellClass<EDAVNoteCell>();
}

const std::shared_ptr<AEAnnotationThumbnailAttachmentResolver> &EDAVNoteListViewController::thumbnailResolver() {
  // Made at the first video row, so that a list that shows none reaches no shared manager.
  if (!m_thumbnailResolver) {
    const auto manager = EDMaterialManager::sharedInstance();
    const auto sync = EDCloudSyncManager::sharedInstance();
    m_thumbnailResolver = AEAnnotationThumbnailAttachmentResolver::initWithImageCache(
        manager ? manager->imageCache() : nullptr, sync ? sync->cloudSyncController() : nullptr,
        QVAVPlayer::sharedPlayer());
    m_thumbnailResolver->setAnnotationProvider(AEAnnotationProvider::sharedInstance());
  }
  return m_thumbnailResolver;
}

EDAVNoteListViewController::~EDAVNoteListViewController() {
  if (m_releaseTimer) m_releaseTimer->invalidate();
}

EDAVNoteListViewControllerPtr EDAVNoteListViewController::selfPtr() {
  return std::static_pointer_cast<EDAVNoteListViewController>(shared_from_this());
}

bool EDAVNoteListViewController::canTakeNotes() const {
  return !m_options.value(QStringLiteral("assetID")).toString().isEmpty();
}

bool EDAVNoteListViewController::isTeacherCourse() const { return bool(teacherMaterial()); }

std::shared_ptr<EDMaterial> EDAVNoteListViewController::studentMaterial() const {
  const QVariant value = m_options.value(QStringLiteral("material"));
  return value.canConvert<NSManagedObjectPtr>() ? std::dynamic_pointer_cast<EDMaterial>(value.value<NSManagedObjectPtr>())
                                                : nullptr;
}

std::shared_ptr<LMRMaterial> EDAVNoteListViewController::teacherMaterial() const {
  const QVariant value = m_options.value(QStringLiteral("material"));
  return value.canConvert<LMRModelObjectPtr>() ? std::dynamic_pointer_cast<LMRMaterial>(value.value<LMRModelObjectPtr>())
                                               : nullptr;
}

std::shared_ptr<EDEnhancedCourse> EDAVNoteListViewController::course() const {
  if (isTeacherCourse()) {
    const auto session = LMRQXSession::sharedInstance();
    return session ? session->studentCourse() : nullptr;
  }
  const auto material = studentMaterial();
  return material ? std::dynamic_pointer_cast<EDEnhancedCourse>(material->course()) : nullptr;
}

// MARK: - Fetch

NSManagedObjectContextPtr EDAVNoteListViewController::managedObjectContextForController(EDCoreDataTableViewController *) {
  return m_context;
}

QString EDAVNoteListViewController::entityNameForController(EDCoreDataTableViewController *) {
  return AEAnnotation::entityName;
}

// The same predicate object while the asset ID stays: every row's lookup asks for it, and the
// table controller takes an identical object as unchanged without formatting the two to compare.
NSPredicatePtr EDAVNoteListViewController::predicateForController(EDCoreDataTableViewController *) {
  const QString assetID = m_options.value(QStringLiteral("assetID")).toString();
  if (!m_predicate || m_predicateAssetID != assetID) {
    m_predicate = AEAnnotation::predicateForAnnotationsWithAssetID(assetID, false);
    m_predicateAssetID = assetID;
  }
  return m_predicate;
}

std::optional<std::vector<NSSortDescriptorPtr>>
EDAVNoteListViewController::sortDescriptorsForController(EDCoreDataTableViewController *) {
  return std::vector<NSSortDescriptorPtr>{
      NSSortDescriptor::sortDescriptorWithKey(QStringLiteral("plLocationRangeStart"), true)};
}

std::optional<NSUInteger> EDAVNoteListViewController::fetchBatchSizeForController(EDCoreDataTableViewController *) {
  return 10;
}

AEAnnotationPtr EDAVNoteListViewController::noteAtRow(NSInteger row) {
  const auto controller = fetchedResultsController();
  if (!controller || row < 0 || NSUInteger(row) >= controller->fetchedObjects().size()) return nullptr;
  return std::dynamic_pointer_cast<AEAnnotation>(controller->fetchedObjects()[NSUInteger(row)]);
}

bool EDAVNoteListViewController::save(const QString &what) {
  if (!m_context) return false;
  if (AEAnnotationProvider::sharedInstance()->saveManagedObjectContext(m_context)) return true;
  NSLog(QStringLiteral("The audio/video note could not be saved (%@)."), what);
  return false;
}

// MARK: - Taking, stepping, deleting

const EDNoteDrilldownViewControllerPtr &EDAVNoteListViewController::drilldownVC() {
  if (!m_drilldownVC) {
    m_drilldownVC = EDNoteDrilldownViewController::make();
    m_drilldownVC->setCourse(course());
    m_drilldownVC->setDelegate(std::static_pointer_cast<EDNoteDrilldownViewControllerDelegate>(selfPtr()));
    m_drilldownVC->setFromAVNoteList(true);
    m_drilldownVC->setFromVideoPlayer(true);
    m_drilldownVC->setTeacherMode(isTeacherCourse());
  }
  return m_drilldownVC;
}

void EDAVNoteListViewController::takeNote(const std::shared_ptr<AEAnnotation> &given) {
  AEAnnotationPtr note = given;
  if (!note) {
    if (!canTakeNotes()) {
      if (!m_loggedNoAssetID) NSLog(QStringLiteral("No notes can be taken: the material has no asset ID."));
      m_loggedNoAssetID = true;
      return;
    }
    note = AEAnnotation::insertAnnotationWithAssetID(m_options.value(QStringLiteral("assetID")).toString(),
                                                     QString::fromLatin1(kCreatorIdentifier), QString(), m_context);
    if (!note) return;
    const auto player = QVAVPlayer::sharedPlayer();
    note->setPlLocationRangeStart(QVariant(qlonglong(millisecondsForTime(player ? player->currentTime() : 0))));
    note->setAnnotationModificationDate(NSDate::date());
    save(QStringLiteral("a new note"));
  }
  const auto &page = drilldownVC();
  page->saveYourNote(false);
  page->setNote(note);
  const auto controller = fetchedResultsController();
  if (controller && controller->fetchedObjects().empty()) performFetch();
  if (controller)
    if (const auto path = controller->indexPathForObject(note)) setSelectedIndexPath(*path);
  if (!QVDeviceIsPadIdiom())
    NSNotificationCenter::defaultCenter()->postNotificationName(EDAVViewControllerExpandNoteNotification, this);
  if (const auto navigation = navigationController(); navigation && navigation->topViewController() != page)
    navigation->pushViewControllerAnimated(page, true);
  updateEnable();
}

NSInteger EDAVNoteListViewController::rowOfOpenNote() {
  const auto controller = fetchedResultsController();
  const auto note = m_drilldownVC ? m_drilldownVC->note() : nullptr;
  if (!controller || !note) return NSNotFound;
  const auto path = controller->indexPathForObject(note);
  return path ? path->row() : NSNotFound;
}

void EDAVNoteListViewController::onUpDownButtonClick(NSInteger step) {
  const auto controller = fetchedResultsController();
  if (!controller) return;
  const NSInteger n = NSInteger(controller->fetchedObjects().size());
  const NSInteger r = rowOfOpenNote();
  if (r == NSNotFound) return;
  const NSInteger target = r + step;
  if (target < 0 || target >= n) return;
  drilldownVC()->saveYourNote(false);
  drilldownVC()->setNote(noteAtRow(target));
  setSelectedIndexPath(NSIndexPath::indexPathForRow(target, 0));
  updateEnable();
}

void EDAVNoteListViewController::onBackButtonClick() {
  if (const auto navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

void EDAVNoteListViewController::deleteCurrentNote() {
  const auto navigation = navigationController();
  if (!m_drilldownVC || !navigation || navigation->topViewController() != m_drilldownVC) return;
  navigation->popToViewControllerAnimated(selfPtr(), true);
  m_drilldownVC->deleteYourNote();
  m_drilldownVC->setNote(nullptr);
}

const UIViewPtr &EDAVNoteListViewController::updownControlForDetailNotes() {
  if (!m_updownControl) {
    const auto item = EDThemeNotebook::sharedTheme()->upDownSwitcherItemWithTarget(
        std::static_pointer_cast<UIActionTarget>(selfPtr()), QStringLiteral("onUpButtonClick:"),
        QStringLiteral("onDownButtonClick:"));
    m_updownControl = item->customView();
    m_updownControl->setFrame(CGRectMake(0, 5, 85, 25));
    updateEnable();
  }
  return m_updownControl;
}

UIButtonPtr EDAVNoteListViewController::previousButton() const {
  return m_updownControl && !m_updownControl->subviews().empty()
             ? std::dynamic_pointer_cast<UIButton>(m_updownControl->subviews().front())
             : nullptr;
}

UIButtonPtr EDAVNoteListViewController::nextButton() const {
  return m_updownControl && m_updownControl->subviews().size() > 1
             ? std::dynamic_pointer_cast<UIButton>(m_updownControl->subviews()[1])
             : nullptr;
}

void EDAVNoteListViewController::updateEnable() {
  const auto previous = previousButton(), next = nextButton();
  if (!previous || !next) return;
  const NSInteger row = rowOfOpenNote();
  if (row == NSNotFound) {
    previous->setEnabled(false);
    next->setEnabled(false);
    return;
  }
  const auto controller = fetchedResultsController();
  const NSInteger n = controller ? NSInteger(controller->fetchedObjects().size()) : 0;
  previous->setEnabled(row > 0);
  next->setEnabled(n != 0 && n != row + 1);
}

// MARK: - Following playback

NSInteger EDAVNoteListViewController::nearestRowForTime(double t) {
  const auto controller = fetchedResultsController();
  if (!controller) return -1;
  const auto player = QVAVPlayer::sharedPlayer();
  double best = player ? player->duration() : std::nan("");
  NSInteger chosen = -1;
  const auto &notes = controller->fetchedObjects();
  const NSUInteger n = notes.size();
  const auto stampAt = [&](NSUInteger i) -> std::optional<double> {
    const auto note = std::dynamic_pointer_cast<AEAnnotation>(notes[i]);
    if (!note) return std::nullopt;
    return note->AVTimeStamp();
  };
  // Sorted by time, the distances fall while the stamps are not past t: the walk would go through
  // all of those, so it starts at the last of them, found by halving (a tick of an hour's notes
  // otherwise reads half of them).
  NSUInteger from = 0;
  const std::optional<double> first = n > 0 ? stampAt(0) : std::nullopt;
  if (first && !std::isnan(t) && std::fabs(t - *first) <= best) {
    NSUInteger low = 0, high = n; // the first stamp past t lies in [low, high]
    bool sound = true;
    while (low < high && sound) {
      const NSUInteger mid = low + (high - low) / 2;
      const std::optional<double> stamp = stampAt(mid);
      if (!stamp || std::isnan(*stamp)) sound = false;
      else if (*stamp > t) high = mid;
      else low = mid + 1;
    }
    if (sound && low > 0) {
      from = low;
      chosen = NSInteger(low - 1);
      best = std::fabs(t - *stampAt(low - 1));
    }
  }
  // Sorted by time: the first note farther than its predecessor ends the walk; ties go on.
  for (NSUInteger i = from; i < n; ++i) {
    const std::optional<double> stamp = stampAt(i);
    if (!stamp) break;
    const double d = std::fabs(t - *stamp);
    if (!(d <= best)) break;
    chosen = NSInteger(i);
    best = d;
  }
  return chosen;
}

void EDAVNoteListViewController::scrollToTime(double t) {
  if (!isViewLoaded()) return;
  const auto table = tableView();
  if (table->isDragging() || table->isDecelerating() || !isVisible()) return;
  const NSInteger chosen = nearestRowForTime(t);
  if (chosen < 0) return;
  const NSIndexPath path = NSIndexPath::indexPathForRow(chosen, 0);
  table->selectRowAtIndexPathAnimatedScrollPosition(path, true, UITableViewScrollPositionNone);
  if (!m_preventAutoScroll) table->scrollToRowAtIndexPathAtScrollPositionAnimated(path, UITableViewScrollPositionMiddle, true);
}

void EDAVNoteListViewController::clearPreventAutoScroll() {
  NSOverlayDispatch<void()>(*this, NS_SELECTOR("clearPreventAutoScroll"), [&] { m_preventAutoScroll = false; });
}

void EDAVNoteListViewController::scrollViewDidEndDraggingWillDecelerate(const UIScrollViewPtr &, bool) {
  m_preventAutoScroll = true;
  if (m_releaseTimer) m_releaseTimer->invalidate();
  const std::weak_ptr<EDAVNoteListViewController> weak = selfPtr();
  m_releaseTimer = NSTimer::scheduledTimerWithTimeInterval(15.0, false, [weak](const NSTimerPtr &) {
    if (const auto list = weak.lock()) list->clearPreventAutoScroll();
  });
}

// MARK: - Rows

void EDAVNoteListViewController::configureCellAtIndexPathWithObject(const UITableViewCellPtr &cell, const NSIndexPath &,
                                                                    const NSManagedObjectPtr &object) {
  const auto av = std::dynamic_pointer_cast<EDAVNoteCell>(cell);
  const auto note = std::dynamic_pointer_cast<AEAnnotation>(object);
  if (!av || !note) return;
  av->setDelegate(std::static_pointer_cast<EDAVNoteCellDelegate>(selfPtr()));
  av->setShowOnlyDateAndTime(true);
  const auto data = EDNoteCellData::cellDataWithNote(note);
  data->setCourse(course());
  av->setTeacherMode(isTeacherCourse());
  av->setData(data);
}

std::optional<CGFloat> EDAVNoteListViewController::heightForRowAtIndexPath(const UITableViewPtr &tableView,
                                                                           const NSIndexPath &indexPath) {
  const auto note = noteAtRow(indexPath.row());
  return EDAVNoteCell::heightForText(note ? note->annotationNote() : QString(), tableView->bounds().size.width);
}

std::optional<NSIndexPath> EDAVNoteListViewController::willSelectRowAtIndexPath(const UITableViewPtr &tableView,
                                                                                const NSIndexPath &indexPath) {
  if (const auto selected = tableView->indexPathForSelectedRow()) tableView->deselectRowAtIndexPathAnimated(*selected, false);
  return indexPath;
}

void EDAVNoteListViewController::didSelectRowAtIndexPath(const UITableViewPtr &, const NSIndexPath &indexPath) {
  if (const auto note = noteAtRow(indexPath.row())) takeNote(note);
}

bool EDAVNoteListViewController::canEditRowAtIndexPath(const UITableViewPtr &, const NSIndexPath &) { return true; }

UITableViewCellEditingStyle EDAVNoteListViewController::editingStyleForRowAtIndexPath(const UITableViewPtr &,
                                                                                      const NSIndexPath &) {
  return UITableViewCellEditingStyleDelete;
}

void EDAVNoteListViewController::commitEditingStyleForRowAtIndexPath(const UITableViewPtr &,
                                                                     UITableViewCellEditingStyle style,
                                                                     const NSIndexPath &indexPath) {
  if (style != UITableViewCellEditingStyleDelete) return;
  const auto note = noteAtRow(indexPath.row());
  if (!note) return;
  if (m_drilldownVC && m_drilldownVC->note() == note) m_drilldownVC->setNote(nullptr);
  // Marked deleted, not removed: the tombstone is what keeps the next sync from bringing it back.
  AEAnnotationProvider::sharedInstance()->deleteAnnotation(note);
  save(QStringLiteral("a deleted note"));
}

// MARK: - Note page and thumbnails

void EDAVNoteListViewController::noteDrilldownViewControllerDidChangeNoteContent(EDNoteDrilldownViewController *,
                                                                                const std::shared_ptr<AEAnnotation> &) {
  save(QStringLiteral("a changed note"));
}

void EDAVNoteListViewController::noteDrilldownViewControllerThumbnailForNote(EDNoteDrilldownViewController *,
                                                                            EDAVNoteCell *cell,
                                                                            const std::shared_ptr<AEAnnotation> &note) {
  thumbnailForNote(cell, note);
}

void EDAVNoteListViewController::noteDrilldownViewControllerThumbnailPressedForNote(
    EDNoteDrilldownViewController *, EDAVNoteCell *cell, const std::shared_ptr<AEAnnotation> &) {
  thumbnailPressed(cell);
}

void EDAVNoteListViewController::thumbnailForNote(EDAVNoteCell *cell, const std::shared_ptr<AEAnnotation> &note) {
  if (!cell || !note) return;
  const auto thumbnail = cell->thumbnailView();
  if (m_options.value(QStringLiteral("isVideo")).toBool()) {
    if (thumbnail->image()) return;
    const auto &resolver = thumbnailResolver();
    if (const auto cached = resolver->thumbnailForAnnotation(note)) {
      thumbnail->setImage(cached);
      cell->setNeedsLayout();
      return;
    }
    const QString uuid = note->annotationUuid();
    const auto weakCell = std::weak_ptr<UIResponder>(cell->shared_from_this());
    resolver->thumbnailForAnnotation(note, CGSizeMake(80, 80), [weakCell, uuid](const UIImagePtr &image) {
      dispatch_async(dispatch_get_main_queue(), [weakCell, uuid, image] {
        const auto shown = std::dynamic_pointer_cast<EDAVNoteCell>(weakCell.lock());
        // The row may show another note by now.
        if (!shown || !shown->data() || !shown->data()->note() || shown->data()->note()->annotationUuid() != uuid) return;
        shown->thumbnailView()->setImage(image);
        shown->setNeedsLayout();
      });
    });
    return;
  }
  if (const auto teacher = teacherMaterial()) {
    const UIImagePtr image = LMRImageUtils::imageForKey(teacher->thumbnailUrl());
    thumbnail->setImage(image ? image : teacher->defaultThumbnail());
    return;
  }
  const auto material = studentMaterial();
  if (!material) return;
  if (NSManagedObjectIDEqual(thumbnail->materialID(), material->objectID()) && thumbnail->image()) return;
  thumbnail->setMaterialIDUrlPlaceholderImage(material->objectID(), NSURL(), material->defaultThumbnail());
  thumbnail->requestLoad();
}

void EDAVNoteListViewController::thumbnailPressed(EDAVNoteCell *cell) {
  const auto data = cell ? cell->data() : nullptr;
  if (!data || !data->note()) return;
  if (const auto player = QVAVPlayer::sharedPlayer()) player->setCurrentTime(data->note()->AVTimeStamp());
}

// MARK: - Lifecycle

// An overlay call site: the accessibility overlay keeps the list from scrolling by itself.
void EDAVNoteListViewController::viewDidLoad() {
  NSOverlayDispatch<void()>(*this, NS_SELECTOR("viewDidLoad"), [&] {
    setFetchedResultsControllerSetupDelegate(
        std::static_pointer_cast<EDFetchedResultsControllerSetupDelegate>(selfPtr()));
    EDCoreDataTableViewController::viewDidLoad();
    tableView()->setAlwaysBounceVertical(true);
  });
}

void EDAVNoteListViewController::viewWillAppear(bool animated) {
  EDCoreDataTableViewController::viewWillAppear(animated);
  if (const auto navigation = navigationController()) navigation->setNavigationBarHiddenAnimated(true, animated);
  UIEdgeInsets insets = tableView()->contentInset();
  insets.bottom = 20;
  tableView()->setContentInset(insets);
}

void EDAVNoteListViewController::viewDidAppear(bool animated) {
  EDCoreDataTableViewController::viewDidAppear(animated);
  const auto empty = EDNoNotesView::make(view()->bounds());
  empty->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  empty->setNotesType(m_options.value(QStringLiteral("isVideo")).toBool() ? 8 : 7);
  tableView()->setEmptyContentView(empty);
}

bool EDAVNoteListViewController::performActionWithSenderForEvent(const QString &action,
                                                                 const std::shared_ptr<UIActionTarget> &sender,
                                                                 const std::shared_ptr<UIEvent> &event) {
  if (action == QLatin1String("onUpButtonClick:")) {
    onUpDownButtonClick(-1);
    return true;
  }
  if (action == QLatin1String("onDownButtonClick:")) {
    onUpDownButtonClick(1);
    return true;
  }
  return EDCoreDataTableViewController::performActionWithSenderForEvent(action, sender, event);
}
