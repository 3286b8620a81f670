#include "Controllers/Notes/EDNotesDetailViewController.h"

#include "AssetsEngine/AEAnnotation.h"
#include "AssetsEngine/AEAnnotationMergingContext.h"
#include "AssetsEngine/AEAnnotationProvider.h"
#include "Database/NSManagedObjectContext+QVUbiquitousDataProvider.h"
#include "Foundation/NSOperation.h"
#include "Logging/QVLogger.h"
#include "Model/EDEnhancedCourse.h"
#include "Model/EDMaterial.h"
#include "Shell/Theme/EDThemeNotebook.h"

#include "Device/QVDevice.h"
#include "Foundation/NSLocalizedString.h"
#include "Foundation/dispatch.h"
#include "UIKit/UIControl.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UIScreen.h"

namespace {
const QString kOnBack = QStringLiteral("onBackButtonClick:"), kOnUp = QStringLiteral("onUpButtonClick:"),
              kOnDown = QStringLiteral("onDownButtonClick:");
} // namespace

EDNotesDetailViewControllerPtr EDNotesDetailViewController::make() {
  return std::make_shared<EDNotesDetailViewController>();
}

EDNotesDetailViewControllerPtr EDNotesDetailViewController::selfPtr() {
  return std::static_pointer_cast<EDNotesDetailViewController>(shared_from_this());
}

EDNotesDetailViewController::~EDNotesDetailViewController() {
  const auto center = NSNotificationCenter::defaultCenter();
  for (const NSNotificationObserverToken &token : m_annotationsMOCNotificationObservers) center->removeObserver(token);
  center->removeObserver(this);
}

QStringList EDNotesDetailViewController::assetIDsForNoteType(const std::shared_ptr<EDEnhancedCourse> &course,
                                                             NSInteger type, const QString &customAssetID) {
  QStringList ids;
  if (!course) return ids;
  const auto addMaterials = [&](const char *kind) {
    for (const auto &material : course->materialsOfType(QString::fromLatin1(kind), false))
      if (material && !material->assetID().isEmpty()) ids << material->assetID();
  };
  switch (type) {
  case 0:
    ids << course->courseID();
    addMaterials("book");
    addMaterials("video");
    addMaterials("audio");
    break;
  case 1:
    ids << course->courseID();
    break;
  case 2:
  case 3:
    addMaterials("book");
    break;
  case 5:
    if (!customAssetID.isEmpty()) ids << customAssetID;
    break;
  case 6:
    addMaterials("video");
    addMaterials("audio");
    break;
  default:
    break;
  }
  return ids;
}

NSPredicatePtr EDNotesDetailViewController::predicateForNoteType(NSInteger type) {
  if (!m_course || m_course->courseID().isEmpty()) return NSPredicate::predicateWithValue(false);
  if (const NSPredicatePtr cached = m_predicateCache.value(type)) return cached;
  const NSPredicatePtr predicate = AEAnnotation::predicateForUserAnnotationsWithAssetIDInList(
      assetIDsForNoteType(m_course, type, m_customAssetID), false);
  if (type != 5) m_predicateCache.insert(type, predicate);
  return predicate;
}

bool EDNotesDetailViewController::storeNotesType(NSInteger type) {
  if (type == m_notesType) return false;
  m_notesType = type;
  return true;
}

bool EDNotesDetailViewController::storeCustomAssetID(const QString &assetID) {
  if (m_notesType == 5 && assetID == m_customAssetID) return false;
  m_customAssetID = assetID;
  m_notesType = 5;
  return true;
}

AEAnnotationPtr EDNotesDetailViewController::insertGeneralNote() {
  if (!m_course || m_course->courseID().isEmpty()) {
    QVLog(QStringLiteral("Unable to create note without courseID. Please try again later."));
    return nullptr;
  }
  const AEAnnotationPtr note = AEAnnotation::insertAnnotationWithAssetID(
      m_course->courseID(), kAEAnnotationCreatorIdentifierLumora, QString(), managedObjectContext());
  if (!note) return nullptr;
  note->setAnnotationType(1);
  // The type's setter counts as a user edit; a note nobody typed into has none and sorts last.
  note->setUserModificationDate(std::nullopt);
  const NSDate now = NSDate::date();
  note->setAnnotationCreationDate(now);
  note->setAnnotationModificationDate(now);
  return note;
}

NSManagedObjectContextPtr EDNotesDetailViewController::managedObjectContext() {
  // The saves of the store's other contexts (the note page's, the sync's) show in this list.
  if (!m_managedObjectContext) m_managedObjectContext = AENewMergingAnnotationContext(m_annotationsMOCNotificationObservers);
  return m_managedObjectContext;
}

NSManagedObjectContextPtr EDNotesDetailViewController::managedObjectContextForController(EDCoreDataTableViewController *) {
  return managedObjectContext();
}

QString EDNotesDetailViewController::entityNameForController(EDCoreDataTableViewController *) {
  return AEAnnotation::entityName;
}

NSPredicatePtr EDNotesDetailViewController::predicateForController(EDCoreDataTableViewController *) {
  return predicateForNoteType(m_notesType);
}

std::optional<std::vector<NSSortDescriptorPtr>>
EDNotesDetailViewController::sortDescriptorsForController(EDCoreDataTableViewController *) {
  // The user modification date as decimal seconds: compared by numeric value, newest first.
  return std::vector<NSSortDescriptorPtr>{NSSortDescriptor::sortDescriptorWithKey(
      QStringLiteral("futureProofing6"), false, QStringLiteral("localizedStandardCompare:"))};
}

std::optional<NSUInteger> EDNotesDetailViewController::fetchBatchSizeForController(EDCoreDataTableViewController *) {
  return 10;
}

void EDNotesDetailViewController::controllerDidReceiveDeleteForObject(EDCoreDataTableViewController *,
                                                                      const NSManagedObjectPtr &) {
  // A deletion from the note page itself happens while the page still holds its note.
  if (m_noteDrilldownViewController && m_noteDrilldownViewController->note()) return;
  const std::weak_ptr<EDNotesDetailViewController> weak = selfPtr();
  dispatch_async(dispatch_get_main_queue(), [weak] {
    if (const auto self = weak.lock()) self->onBackButtonClick(nullptr);
  });
}

// MARK: - Children

const EDNotesDetailListViewControllerPtr &EDNotesDetailViewController::notesTableViewController() {
  if (!m_notesTableViewController) {
    m_notesTableViewController = EDNotesDetailListViewController::make();
    m_notesTableViewController->setFetchedResultsControllerSetupDelegate(
        std::static_pointer_cast<EDFetchedResultsControllerSetupDelegate>(selfPtr()));
    m_notesTableViewController->setDelegate(std::static_pointer_cast<EDTableViewControllerDelegate>(selfPtr()));
  }
  return m_notesTableViewController;
}

const EDNoteDrilldownViewControllerPtr &EDNotesDetailViewController::noteDrilldownViewController() {
  if (!m_noteDrilldownViewController) {
    m_noteDrilldownViewController = EDNoteDrilldownViewController::make();
    m_noteDrilldownViewController->setDelegate(
        std::static_pointer_cast<EDNoteDrilldownViewControllerDelegate>(selfPtr()));
    m_noteDrilldownViewController->setCourse(m_course);
  }
  return m_noteDrilldownViewController;
}

void EDNotesDetailViewController::setCourse(const std::shared_ptr<EDEnhancedCourse> &course) {
  if (course == m_course) return;
  m_course = course;
  if (m_noteDrilldownViewController) m_noteDrilldownViewController->setCourse(course);
}

void EDNotesDetailViewController::setNotesType(NSInteger type) {
  if (!storeNotesType(type)) return;
  notesTableViewController()->reloadData();
  notesTableViewController()->setNotesType(type);
}

void EDNotesDetailViewController::setCustomAssetID(const QString &assetID) {
  if (!storeCustomAssetID(assetID)) return;
  notesTableViewController()->reloadData();
}

// MARK: - Moving between the list and the note page

bool EDNotesDetailViewController::isDrilledDown() const {
  const auto navigation = navigationController();
  return navigation && m_noteDrilldownViewController && navigation->topViewController() == m_noteDrilldownViewController;
}

void EDNotesDetailViewController::takeAGeneralNote() {
  if (!m_course || m_course->courseID().isEmpty()) {
    QVLog(QStringLiteral("Unable to create note without courseID. Please try again later."));
    return;
  }
  const auto &page = noteDrilldownViewController();
  if (page->note()) page->saveYourNote(true);
  const auto navigation = navigationController();
  if (navigation && isDrilledDown()) navigation->popToRootViewControllerAnimated(false);
  const AEAnnotationPtr note = insertGeneralNote();
  if (!note) return;
  page->setNote(note);
  if (navigation && navigation->topViewController() != page) navigation->pushViewControllerAnimated(page, true);
}

void EDNotesDetailViewController::tableViewControllerDidSelectCellAtIndex(EDTableViewController *,
                                                                          const UITableViewCellPtr &,
                                                                          NSUInteger index) {
  const auto note = notesTableViewController()->noteAtIndexPath(NSIndexPath::indexPathForRow(NSInteger(index), 0));
  if (!note) return;
  const auto &page = noteDrilldownViewController();
  page->setNote(note);
  const auto navigation = navigationController();
  if (!navigation || navigation->topViewController() == page) return;
  if (QVDeviceIsPadIdiom()) page->setEdgesForExtendedLayout(UIRectEdgeBottom);
  navigation->pushViewControllerAnimated(page, true);
}

void EDNotesDetailViewController::popOffDrillDown(bool backToRootIfDeleted) {
  const auto &page = noteDrilldownViewController();
  bool deleted = false;
  const bool changed = page->saveYourNote(true, &deleted);
  const AEAnnotationPtr note = page->note();
  page->setNote(nullptr);
  const auto navigation = navigationController();
  if (!navigation) return;
  if (deleted && backToRootIfDeleted) {
    navigation->popToRootViewControllerAnimated(true);
    return;
  }
  if (changed && note && !deleted) {
    const std::weak_ptr<EDNotesDetailViewController> weak = selfPtr();
    dispatch_async(dispatch_get_main_queue(), [weak, note] {
      if (const auto self = weak.lock()) self->scrollToNote(note);
    });
  }
  navigation->popViewControllerAnimated(true);
}

void EDNotesDetailViewController::scrollToNote(const AEAnnotationPtr &note) {
  const auto &list = notesTableViewController();
  if (!list->isViewLoaded()) return;
  const NSUInteger rows = list->numberOfRows();
  for (NSUInteger row = 0; row < rows; ++row) {
    const NSIndexPath path = NSIndexPath::indexPathForRow(NSInteger(row), 0);
    if (list->noteAtIndexPath(path) == note) {
      list->tableView()->scrollToRowAtIndexPathAtScrollPositionAnimated(path, UITableViewScrollPositionTop, false);
      return;
    }
  }
}

void EDNotesDetailViewController::onBackButtonClick(const UIActionTargetPtr &, bool shouldGoBackToRootIfNoteIsEmpty) {
  popOffDrillDown(shouldGoBackToRootIfNoteIsEmpty);
}

void EDNotesDetailViewController::onDeleteButtonClick(const UIActionTargetPtr &) {
  const auto navigation = navigationController();
  const auto visible = navigation ? navigation->visibleViewController() : nullptr;
  const auto &page = noteDrilldownViewController();
  page->deleteYourNote();
  page->setNote(nullptr);
  if (navigation && navigation->visibleViewController() == visible) navigation->popViewControllerAnimated(true);
}

void EDNotesDetailViewController::onUpDownButtonClick(const UIActionTargetPtr &, NSInteger delta) {
  const auto &page = noteDrilldownViewController();
  page->saveYourNote(true);
  const auto &list = notesTableViewController();
  const NSInteger selected = list->selectedIndexPath().row();
  if (selected == NSNotFound) return;
  const NSInteger row = selected + delta;
  if (row < 0 || row >= NSInteger(list->numberOfRows())) return;
  const NSIndexPath path = NSIndexPath::indexPathForRow(row, 0);
  const auto note = list->noteAtIndexPath(path);
  if (!note) return;
  page->setNote(note);
  if (note->annotationNote().isNull()) page->bringupKeyboard();
  list->setSelectedIndexPath(path);
  if (m_upDownSwitcherItem) setUpDownSegmentedControl(m_upDownSwitcherItem->customView());
  if (const auto d = delegate()) d->notesDetailViewControllerDidChangeContent(this);
}

void EDNotesDetailViewController::setUpDownSegmentedControl(const UIViewPtr &switcher) {
  if (!switcher || switcher->subviews().size() < 2) return;
  const auto previous = std::dynamic_pointer_cast<UIControl>(switcher->subviews()[0]);
  const auto next = std::dynamic_pointer_cast<UIControl>(switcher->subviews()[1]);
  if (!previous || !next) return;
  const auto &list = notesTableViewController();
  const NSIndexPath selected = list->selectedIndexPath();
  if (selected.row() == NSNotFound) {
    previous->setEnabled(false);
    next->setEnabled(false);
    return;
  }
  previous->setEnabled(selected.row() > 0 || selected.section() > 0);
  const auto table = list->tableView();
  const NSInteger sections = table->numberOfSections();
  const NSInteger rows = selected.section() < sections ? table->numberOfRowsInSection(selected.section()) : 0;
  next->setEnabled(rows > 0 && (selected.row() + 1 != rows || selected.section() + 1 != sections));
}

// MARK: - Navigation (tablet)

void EDNotesDetailViewController::willShowViewControllerAnimated(const UINavigationControllerPtr &navigationController,
                                                                 const UIViewControllerPtr &viewController, bool) {
  if (!navigationController || !viewController || navigationController->viewControllers().size() <= 1) return;
  const auto theme = EDThemeNotebook::sharedTheme();
  const auto self = std::static_pointer_cast<UIActionTarget>(selfPtr());
  const auto item = viewController->navigationItem();
  item->setLeftBarButtonItems({theme->backButtonItemWithTitle(NSLocalizedString(QStringLiteral("Notes")), self, kOnBack)});
  m_upDownSwitcherItem = theme->upDownSwitcherItemWithTarget(self, kOnUp, kOnDown);
  item->setRightBarButtonItems({m_upDownSwitcherItem});
  setUpDownSegmentedControl(m_upDownSwitcherItem->customView());
}

void EDNotesDetailViewController::didShowViewControllerAnimated(const UINavigationControllerPtr &navigationController,
                                                                const UIViewControllerPtr &, bool) {
  const bool up = !navigationController || navigationController->viewControllers().size() < 2;
  if (const auto d = delegate()) d->notesDetailViewControllerDidChangeViewController(this, up);
}

bool EDNotesDetailViewController::performActionWithSenderForEvent(const QString &action,
                                                                  const UIActionTargetPtr &sender,
                                                                  const std::shared_ptr<UIEvent> &event) {
  if (action == kOnBack) {
    onBackButtonClick(sender);
    return true;
  }
  if (action == kOnUp) {
    onUpButtonClick(sender);
    return true;
  }
  if (action == kOnDown) {
    onDownButtonClick(sender);
    return true;
  }
  return EDViewController::performActionWithSenderForEvent(action, sender, event);
}

// MARK: - The note page's reports

void EDNotesDetailViewController::noteDrilldownViewControllerDidChangeNoteContent(EDNoteDrilldownViewController *,
                                                                                  const AEAnnotationPtr &) {
  if (const auto d = delegate()) d->notesDetailViewControllerDidChangeContent(this);
}

void EDNotesDetailViewController::noteDrilldownViewControllerThumbnailForNote(EDNoteDrilldownViewController *,
                                                                              EDAVNoteCell *cell,
                                                                              const AEAnnotationPtr &note) {
  notesTableViewController()->thumbnailForNote(cell, note);
}

void EDNotesDetailViewController::noteDrilldownViewControllerThumbnailPressedForNote(EDNoteDrilldownViewController *,
                                                                                     EDAVNoteCell *cell,
                                                                                     const AEAnnotationPtr &) {
  notesTableViewController()->thumbnailPressed(cell);
}

// MARK: - Lifecycle

void EDNotesDetailViewController::loadView() {
  auto view = std::make_shared<UIView>(UIScreen::mainScreen()->bounds());
  view->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  setView(view);
}

void EDNotesDetailViewController::viewDidLoad() {
  EDViewController::viewDidLoad();
  const auto &list = notesTableViewController();
  addChildViewController(list);
  list->view()->setFrame(view()->bounds());
  list->view()->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  view()->addSubview(list->view());
  list->didMoveToParentViewController(selfPtr());
  if (QVDeviceIsPadIdiom())
    if (const auto navigation = navigationController())
      navigation->setDelegate(std::static_pointer_cast<UINavigationControllerDelegate>(selfPtr()));
}

void EDNotesDetailViewController::viewWillAppear(bool animated) {
  EDViewController::viewWillAppear(animated);
  setAutomaticallyAdjustsScrollViewInsets(false);
  setEdgesForExtendedLayout(QVDeviceIsPadIdiom() ? UIRectEdgeBottom : UIRectEdgeNone);
  if (QVDeviceIsPadIdiom())
    if (const auto navigation = navigationController())
      navigation->setDelegate(std::static_pointer_cast<UINavigationControllerDelegate>(selfPtr()));
}
