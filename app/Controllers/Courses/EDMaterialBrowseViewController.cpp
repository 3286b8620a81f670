#include "Controllers/Courses/EDMaterialBrowseViewController.h"

#include "Controllers/Courses/EDInfoBrowseViewController.h"
#include "Controllers/Courses/EDMaterialsViewControllerHelper.h"
#include "Device/QVDevice.h"
#include "Model/EDEnhancedCourse.h"
#include "Model/EDMaterial.h"
#include "Shell/Controls/EDToggleBarButtonItem.h"
#include "Shell/Root/EDRootViewController.h"
#include "Shell/Tables/EDCellSimpleIcon.h"
#include "Sync/EDMaterialDownloader.h"
#include "Text/QVLocalizedNumber.h"
#include "Views/UITableView+QVAdditions.h"

#include "CoreData/NSExpressionDescription.h"
#include "CoreData/NSFetchRequest.h"
#include "Foundation/NSNotificationCenter.h"
#include "StoreUI/KUStorePageViewController.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"

namespace {

bool EDMaterialBrowseViewController_isList(EDCoreDataTableViewController *controller) {
  return dynamic_cast<EDMaterialsViewController *>(controller) != nullptr;
}

// The course's materials counted by type in one grouped query of the store (downloaded ones
// only, when asked), "all" holding every one. Nothing while the context holds unsaved changes,
// which only a count through the context takes in.
std::optional<QHash<QString, NSUInteger>>
EDMaterialBrowseViewController_storedCounts(const std::shared_ptr<EDEnhancedCourse> &course, bool downloadedOnly) {
  const auto context = course ? course->managedObjectContext() : nullptr;
  if (!context || context->hasChanges()) return std::nullopt;
  static const QString kType = QStringLiteral("materialType"), kCount = QStringLiteral("count");
  auto request = NSFetchRequest::fetchRequestWithEntityName(EDMaterial::entityName);
  request->setResultType(NSDictionaryResultType);
  request->setPredicate(
      downloadedOnly ? NSPredicate::predicateWithFormat(QStringLiteral("course == %@ AND downloadState == %d"),
                                                        course, int(EDMaterialDownloaded))
                     : NSPredicate::predicateWithFormat(QStringLiteral("course == %@"), course));
  // Every row counts, whatever its type holds.
  const auto rows = NSExpressionDescription::make(
      kCount,
      NSExpression::expressionForFunction(QStringLiteral("count:"), {NSExpression::expressionForConstantValue(1)}),
      NSInteger64AttributeType);
  request->setPropertiesToFetch(std::vector<NSFetchProperty>{kType, rows});
  request->setPropertiesToGroupBy(QStringList{kType});
  NSErrorPtr error;
  const auto groups = context->executeFetchRequestForDictionaries(request, &error);
  if (error) return std::nullopt;
  QHash<QString, NSUInteger> counts;
  NSUInteger all = 0;
  for (const auto &group : groups) {
    const NSUInteger n = group.value(kCount).toULongLong();
    all += n;
    const QVariant type = group.value(kType);
    if (!type.isNull()) counts[type.toString()] += n;
  }
  counts[kEDMaterialTypeAll] = all;
  return counts;
}

} // namespace

const QStringList &EDMaterialBrowseViewController::materialTypes() {
  static const QStringList types{QStringLiteral("all"),   QStringLiteral("audio"),    QStringLiteral("video"),
                                 QStringLiteral("book"),  QStringLiteral("document"), QStringLiteral("app"),
                                 QStringLiteral("image"), QStringLiteral("link")};
  return types;
}

EDMaterialBrowseViewControllerPtr EDMaterialBrowseViewController::make() {
  return QVViewController::make<EDMaterialBrowseViewController>();
}

void EDMaterialBrowseViewController::initCommon() {
  EDTableViewController::initCommon();
  setDelegate(std::static_pointer_cast<EDTableViewControllerDelegate>(selfPtr()));
}

EDMaterialBrowseViewController::EDMaterialBrowseViewController(Token token) : EDTableViewController(token) {
  setCellClass<EDCellSimpleIcon>();
}

EDMaterialBrowseViewController::~EDMaterialBrowseViewController() {
  NSNotificationCenter::defaultCenter()->removeObserver(this);
}

EDMaterialBrowseViewControllerPtr EDMaterialBrowseViewController::selfPtr() {
  return std::static_pointer_cast<EDMaterialBrowseViewController>(shared_from_this());
}

void EDMaterialBrowseViewController::setCourse(const std::shared_ptr<EDEnhancedCourse> &course) {
  NSNotificationCenter::defaultCenter()->removeObserver(this, NSManagedObjectContextObjectsDidChangeNotification);
  m_course = course;
  observeCourse();
  if (m_materialDetailViewController) m_materialDetailViewController->setCourse(course);
  updateMaterialsPage();
}

// The course's materials set changed (a material joined or left it, or the course itself
// changed): the counts are taken again.
void EDMaterialBrowseViewController::observeCourse() {
  const auto context = m_course ? m_course->managedObjectContext() : nullptr;
  if (!context) return;
  const std::weak_ptr<EDMaterialBrowseViewController> weak = selfPtr();
  NSNotificationCenter::defaultCenter()->addObserver(
      this,
      [weak](const NSNotification &notification) {
        const auto self = weak.lock();
        if (!self || !self->m_course) return;
        const QVariantMap info = notification.userInfo();
        const NSManagedObject *course = self->m_course.get();
        bool changed = false;
        for (const QString &key : {NSInsertedObjectsKey, NSUpdatedObjectsKey, NSDeletedObjectsKey}) {
          for (const auto &object : NSManagedObjectContext::objectsInUserInfo(info, key)) {
            if (object.get() == course) changed = true;
            if (const auto material = std::dynamic_pointer_cast<EDMaterial>(object);
                material && key != NSUpdatedObjectsKey && (!material->course() || material->course().get() == course))
              changed = true;
          }
        }
        if (changed) self->updateMaterialsPage();
      },
      NSManagedObjectContextObjectsDidChangeNotification, NSNotificationObject(context).unowned());
}

EDMaterialsViewControllerPtr EDMaterialBrowseViewController::materialDetailViewController() {
  if (!m_materialDetailViewController && !QVDeviceIsPadIdiom()) {
    auto list = EDMaterialsViewController::make();
    list->setFetchedResultsControllerSetupDelegate(
        std::static_pointer_cast<EDFetchedResultsControllerSetupDelegate>(selfPtr()));
    list->setSelectionDelegate(std::static_pointer_cast<EDMaterialsViewControllerDelegate>(selfPtr()));
    if (m_course) list->setCourse(m_course);
    m_materialDetailViewController = std::move(list);
  }
  return m_materialDetailViewController;
}

void EDMaterialBrowseViewController::setMaterialDetailViewController(const EDMaterialsViewControllerPtr &list) {
  m_materialDetailViewController = list;
  if (list)
    list->setFetchedResultsControllerSetupDelegate(
        std::static_pointer_cast<EDFetchedResultsControllerSetupDelegate>(selfPtr()));
}

// MARK: - Rows

QString EDMaterialBrowseViewController::selectedMaterialType() const {
  const NSInteger row = selectedIndexPath().row() == NSNotFound ? 0 : selectedIndexPath().row();
  return row >= 0 && row < m_types.size() ? m_types[row] : kEDMaterialTypeAll;
}

void EDMaterialBrowseViewController::updateMaterialsPage() {
  const bool editing = isEditing();
  const bool hadSelection = selectedIndexPath().row() != NSNotFound;
  const QString followed = selectedMaterialType();
  QStringList types;
  std::vector<NSUInteger> counts;
  EDTableCellDataList rows;
  // Editing counts what can be removed: downloaded, never an application.
  const bool downloadedOnly = editing || (m_course && !m_course->subscribed());
  const auto stored = EDMaterialBrowseViewController_storedCounts(m_course, downloadedOnly);
  for (const QString &type : materialTypes()) {
    if (editing && type == QLatin1String("app")) continue;
    NSUInteger count = 0;
    if (stored)
      count = stored->value(type) - (editing && type == kEDMaterialTypeAll ? stored->value(QStringLiteral("app")) : 0);
    else if (m_course)
      count = editing ? m_course->removableMaterialCountForType(type)
                      : m_course->materialCountForType(type, !m_course->subscribed());
    if (count == 0) continue;
    rows.append(EDTableCellData::cellDataWithTitleDetailTextMetadata(
        EDMaterial::nameForType(type), QVLocalizedStringFromNumber(QVariant::fromValue(qulonglong(count))),
        {{QStringLiteral("iconName"), EDMaterial::mediumIconNameForMaterialType(type)}}));
    types.append(type);
    counts.push_back(count);
  }
  m_types = types;
  m_counts = std::move(counts);
  setCellData(rows);
  // The selection stays on the type it named (or "all"), wherever its row went.
  if (hadSelection) {
    qsizetype row = m_types.indexOf(followed);
    if (row < 0) row = m_types.indexOf(kEDMaterialTypeAll);
    if (row >= 0) setSelectedIndexPath(NSIndexPath::indexPathForRow(NSInteger(row), 0));
  }
}

void EDMaterialBrowseViewController::setupMaterialsPageByIndex(NSUInteger index) {
  if (index >= NSUInteger(m_types.size())) return;
  if (const auto list = materialDetailViewController()) list->setMaterialType(m_types[qsizetype(index)]);
}

void EDMaterialBrowseViewController::setEditingAnimated(bool editing, bool animated) {
  EDTableViewController::setEditingAnimated(editing, animated);
  updateMaterialsPage();
}

bool EDMaterialBrowseViewController::canEditRowAtIndexPath(const UITableViewPtr &, const NSIndexPath &) {
  return false;
}

UITableViewCellPtr EDMaterialBrowseViewController::cellForRowAtIndexPath(const UITableViewPtr &tableView,
                                                                         const NSIndexPath &indexPath) {
  auto cell = EDTableViewController::cellForRowAtIndexPath(tableView, indexPath);
  EDInfoBrowseViewController::addPhoneChevronToCell(cell);
  return cell;
}

void EDMaterialBrowseViewController::tableViewControllerDidSelectCellAtIndex(EDTableViewController *controller,
                                                                             const UITableViewCellPtr &,
                                                                             NSUInteger index) {
  if (controller != this) return;
  setupMaterialsPageByIndex(index);
  if (const auto delegate = materialBrowseDelegate()) delegate->materialBrowseViewControllerDidSelectIndex(this, index);
}

// MARK: - The list's fetch

NSManagedObjectContextPtr
EDMaterialBrowseViewController::managedObjectContextForController(EDCoreDataTableViewController *controller) {
  if (!EDMaterialBrowseViewController_isList(controller) || !m_course) return nullptr;
  return m_course->managedObjectContext();
}

QString EDMaterialBrowseViewController::entityNameForController(EDCoreDataTableViewController *controller) {
  return EDMaterialBrowseViewController_isList(controller) ? EDMaterial::entityName : QString();
}

NSPredicatePtr EDMaterialBrowseViewController::predicateForController(EDCoreDataTableViewController *controller) {
  const auto *list = dynamic_cast<EDMaterialsViewController *>(controller);
  if (!list) return nullptr;
  const QString type = selectedMaterialType();
  QString format = QStringLiteral("course == %@");
  QVariantList arguments{NSPredicateArgument(m_course).value()};
  if (type != kEDMaterialTypeAll) {
    format += QStringLiteral(" AND materialType == %@");
    arguments << type;
  }
  if (list->showingDownloadedOnly()) {
    format += QStringLiteral(" AND downloadState == %d");
    arguments << int(EDMaterialDownloaded);
  }
  if (list->isEditing()) {
    format += QStringLiteral(" AND materialType != %@");
    arguments << QStringLiteral("app");
  }
  return NSPredicate::predicateWithFormatArgumentArray(format, arguments);
}

std::optional<std::vector<NSSortDescriptorPtr>>
EDMaterialBrowseViewController::sortDescriptorsForController(EDCoreDataTableViewController *controller) {
  if (!EDMaterialBrowseViewController_isList(controller)) return std::nullopt;
  return std::vector<NSSortDescriptorPtr>{
      NSSortDescriptor::sortDescriptorWithKey(QStringLiteral("rank"), true),
      NSSortDescriptor::sortDescriptorWithKey(QStringLiteral("dateAdded"), true),
      NSSortDescriptor::sortDescriptorWithKey(QStringLiteral("title"), true,
                                              QStringLiteral("caseInsensitiveCompare:"))};
}

std::optional<NSUInteger>
EDMaterialBrowseViewController::fetchBatchSizeForController(EDCoreDataTableViewController *controller) {
  if (!EDMaterialBrowseViewController_isList(controller)) return std::nullopt;
  return 10;
}

// MARK: - The phone's list reports

void EDMaterialBrowseViewController::materialsViewControllerDidSelectNumItems(EDMaterialsViewController *,
                                                                              NSUInteger count) {
  const auto helper = materialHelper();
  if (!helper) return;
  if (count != 0)
    helper->setRemoveButtonEnabled(true);
  else
    helper->initializeRemoveButtonState();
  helper->selectButtonItem()->setToggleState(count != 0 ? 1 : 0);
}

void EDMaterialBrowseViewController::materialsViewControllerDidFetch(EDMaterialsViewController *) {
  if (const auto helper = materialHelper()) helper->updateSelectButtonEnabledState();
}

void EDMaterialBrowseViewController::materialsViewControllerDidSelectCell(EDMaterialsViewController *,
                                                                          const EDMaterialCellPtr &cell) {
  const auto material = cell ? cell->material() : nullptr;
  if (!material) return;
  const auto root = EDRootViewController::sharedInstance();
  if (material->isViewable()) {
    if (root) root->presentMaterial(material);
  } else if (material->tarvidID() != 0) {
    if (root) root->presentStoreSheet(material);
  } else if (!material->isPodcastEpisode() && !material->storeURL().isEmpty()) {
    EDMaterialsViewController::pushStorePageForMaterial(material, navigationController());
  } else if (material->isDownloadable() && material->canInitiateDownload()) {
    if (const auto downloader = EDMaterialDownloader::sharedInstance())
      downloader->addDownloadWithMaterial(material, false);
  }
}

// MARK: - Views

NSUInteger EDMaterialBrowseViewController::supportedInterfaceOrientations() const {
  if (const auto navigation = navigationController())
    if (std::dynamic_pointer_cast<KUStorePageViewController>(navigation->topViewController()))
      return UIInterfaceOrientationMaskPortrait;
  return QVDeviceIsPadIdiom() ? UIInterfaceOrientationMaskAll : UIInterfaceOrientationMaskAllButUpsideDown;
}

void EDMaterialBrowseViewController::viewDidLoad() {
  EDTableViewController::viewDidLoad();
  tableView()->setAlwaysBounceVertical(true);
  tableView()->setShowsVerticalScrollIndicator(false);
  tableView()->setAllowsSelectionDuringEditing(true);
  if (!QVDeviceIsPadIdiom()) navigationItem()->setTitle(QString());
}

void EDMaterialBrowseViewController::viewWillAppear(bool animated) {
  EDTableViewController::viewWillAppear(animated);
  if (!QVDeviceIsPadIdiom()) QV::deselectSelectedCell(*tableView(), animated);
}

void EDMaterialBrowseViewController::viewDidAppear(bool animated) {
  EDTableViewController::viewDidAppear(animated);
  if (!QVDeviceIsPadIdiom()) return;
  if (selectedIndexPath().row() == NSNotFound && !cellData().isEmpty())
    setSelectedIndexPath(NSIndexPath::indexPathForRow(0, 0));
  setSelectedIndexPath(selectedIndexPath());
  setupMaterialsPageByIndex(NSUInteger(selectedIndexPath().row()));
}

void EDMaterialBrowseViewController::willRotateToInterfaceOrientationDuration(UIInterfaceOrientation orientation,
                                                                              double duration) {
  EDTableViewController::willRotateToInterfaceOrientationDuration(orientation, duration);
  if (QVDeviceIsPadIdiom() || !m_materialDetailViewController) return;
  const auto root = EDRootViewController::sharedInstance();
  if (UIInterfaceOrientationIsPortrait(orientation) && root && root->isPlaying())
    m_materialDetailViewController->setNavigationTitle(QString());
  else
    m_materialDetailViewController->setNavigationTitle(navigationItem()->title());
}
