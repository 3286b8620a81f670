#include "Controllers/Teacher/Materials/EDTeacherMaterialsListViewController.h"
#include "Controllers/Teacher/Materials/EDMaterialNameIndex.h"
#include "Controllers/Teacher/Materials/LMRMaterialViewer.h"

#include "Logging/QVLogger.h"

#include "Controllers/Teacher/Import/EDEnhancedLinkMetadataViewController.h"
#include "Controllers/Teacher/Materials/EDEditMetadataViewController.h"
#include "Device/Reachability.h"
#include "Library/EDUtil.h"
#include "Network/LMRImageUtils.h"
#include "Network/LMRQXSession.h"
#include "Shell/Categories/NSError+EDErrorExtensions.h"
#include "Shell/Categories/UIColor+LMR.h"
#include "Shell/Navigation/EDUINavigationURL.h"
#include "Shell/UIAlertView+BlockBased.h"
#include "Teacher/LMRCourse.h"
#include "Teacher/LMRCourseService.h"
#include "Teacher/LMRMaterialService.h"
#include "Teacher/LMRModelObjectStamps.h"
#include "Text/QVLocalizedNumber.h"

#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSString.h"
#include "Foundation/NSStringFormat.h"
#include "Foundation/dispatch_main.h"
#include "QuartzCore/CALayer.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UINavigationBar.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UIPopoverPresentationController.h"
#include "UIKit/UIRefreshControl.h"
#include "UIKit/UIWindow.h"

#include "Foundation/NSObjCRuntimeOverlays.h"
#include <QHash>
#include <QSet>

// Read by the accessibility overlays.
NS_READABLE_KEYS(EDTeacherMaterialsListViewController,
                 {"_filterButton", [](const EDTeacherMaterialsListViewController &o) {
                    return const_cast<EDTeacherMaterialsListViewController &>(o).filterButton();
                  }});

namespace {
const QString kDone = QStringLiteral("didTapDone:");
const QString kFilter = QStringLiteral("didTapFilterButton:");
const QString kAdd = QStringLiteral("didTapAdd:");
const QString kAddToLibrary = QStringLiteral("didTapAddToTeacherMaterials:");
const QString kEdit = QStringLiteral("didTapEditTeacherMaterials:");
const QString kDelete = QStringLiteral("didTapDelete:");
const QString kDoneEditing = QStringLiteral("didTapDoneWithEditMode:");
const QString kRefresh = QStringLiteral("refreshMaterials");
const QString kAll = QStringLiteral("all");

QList<LMRMaterialPtr> courseMaterialsByRank() {
  const auto course = LMRQXSession::currentCourse();
  return course ? course->materialsSortedByRank() : QList<LMRMaterialPtr>();
}

bool sameMaterials(const QList<LMRMaterialPtr> &a, const QList<LMRMaterialPtr> &b) {
  if (a.size() != b.size()) return false;
  for (qsizetype i = 0; i < a.size(); ++i)
    if (a.at(i)->externalId() != b.at(i)->externalId()) return false;
  return true;
}

} // namespace

EDTeacherMaterialsListViewControllerPtr EDTeacherMaterialsListViewController::initWithMyMaterialsMode(
    bool myMaterials, bool selectingForPost) {
  return std::make_shared<EDTeacherMaterialsListViewController>(Token(), myMaterials, selectingForPost);
}

EDTeacherMaterialsListViewController::EDTeacherMaterialsListViewController(Token, bool myMaterials,
                                                                           bool selectingForPost)
    : UITableViewController(UITableViewStylePlain), m_isMyMaterialsMode(myMaterials),
      m_isSelectingMaterialForPost(selectingForPost), m_service(std::make_shared<LMRMaterialService>()),
      m_courseService(std::make_shared<LMRCourseService>()) {}

EDTeacherMaterialsListViewController::~EDTeacherMaterialsListViewController() {
  NSNotificationCenter::defaultCenter()->removeObserver(this);
  if (m_searchBar) m_searchBar->setDelegate(nullptr);
}

EDTeacherMaterialsListViewControllerPtr EDTeacherMaterialsListViewController::self() {
  return std::static_pointer_cast<EDTeacherMaterialsListViewController>(shared_from_this());
}

bool EDTeacherMaterialsListViewController::isReachable() {
  return Reachability::reachabilityForInternetConnection()->currentReachabilityStatus() != NotReachable;
}

const QList<LMRMaterialPtr> &EDTeacherMaterialsListViewController::shownList() const {
  return m_isFiltered ? filteredRows() : *m_materialsDataSource;
}

QList<LMRMaterialPtr> &EDTeacherMaterialsListViewController::filteredRows() const {
  if (m_searchPending) {
    m_searchPending = false;
    m_filteredTableData.clear();
    m_filteredTableData.reserve(qsizetype(m_searchMatches.size()));
    for (const qsizetype i : m_searchMatches)
      m_filteredTableData.append(m_searchSource.at(i));
  }
  return m_filteredTableData;
}

void EDTeacherMaterialsListViewController::dropSearchMatches() {
  m_searchPending = false;
  m_searchSource.clear();
  m_searchMatches.clear();
}

qsizetype EDTeacherMaterialsListViewController::shownCount() const {
  if (!m_isFiltered) return m_materialsDataSource->size();
  return m_searchPending ? qsizetype(m_searchMatches.size()) : m_filteredTableData.size();
}

const LMRMaterialPtr &EDTeacherMaterialsListViewController::shownAt(qsizetype row) const {
  if (!m_isFiltered) return m_materialsDataSource->at(row);
  return m_searchPending ? m_searchSource.at(m_searchMatches[std::size_t(row)]) : m_filteredTableData.at(row);
}

// MARK: - View life cycle

void EDTeacherMaterialsListViewController::viewDidLoad() {
  UITableViewController::viewDidLoad();
  if (m_isMyMaterialsMode) tableView()->setBackgroundColor(UIColor::whiteColor());
  navigationbarSetup();
  tableView()->setTableFooterView(std::make_shared<UIView>(CGRectMake(0, 0, 1, 1)));
  tableView()->setAllowsMultipleSelectionDuringEditing(true);
  tableView()->setBackgroundView(messageView());
  tableView()->registerClassForCellReuseIdentifier<EDTeacherMaterialCell>(EDTeacherMaterialCell::kReuseIdentifier);
  updateToolbarButtonsState();
  m_selectionType = kAll;
  if (m_isAddingFromTeacherMaterials && isReachable()) reloadTeacherMaterialsWithLoadingView(true);
}

void EDTeacherMaterialsListViewController::viewWillAppear(bool animated) {
  UITableViewController::viewWillAppear(animated);
  handleTeacherMaterials();
  const std::weak_ptr<EDTeacherMaterialsListViewController> weak = self();
  auto *center = NSNotificationCenter::defaultCenter().get();
  center->removeObserver(this);
  center->addObserver(this, [weak](const NSNotification &note) {
    const auto material = note.object().sharedAs<LMRMaterial>();
    // The upload manager posts from its own thread.
    platform::runOnMain([weak, material] {
      if (const auto list = weak.lock()) list->didAddMaterial(material);
    });
  }, kLMRDidAddMaterialNotification);
  center->addObserver(this, [weak](const NSNotification &note) {
    const auto error = note.object().sharedAs<NSError>();
    platform::runOnMain([weak, error] {
      if (const auto list = weak.lock()) list->didErrorOut(error);
    });
  }, kEDDidErrorOutNotification);
  center->addObserver(this, [weak](const NSNotification &) {
    platform::runOnMain([weak] {
      if (const auto list = weak.lock()) list->materialAlreadyExists();
    });
  }, kEDMaterialAlreadyExistsNotification);
  center->addObserver(this, [weak](const NSNotification &) {
    platform::runOnMain([weak] {
      if (const auto list = weak.lock()) list->didUpdateMaterial();
    });
  }, kEDEditMetadataDidUpdateMaterialNotification);
  center->addObserver(this, [weak](const NSNotification &) {
    platform::runOnMain([weak] {
      if (const auto list = weak.lock()) list->reachabilityChanged();
    });
  }, kNetworkReachabilityChangedNotification);
}

void EDTeacherMaterialsListViewController::viewDidAppear(bool animated) {
  UITableViewController::viewDidAppear(animated);
  scrollToSearchMaterialAndShowInfo();
}

void EDTeacherMaterialsListViewController::viewWillDisappear(bool animated) {
  UITableViewController::viewWillDisappear(animated);
  if (m_listPopoverController && m_listPopoverController->isPopoverVisible())
    m_listPopoverController->dismissPopoverAnimated(false);
  NSNotificationCenter::defaultCenter()->removeObserver(this);
}

void EDTeacherMaterialsListViewController::viewWillLayoutSubviews() {
  UITableViewController::viewWillLayoutSubviews();
  if (m_loadingView && !m_loadingView->isHidden()) updateLoadingViewFrame();
}

void EDTeacherMaterialsListViewController::willRotateToInterfaceOrientationDuration(UIInterfaceOrientation orientation,
                                                                                    double duration) {
  UITableViewController::willRotateToInterfaceOrientationDuration(orientation, duration);
  dissmissPopover();
}

void EDTeacherMaterialsListViewController::handleTeacherMaterials() {
  if (!m_isMyMaterialsMode && !m_isAddingFromTeacherMaterials) return;
  searchbarSetup();
  tableView()->setContentOffset(CGPointMake(0, -tableView()->contentInset().top));
  if (m_isAddingFromTeacherMaterials) tableView()->setEditingAnimated(true, true);
  showRemoveRefreshControl(tableView()->isEditing());
}

// MARK: - Navigation bars

const UIBarButtonItemPtr &EDTeacherMaterialsListViewController::filterButton() {
  if (!m_filterButton) m_filterButton = std::make_shared<UIBarButtonItem>(QString(), UIBarButtonItemStylePlain, self(), kFilter);
  return m_filterButton;
}

void EDTeacherMaterialsListViewController::navigationbarSetup() {
  const auto item = navigationItem();
  if (m_isSelectingMaterialForPost) {
    item->setTitle(NSLocalizedString(QStringLiteral("Choose a Material")));
    item->setLeftBarButtonItems({std::make_shared<UIBarButtonItem>(UIBarButtonSystemItemCancel, self(), kDone),
                                 UIBarButtonItem::fixedSpaceItemOfWidth(20), filterButton()});
    item->setRightBarButtonItems({});
  } else if (m_isMyMaterialsMode) {
    setupNavigationForMyMaterials();
  } else {
    item->setTitle(NSLocalizedString(QStringLiteral("Choose Materials to Add")));
    item->setLeftBarButtonItems({std::make_shared<UIBarButtonItem>(UIBarButtonSystemItemDone, self(), kDone),
                                 UIBarButtonItem::fixedSpaceItemOfWidth(20), filterButton()});
    m_addMaterialBarButtonItem =
        std::make_shared<UIBarButtonItem>(NSLocalizedString(QStringLiteral("Add")), UIBarButtonItemStylePlain, self(), kAdd);
    item->setRightBarButtonItems({m_addMaterialBarButtonItem});
  }
}

void EDTeacherMaterialsListViewController::setupNavigationForMyMaterials() {
  const auto item = navigationItem();
  item->setTitle(NSLocalizedString(QStringLiteral("My Materials")));
  item->setLeftBarButtonItems({std::make_shared<UIBarButtonItem>(UIBarButtonSystemItemDone, self(), kDone),
                               UIBarButtonItem::fixedSpaceItemOfWidth(20), filterButton()});
  m_addButton = std::make_shared<UIBarButtonItem>(UIBarButtonSystemItemAdd, self(), kAddToLibrary);
  m_editButton = std::make_shared<UIBarButtonItem>(UIBarButtonSystemItemEdit, self(), kEdit);
  if (m_materialsDataSource->isEmpty())
    item->setRightBarButtonItems({m_addButton});
  else
    item->setRightBarButtonItems({m_editButton, UIBarButtonItem::fixedSpaceItemOfWidth(20), m_addButton});
  updateMaterialCount();
}

void EDTeacherMaterialsListViewController::didTapDone(const UIActionTargetPtr &) {
  dissmissPopover();
  if (const auto presenter = presentingViewController()) presenter->dismissViewControllerAnimatedCompletion(true);
}

// MARK: - Loading

void EDTeacherMaterialsListViewController::reloadTeacherMaterialsWithLoadingView(bool showLoading, bool markAdded) {
  if (!isReachable()) {
    m_selectionType = kAll;
    updateMessageView();
    return;
  }
  if (showLoading) showLoadingView();
  const std::weak_ptr<EDTeacherMaterialsListViewController> weak = self();
  m_service->materialsForTeacherWithCompletion([weak, markAdded](const auto &materials, const NSErrorPtr &error) {
    const auto list = weak.lock();
    if (!list) return;
    if (error) {
      // The list stays as it was; only the overlay and the pull indicator end.
      list->endFailedRequest(error);
      return;
    }
    *list->m_materialsDataSource = materials;
    if (list->m_isMyMaterialsMode && !list->m_isSelectingMaterialForPost) list->setupNavigationForMyMaterials();
    if (markAdded) list->markMaterialsAddedToCourse();
    list->hideLoadingView();
    dispatch_async(dispatch_get_main_queue(), [weak] {
      const auto again = weak.lock();
      if (!again) return;
      if (const auto refresh = again->refreshControl()) refresh->endRefreshing();
      if (again->m_isFiltered && again->m_selectionType != QLatin1String("search"))
        again->predicateForSelectionType(again->m_selectionType);
      again->tableView()->reloadData();
      again->updateMaterialCount();
      again->updateMessageView();
    });
  });
}

void EDTeacherMaterialsListViewController::endFailedRequest(const NSErrorPtr &error) {
  hideLoadingView();
  if (const auto refresh = refreshControl()) refresh->endRefreshing();
  if (!ED::isErrorPresentedToUser(error))
    std::make_shared<UIAlertView>(QString(), NSLocalizedString(QStringLiteral("Unable to submit request, please try again later.")),
                                  std::weak_ptr<UIAlertViewDelegate>(), NSLocalizedString(QStringLiteral("OK")))
        ->show();
}

void EDTeacherMaterialsListViewController::refreshMaterials() {
  if (isReachable()) reloadTeacherMaterialsWithLoadingView(false);
  else if (const auto refresh = refreshControl()) refresh->endRefreshing();
}

void EDTeacherMaterialsListViewController::showRemoveRefreshControl(bool remove) {
  if (remove) {
    setRefreshControl(nullptr);
    return;
  }
  auto control = std::make_shared<UIRefreshControl>();
  control->addTargetActionForControlEvents(self(), kRefresh, &EDTeacherMaterialsListViewController::refreshMaterials,
                                           UIControlEventValueChanged);
  setRefreshControl(control);
}

void EDTeacherMaterialsListViewController::markMaterialsAddedToCourse() {
  if (!m_isAddingFromTeacherMaterials) return;
  const auto course = courseMaterialsByRank();
  if (course.isEmpty()) return;
  QSet<QString> ids;
  for (const auto &m : course) ids.insert(m->externalId());
  for (const auto &m : *m_materialsDataSource) m->setIsAddedToCourse(ids.contains(m->externalId()));
}

void EDTeacherMaterialsListViewController::replaceWithCourseMaterials() {
  *m_materialsDataSource = courseMaterialsByRank();
  if (m_isFiltered && m_selectionType != QLatin1String("search")) predicateForSelectionType(m_selectionType);
  tableView()->beginUpdates();
  tableView()->reloadSectionsWithRowAnimation({0}, UITableViewRowAnimationNone);
  tableView()->endUpdates();
  updateMessageView();
  updateMaterialCount();
}

void EDTeacherMaterialsListViewController::reloadMaterials() {
  if (!isReachable()) {
    m_selectionType = kAll;
    updateMessageView();
    return;
  }
  // Ids and order decide: a course whose materials changed at the same count is reloaded too.
  if (sameMaterials(courseMaterialsByRank(), *m_materialsDataSource)) return;
  replaceWithCourseMaterials();
}

void EDTeacherMaterialsListViewController::refreshMaterialsByRank() { replaceWithCourseMaterials(); }

// MARK: - Filters and search

void EDTeacherMaterialsListViewController::didTapFilterButton(const UIActionTargetPtr &sender) {
  dissmissPopover();
  presentFilterList(sender);
}

// The filter list in a popover from the filter button; it answers with
// didSelectIndexPathWithSelectionType.
void EDTeacherMaterialsListViewController::presentFilterList(const UIActionTargetPtr &sender) {
  auto page = std::make_shared<EDTeacherMaterialsPageViewController>();
  page->setMaterialsDataSource(m_materialsDataSource);
  page->setDelegate(std::static_pointer_cast<EDTeacherMaterialsPageDelegate>(self()));
  page->setCurrentSelection(m_materialsPageSelectedIndexPath ? m_materialsPageSelectedIndexPath
                                                             : std::optional(NSIndexPath::indexPathForRow(0, 0)));
  page->setIsAddingFromTeacherMaterials(m_isSelectingMaterialForPost || m_isAddingFromTeacherMaterials);
  auto navigation = std::make_shared<UINavigationController>(page);
  navigation->setPreferredContentSize(CGSizeMake(320, 350));
  m_listPopoverController = std::make_shared<UIPopoverController>(navigation);
  m_listPopoverController->setDelegate(std::static_pointer_cast<UIPopoverControllerDelegate>(self()));
  auto item = std::dynamic_pointer_cast<UIBarButtonItem>(sender);
  if (!item) item = filterButton();
  m_listPopoverController->presentPopoverFromBarButtonItemPermittedArrowDirectionsAnimated(
      item, UIPopoverArrowDirectionAny, true);
}

bool EDTeacherMaterialsListViewController::didSelectIndexPathWithSelectionType(const NSIndexPath &indexPath,
                                                                               const QString &type) {
  m_selectionType = type;
  m_materialsPageSelectedIndexPath = indexPath;
  didSelectFilterType(type);
  return true;
}

void EDTeacherMaterialsListViewController::didSelectFilterType(const QString &type) {
  if (m_listPopoverController && m_listPopoverController->isPopoverVisible())
    m_listPopoverController->dismissPopoverAnimated(true);
  predicateForSelectionType(type);
  m_selectionType = type;
  updateMaterialCount();
  updateMessageView();
}

void EDTeacherMaterialsListViewController::predicateForSelectionType(const QString &type) {
  if (type == kAll) {
    m_isFiltered = false;
  } else if (type == QLatin1String("RSS")) {
    const auto course = LMRQXSession::currentCourse();
    dropSearchMatches();
    m_filteredTableData = course ? course->rssMaterials() : QList<LMRMaterialPtr>();
    m_isFiltered = true;
  } else {
    const auto filter = LMRMaterial::predicateForType(type);
    dropSearchMatches();
    m_filteredTableData.clear();
    for (const auto &m : *m_materialsDataSource)
      if (filter.evaluate(*m)) m_filteredTableData.append(m);
    m_isFiltered = true;
  }
  if (isViewLoaded()) tableView()->reloadSectionsWithRowAnimation({0}, UITableViewRowAnimationFade);
  updateMaterialCount();
}

void EDTeacherMaterialsListViewController::updateMaterialCount() {
  NSOverlayDispatch<void()>(*this, NS_SELECTOR("updateMaterialCount"), [&] {
    if (m_materialsDataSource->isEmpty()) {
      filterButton()->setTitle(QString());
      return;
    }
    const qsizetype count = m_selectionType.toLower() == kAll ? m_materialsDataSource->size() : shownCount();
    const QString title = NSString::capitalizedString(LMRMaterial::titleForSelectionType(m_selectionType));
    filterButton()->setTitle(NSStringWithFormat(NSLocalizedString(QStringLiteral("MaterialTypeParenCount")), title,
                                                QVLocalizedStringFromNumber(QVariant(qlonglong(count)))));
  });
}

void EDTeacherMaterialsListViewController::defaultFilterAll() {
  m_selectionType = kAll;
  updateMaterialCount();
}

void EDTeacherMaterialsListViewController::searchbarSetup() {
  if (m_searchBar) return;
  // 320 wide, as wide as the table once it is its header; the field stays centred.
  auto container = std::make_shared<UIView>(CGRectMake(0, 0, std::max<CGFloat>(320, view()->bounds().size.width), 44));
  container->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  container->setBackgroundColor(QV::colorWithHexValue(0xE4E4E4));
  m_searchBar = std::make_shared<UISearchBar>(CGRectMake(0, 0, 380, 44));
  m_searchBar->setPlaceholder(NSLocalizedString(QStringLiteral("Search")));
  m_searchBar->setDelegate(std::static_pointer_cast<UISearchBarDelegate>(self()));
  m_searchBar->setSearchBarStyle(UISearchBarStyleMinimal);
  const CGFloat width = container->bounds().size.width;
  m_searchBar->setFrame(CGRectMake(std::floor((width - 380) / 2), 0, 380, 44));
  m_searchBar->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin);
  container->addSubview(m_searchBar);
  tableView()->setTableHeaderView(container);
}

void EDTeacherMaterialsListViewController::textDidChange(const UISearchBarPtr &, const QString &searchText) {
  if (searchText.isEmpty()) {
    m_isFiltered = false;
    dropSearchMatches();
    m_selectionType = kAll;
    tableView()->reloadData();
    updateMessageView();
    return;
  }
  // "(name CONTAINS[cd] %@)": case and diacritics folded on both sides.
  std::vector<qsizetype> &found = m_searchScratch;
  const QString needle = EDMaterialNameIndex::folded(searchText);
  // Before the names are read: a write during the pass makes the next one check again.
  const quint64 latest = LMRModelObject_latestStamp();
  const auto &materials = *m_materialsDataSource;
  m_names.update(materials);
  m_names.find(needle, found);
  // The same materials in the same order, none of them (nor anything else) written since the rows
  // were made, the same reachability: the rows on screen are already right.
  const bool offline = !isReachable();
  bool sameRows = m_isFiltered && m_selectionType == QLatin1String("search") && latest == m_searchRowsStamp &&
                  offline == m_searchRowsOffline && qsizetype(found.size()) == shownCount();
  for (std::size_t k = 0; sameRows && k < found.size(); ++k)
    sameRows = materials[found[k]] == shownAt(qsizetype(k));
  m_searchSource = materials;
  m_searchMatches.swap(found);
  m_searchPending = true;
  m_isFiltered = true;
  if (!sameRows) tableView()->reloadData();
  m_searchRowsStamp = latest;
  m_searchRowsOffline = offline;
  defaultFilterAll();
  m_selectionType = QStringLiteral("search");
  updateMessageView();
}

bool EDTeacherMaterialsListViewController::shouldChangeTextInRangeReplacementText(const UISearchBarPtr &searchBar,
                                                                                  NSRange, const QString &text) {
  if (text == QLatin1String("\n")) {
    searchBar->resignFirstResponder();
    return false;
  }
  return true;
}

// MARK: - Selection

void EDTeacherMaterialsListViewController::selectedRowAtIndex(const NSIndexPath &indexPath) {
  const auto &list = shownList();
  if (indexPath.row() < 0 || indexPath.row() >= list.size()) return;
  m_selectedMaterials.append(list.at(indexPath.row()));
  if (m_isAddingFromTeacherMaterials) updateToolbarButtonsState();
  if (m_isMyMaterialsMode) updateNavigationbarsForSelectedMaterials(m_selectedMaterials);
  updateNavigationTitleWithSelectedMaterials();
}

void EDTeacherMaterialsListViewController::didDeselectRowAtIndexPath(const UITableViewPtr &,
                                                                     const NSIndexPath &indexPath) {
  const auto &list = shownList();
  if (indexPath.row() >= 0 && indexPath.row() < list.size()) m_selectedMaterials.removeAll(list.at(indexPath.row()));
  if (!m_isMyMaterialsMode) updateToolbarButtonsState();
  if (m_isMyMaterialsMode) updateNavigationbarsForSelectedMaterials(m_selectedMaterials);
  updateNavigationTitleWithSelectedMaterials();
}

void EDTeacherMaterialsListViewController::selectAllMaterials() {
  const auto table = tableView();
  for (const auto &path : table->indexPathsForSelectedRows()) {
    table->deselectRowAtIndexPathAnimated(path, true);
    didDeselectRowAtIndexPath(table, path);
  }
  selectAllRows();
}

void EDTeacherMaterialsListViewController::selectAllRows() {
  const auto table = tableView();
  const NSInteger rows = table->numberOfRowsInSection(0);
  for (NSInteger row = 0; row < rows; ++row) {
    const NSIndexPath path = NSIndexPath::indexPathForRow(row, 0);
    table->selectRowAtIndexPathAnimatedScrollPosition(path, true, UITableViewScrollPositionNone);
    didSelectRowAtIndexPath(table, path);
  }
}

void EDTeacherMaterialsListViewController::diselectAllMaterials() {
  const auto table = tableView();
  for (const auto &path : table->indexPathsForSelectedRows()) {
    table->deselectRowAtIndexPathAnimated(path, true);
    didDeselectRowAtIndexPath(table, path);
  }
}

bool EDTeacherMaterialsListViewController::containsSelectedRows() {
  return !tableView()->indexPathsForSelectedRows().empty();
}

void EDTeacherMaterialsListViewController::updateToolbarButtonsState() {
  if (m_isMyMaterialsMode || !m_addMaterialBarButtonItem) return;
  m_addMaterialBarButtonItem->setEnabled(containsSelectedRows());
}

void EDTeacherMaterialsListViewController::updateNavigationbarsForSelectedMaterials(
    const QList<LMRMaterialPtr> &materials) {
  if (m_trashBarButtonItem) m_trashBarButtonItem->setEnabled(!materials.isEmpty());
}

void EDTeacherMaterialsListViewController::updateNavigationTitleWithSelectedMaterials() {
  if (!tableView()->isEditing()) return;
  if (const auto d = delegate()) d->didSelectMaterials(m_selectedMaterials);
}

void EDTeacherMaterialsListViewController::didSelectRowAtIndexPath(const UITableViewPtr &table,
                                                                   const NSIndexPath &indexPath) {
  if (!isReachable()) return;
  const auto &list = shownList();
  if (indexPath.row() < 0 || indexPath.row() >= list.size()) return;
  if (m_isSelectingMaterialForPost) {
    NSNotificationCenter::defaultCenter()->postNotificationName(kEDDidSelectMaterialNotification,
                                                                list.at(indexPath.row()));
    return;
  }
  if (table->isEditing()) {
    selectedRowAtIndex(indexPath);
    return;
  }
  table->deselectRowAtIndexPathAnimated(indexPath, true);
  openMaterial(list.at(indexPath.row()));
}

bool EDTeacherMaterialsListViewController::shouldHighlightRowAtIndexPath(const UITableViewPtr &, const NSIndexPath &) {
  return isReachable();
}

// MARK: - Adding

void EDTeacherMaterialsListViewController::didTapAdd(const UIActionTargetPtr &) {
  QList<LMRMaterialPtr> chosen;
  const auto &list = shownList();
  for (const auto &path : tableView()->indexPathsForSelectedRows())
    if (path.row() >= 0 && path.row() < list.size()) chosen.append(list.at(path.row()));
  if (const auto course = m_courseMaterialsListViewController) {
    course->setMaterialsToAdd(chosen);
    course->updateTableView();
  }
  if (const auto presenter = presentingViewController()) presenter->dismissViewControllerAnimatedCompletion(true);
}

void EDTeacherMaterialsListViewController::updateTableView() { addmaterialsFromMyMaterials(m_materialsToAdd); }

void EDTeacherMaterialsListViewController::addmaterialsFromMyMaterials(const QList<LMRMaterialPtr> &materials) {
  if (materials.isEmpty()) return;
  showLoadingView();
  const std::weak_ptr<EDTeacherMaterialsListViewController> weak = self();
  m_service->associateMaterialsToCourse(materials, [weak](const auto &added, const NSErrorPtr &error) {
    const auto list = weak.lock();
    if (!list) return;
    if (error) {
      // Some may have joined before the failure: the course as the server now has it.
      list->endFailedRequest(error);
      list->refreshMaterialsByRank();
      if (const auto d = list->delegate()) d->didAddMaterials(list->m_materialsDataSource);
      return;
    }
    list->hideLoadingView();
    list->updateAndInsertNewMaterials(added);
  });
}

void EDTeacherMaterialsListViewController::updateAndInsertNewMaterials(const QList<LMRMaterialPtr> &materials) {
  for (const auto &m : materials) {
    m_materialsDataSource->insert(0, m);
    if (m_isFiltered && m->formattedMediaType() == m_selectionType) filteredRows().insert(0, m);
  }
  if (m_isMyMaterialsMode) {
    tableView()->beginUpdates();
    tableView()->reloadSectionsWithRowAnimation({0}, UITableViewRowAnimationAutomatic);
    tableView()->endUpdates();
  } else {
    refreshMaterialsByRank();
  }
  if (const auto d = delegate()) d->didAddMaterials(m_materialsDataSource);
  updateMessageView();
  if (m_isMyMaterialsMode && !m_isSelectingMaterialForPost) setupNavigationForMyMaterials();
}

void EDTeacherMaterialsListViewController::didAddMaterial(const LMRMaterialPtr &material) {
  if (!m_isMyMaterialsMode || !material) return;
  updateAndInsertNewMaterials({material});
  didDismissViewController();
}

void EDTeacherMaterialsListViewController::materialAlreadyExists() {
  *m_materialsDataSource = courseMaterialsByRank();
  tableView()->beginUpdates();
  tableView()->reloadSectionsWithRowAnimation({0}, UITableViewRowAnimationNone);
  tableView()->endUpdates();
  updateMessageView();
  updateMaterialCount();
}

void EDTeacherMaterialsListViewController::didErrorOut(const NSErrorPtr &error) {
  hideLoadingView();
  if (error && error->code() == 500)
    showServerError();
  else
    didDismissViewController();
}

void EDTeacherMaterialsListViewController::showServerError() {
  const std::weak_ptr<EDTeacherMaterialsListViewController> weak = self();
  ED::alertViewWithSelectedIndexHandler(NSLocalizedString(QStringLiteral("Invalid Link")),
                                        NSLocalizedString(QStringLiteral("Check the link you provided and try again.")),
                                        NSLocalizedString(QStringLiteral("OK")),
                                        [weak](NSInteger) {
                                          if (const auto list = weak.lock()) list->didDismissViewController();
                                        })
      ->show();
}

void EDTeacherMaterialsListViewController::didTapAddToTeacherMaterials(const UIActionTargetPtr &sender) {
  dissmissPopover();
  presentAddMenuForMyMaterials(sender);
}

const EDAddMaterialsViewControllerPtr &EDTeacherMaterialsListViewController::addMaterialViewController() {
  if (!m_addMaterialViewController) {
    m_addMaterialViewController = EDAddMaterialsViewController::initWithCourseConfiguration(1);
    m_addMaterialViewController->setAddMaterialBarButtonItem(addButton());
    m_addMaterialViewController->setMaterials(*m_materialsDataSource);
    m_addMaterialViewController->setDelegate(std::static_pointer_cast<EDAddMaterialsViewControllerDelegate>(self()));
  }
  return m_addMaterialViewController;
}

// The library's menu (configuration 1) in a popover at the sender.
void EDTeacherMaterialsListViewController::presentAddMenuForMyMaterials(const UIActionTargetPtr &sender) {
  const auto item = std::dynamic_pointer_cast<UIBarButtonItem>(sender);
  const auto &menu = addMaterialViewController();
  if (item) menu->setAddMaterialBarButtonItem(item);
  menu->setPresenterViewController(self());
  menu->setModalPresentationStyle(UIModalPresentationPopover);
  if (const auto presentation = menu->popoverPresentationController())
    presentation->setBarButtonItem(item ? item : addButton());
  const std::weak_ptr<EDAddMaterialsViewController> shown = menu;
  presentViewControllerAnimatedCompletion(menu, true, [shown] {
    if (const auto m = shown.lock())
      if (const auto presentation = m->popoverPresentationController()) presentation->setPassthroughViews({});
  });
}

void EDTeacherMaterialsListViewController::dissmissPopover() {
  if (m_addMaterialViewController) {
    if (m_addMaterialViewController->presentingViewController())
      m_addMaterialViewController->dismissViewControllerAnimatedCompletion(false);
    m_addMaterialViewController.reset();
  }
  if (m_listPopoverController && m_listPopoverController->isPopoverVisible())
    m_listPopoverController->dismissPopoverAnimated(false);
}

// MARK: - Editing and removal

void EDTeacherMaterialsListViewController::didTapEditTeacherMaterials(const UIActionTargetPtr &) {
  dissmissPopover();
  tableView()->setEditingAnimated(true, true);
  updateNavigationBar();
  showRemoveRefreshControl(tableView()->isEditing());
}

void EDTeacherMaterialsListViewController::updateNavigationBar() {
  if (!m_isMyMaterialsMode) return;
  m_trashBarButtonItem = std::make_shared<UIBarButtonItem>(UIBarButtonSystemItemTrash, self(), kDelete);
  m_trashBarButtonItem->setEnabled(false);
  m_doneEditButton = std::make_shared<UIBarButtonItem>(UIBarButtonSystemItemDone, self(), kDoneEditing);
  navigationItem()->setLeftBarButtonItems({m_trashBarButtonItem});
  navigationItem()->setRightBarButtonItems({m_doneEditButton});
}

void EDTeacherMaterialsListViewController::didTapDoneWithEditMode(const UIActionTargetPtr &) {
  dissmissPopover();
  m_selectedMaterials.clear();
  tableView()->setEditingAnimated(false, false);
  setupNavigationForMyMaterials();
  updateMaterialCount();
  showRemoveRefreshControl(false);
}

void EDTeacherMaterialsListViewController::didTapDelete(const UIActionTargetPtr &) { deleteSelectedMaterials(); }

void EDTeacherMaterialsListViewController::deleteSelectedMaterials() {
  if (m_trashBarButtonItem) m_trashBarButtonItem->setEnabled(false);
  if (!containsSelectedRows()) return;
  if (!m_isMyMaterialsMode) {
    deleteMaterials();
    return;
  }
  const std::weak_ptr<EDTeacherMaterialsListViewController> weak = self();
  ED::alertViewWithSelectedIndexHandler(
      NSLocalizedString(QStringLiteral("Are you sure you want to remove materials from Syllabrix")),
      NSLocalizedString(QStringLiteral("To use these materials in the future, you must add it back to Syllabrix.")),
      NSLocalizedString(QStringLiteral("Cancel")),
      [weak](NSInteger index) {
        const auto list = weak.lock();
        if (!list) return;
        if (index == 1)
          list->deleteMaterials();
        else if (list->m_trashBarButtonItem)
          list->m_trashBarButtonItem->setEnabled(true);
      },
      {NSLocalizedString(QStringLiteral("Remove"))})
      ->show();
}

void EDTeacherMaterialsListViewController::deleteMaterials() {
  showLoadingView();
  const auto table = tableView();
  const auto selectedRows = table->indexPathsForSelectedRows();
  if (qsizetype(selectedRows.size()) == m_selectedMaterials.size()) {
    for (const auto &m : m_selectedMaterials) {
      if (m_isFiltered) filteredRows().removeAll(m);
      m_materialsDataSource->removeAll(m);
    }
    table->deleteRowsAtIndexPathsWithRowAnimation(selectedRows, UITableViewRowAnimationFade);
  }
  const QList<LMRMaterialPtr> materials = m_selectedMaterials;
  const std::weak_ptr<EDTeacherMaterialsListViewController> weak = self();
  if (m_isMyMaterialsMode) {
    m_service->deleteMaterials(materials, [weak, materials](const NSErrorPtr &error) {
      const auto list = weak.lock();
      if (!list) return;
      if (error) {
        // Some may be gone and some not: the library as the server now has it.
        list->endFailedRequest(error);
        list->m_selectedMaterials.clear();
        list->didTapDoneWithEditMode(nullptr);
        list->reloadTeacherMaterialsWithLoadingView(false, false);
        return;
      }
      list->hideLoadingView();
      if (const auto d = list->delegate()) d->didRemoveMaterials(materials);
      list->m_selectedMaterials.clear();
      list->updateMessageView();
      list->didTapDoneWithEditMode(nullptr);
      if (!LMRQXSession::sharedInstance()->isShowingDashboard())
        list->m_courseService->refetchCurrentFullCourse([](const LMRCoursePtr &) {});
    });
    return;
  }
  m_service->unassociateMaterialsFromCourse(materials, [weak, materials](const NSErrorPtr &error) {
    const auto list = weak.lock();
    if (!list) return;
    if (error)
      list->endFailedRequest(error);
    else
      list->hideLoadingView();
    if (const auto d = list->delegate()) d->didRemoveMaterials(materials);
    list->m_selectedMaterials.clear();
    list->updateMessageView();
    // The course as the server now has it: materials whose removal failed come back.
    list->refreshMaterialsByRank();
  });
}

// MARK: - Ordering

bool EDTeacherMaterialsListViewController::canEditRowAtIndexPath(const UITableViewPtr &, const NSIndexPath &) {
  return true;
}

bool EDTeacherMaterialsListViewController::canMoveRowAtIndexPath(const UITableViewPtr &, const NSIndexPath &) {
  if (!isReachable() || isTeachersMaterialsList() || m_isFiltered || m_materialsDataSource->size() < 2) return false;
  messageView()->setHidden(true);
  return true;
}

void EDTeacherMaterialsListViewController::moveRowAtIndexPathToIndexPath(const UITableViewPtr &, const NSIndexPath &from,
                                                                         const NSIndexPath &to) {
  auto &list = *m_materialsDataSource;
  if (from.row() < 0 || from.row() >= list.size() || to.row() < 0 || to.row() >= list.size()) return;
  list.move(from.row(), to.row());
  for (qsizetype i = 0; i < list.size(); ++i) list.at(i)->setRank(QVariant(qlonglong(i)));
  if (from.row() != to.row()) m_didReorder = true;
}

void EDTeacherMaterialsListViewController::didEndEditMode() {
  if (!m_didReorder) return;
  m_didReorder = false;
  showLoadingView();
  const std::weak_ptr<EDTeacherMaterialsListViewController> weak = self();
  m_service->updateCourseMaterialRanks([weak](bool, const NSErrorPtr &error) {
    const auto list = weak.lock();
    if (!list) return;
    if (error) {
      // The server kept its order: the overlay stays until it is fetched back, so the list
      // shows what the students get.
      list->m_courseService->refetchCurrentFullCourse([weak, error](const LMRCoursePtr &) {
        const auto again = weak.lock();
        if (!again) return;
        again->refreshMaterialsByRank();
        again->endFailedRequest(error);
      });
      return;
    }
    list->hideLoadingView();
    list->refreshMaterialsByRank();
  });
}

// MARK: - Opening and editing

void EDTeacherMaterialsListViewController::openMaterial(const LMRMaterialPtr &material) {
  if (!material) return;
  m_materialViewer = std::make_shared<LMRMaterialViewer>();
  m_materialViewer->setViewControllerToPresentMaterial(self());
  m_materialViewer->presentMaterial(material);
  // My Materials gives way to the player.
  if (m_isMyMaterialsMode && (material->isStreamable() || (material->isAudioVideo() && !material->isStoreMaterial())))
    dismissViewControllerAnimatedCompletion(true);
}

void EDTeacherMaterialsListViewController::didTapInfoButton(const EDTeacherMaterialCellPtr &cell) {
  const auto path = tableView()->indexPathForCell(cell);
  const auto &list = shownList();
  if (!path || path->row() >= list.size()) return;
  m_selectedCell = cell;
  presentInfoForMaterial(list.at(path->row()), cell);
}

// The info popover, pointing right at the row's info button.
void EDTeacherMaterialsListViewController::presentInfoForMaterial(const LMRMaterialPtr &material,
                                                                  const EDTeacherMaterialCellPtr &cell) {
  if (!material || !cell) return;
  auto info = std::make_shared<EDTeacherMaterialInfoViewController>();
  info->setMaterial(material);
  info->setDelegate(std::static_pointer_cast<EDTeacherMaterialInfoViewControllerDelegate>(self()));
  auto navigation = std::make_shared<UINavigationController>(info);
  m_listPopoverController = std::make_shared<UIPopoverController>(navigation);
  m_listPopoverController->setDelegate(std::static_pointer_cast<UIPopoverControllerDelegate>(self()));
  const auto &button = cell->infoButton();
  CGRect anchor = button->frame();
  anchor.origin.x += button->contentEdgeInsets().left;
  m_listPopoverController->presentPopoverFromRectInViewPermittedArrowDirectionsAnimated(
      anchor, button->superview(), UIPopoverArrowDirectionRight, true);
}

void EDTeacherMaterialsListViewController::didTapEditButton(const LMRMaterialPtr &material) {
  if (!material) return;
  dissmissPopover();
  UIViewControllerPtr form;
  if (material->isWebLink()) {
    auto link = std::make_shared<EDEnhancedLinkMetadataViewController>();
    link->setNameFieldText(material->name());
    link->setAuthorFieldText(material->artistName());
    link->setLinkFieldText(material->contentReference());
    link->setDescriptionFieldText(material->description());
    link->setIsEditingMaterial(true);
    link->setMaterial(material);
    form = link;
  } else {
    auto metadata = std::make_shared<EDEditMetadataViewController>();
    metadata->setDelegate(std::static_pointer_cast<EDEditMetadataViewDelegate>(self()));
    metadata->setMaterial(material);
    if (LMRQXSession::sharedInstance()->isShowingDashboard()) didDisableView();
    form = metadata;
  }
  presentViewControllerForEditingMaterial(form);
}

void EDTeacherMaterialsListViewController::presentViewControllerForEditingMaterial(const UIViewControllerPtr &form) {
  auto navigation = std::make_shared<UINavigationController>(form);
  navigation->setModalPresentationStyle(UIModalPresentationFormSheet);
  presentViewControllerAnimatedCompletion(navigation, true);
}

void EDTeacherMaterialsListViewController::didDisableView() {
  if (const auto navigation = navigationController()) {
    const auto bar = navigation->navigationBar();
    if (!m_disableViewNavigation) {
      const CGRect frame = bar->bounds();
      m_disableViewNavigation =
          std::make_shared<UIView>(CGRectMake(0, 0, frame.size.width, frame.size.height + 1));
      m_disableViewNavigation->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
      m_disableViewNavigation->setBackgroundColor(UIColor::colorWithWhite(0, 0.3));
    }
    bar->addSubview(m_disableViewNavigation);
  }
  if (!m_disableView) {
    m_disableView = std::make_shared<UIView>(view()->bounds());
    m_disableView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    m_disableView->setBackgroundColor(UIColor::colorWithWhite(0, 0.3));
  }
  view()->addSubview(m_disableView);
  if (const auto background = tableView()->backgroundView()) m_disableView->setFrame(background->frame());
  tableView()->setScrollEnabled(false);
}

void EDTeacherMaterialsListViewController::didEnableView() {
  if (m_disableView) m_disableView->removeFromSuperview();
  if (m_disableViewNavigation) m_disableViewNavigation->removeFromSuperview();
  if (isViewLoaded()) tableView()->setScrollEnabled(true);
}

void EDTeacherMaterialsListViewController::didUpdateMaterial() {
  if (m_isMyMaterialsMode)
    tableView()->reloadData();
  else
    refreshMaterialsByRank();
}

// MARK: - Navigation

void EDTeacherMaterialsListViewController::completeUINavigation(const std::shared_ptr<EDUINavigationURL> &url) {
  if (!isViewLoaded() || !url) return;
  const QString materialID = url->valueForParameter(QStringLiteral("materialID"));
  if (materialID.isNull()) return;
  didSelectFilterType(kAll);
  const auto &list = shownList();
  for (qsizetype row = 0; row < list.size(); ++row) {
    if (list.at(row)->externalId() != materialID) continue;
    {
      std::lock_guard lock(m_showInfoMutex);
      m_indexPathOfSearchMaterialToShow = NSIndexPath::indexPathForRow(row, 0);
    }
    scrollToSearchMaterialAndShowInfo();
    break;
  }
}

void EDTeacherMaterialsListViewController::scrollToSearchMaterialAndShowInfo() {
  std::optional<NSIndexPath> path;
  {
    std::lock_guard lock(m_showInfoMutex);
    if (!m_indexPathOfSearchMaterialToShow || !isViewLoaded() || !view()->window()) return;
    path = std::exchange(m_indexPathOfSearchMaterialToShow, std::nullopt);
  }
  tableView()->scrollToRowAtIndexPathAtScrollPositionAnimated(*path, UITableViewScrollPositionMiddle, false);
  tableView()->layoutIfNeeded();
  if (const auto cell = std::dynamic_pointer_cast<EDTeacherMaterialCell>(tableView()->cellForRowAtIndexPath(*path)))
    didTapInfoButton(cell);
}

void EDTeacherMaterialsListViewController::reachabilityChanged() {
  if (m_isMyMaterialsMode) {
    diselectAllMaterials();
    didTapDoneWithEditMode(nullptr);
  }
  updateMessageView();
  tableView()->reloadRowsAtIndexPathsWithRowAnimation(tableView()->indexPathsForVisibleRows(), UITableViewRowAnimationNone);
}

// MARK: - Rows, empty state and overlay

NSInteger EDTeacherMaterialsListViewController::numberOfRowsInSection(const UITableViewPtr &, NSInteger) {
  return NSInteger(shownCount());
}

std::optional<CGFloat> EDTeacherMaterialsListViewController::heightForRowAtIndexPath(const UITableViewPtr &,
                                                                                     const NSIndexPath &) {
  return kRowHeight;
}

QString EDTeacherMaterialsListViewController::parsedMaterialTitle(const QString &title) {
  return QString(title).replace(QStringLiteral("&amp;"), QStringLiteral("&"));
}

UITableViewCellPtr EDTeacherMaterialsListViewController::cellForRowAtIndexPath(const UITableViewPtr &table,
                                                                               const NSIndexPath &indexPath) {
  const auto cell = std::static_pointer_cast<EDTeacherMaterialCell>(
      table->dequeueReusableCellWithIdentifierForIndexPath(EDTeacherMaterialCell::kReuseIdentifier, indexPath));
  cell->setDelegate(std::static_pointer_cast<EDTeacherMaterialCellDelegate>(self()));
  cell->setSelectionStyle(UITableViewCellSelectionStyleBlue);
  if (indexPath.row() >= shownCount()) return cell;
  const auto material = shownAt(indexPath.row());
  cell->materialTitle()->setText(material->name().isEmpty() ? QString() : parsedMaterialTitle(material->name()));
  cell->subtitle()->setText(material->artistName());
  cell->sizeLabel()->setText(material->size());
  cell->materialIconView()->setImage(LMRMaterial::iconForMaterial(material->mediaType()));
  cell->setIsRSS(material->isRSS());
  cell->setIsExplicit(material->isExplicit().toBool());
  cell->setIsAddedToCourse(material->isAddedToCourse());
  const bool offline = !isReachable();
  cell->setIsOffline(offline);
  cell->thumbnail()->layer()->setBorderWidth(0);
  cell->thumbnail()->layer()->setCornerRadius(0);

  const QString url = material->thumbnailUrl();
  const CGSize side = CGSizeMake(kThumbnailSide, kThumbnailSide);
  const QString key = url.isEmpty() ? QString() : LMRImageUtils::imageCacheKeyForURL(url, side);
  const auto cache = LMRImageUtils::imageCache();
  if (const auto cached = !key.isEmpty() && cache ? cache->imageForKey(key) : nullptr) {
    updateMaterialImage(cached, cell, material);
  } else {
    cell->thumbnail()->setImage(material->defaultThumbnail());
    cell->setIsDefaultThumbnail(true);
    if (!url.isEmpty()) {
      const std::weak_ptr<EDTeacherMaterialsListViewController> weak = self();
      const std::weak_ptr<EDTeacherMaterialCell> weakCell = cell;
      LMRImageUtils::imageForURLScaleToSize(url, side, [weak, weakCell, material, key, url](const UIImagePtr &image) {
        if (!image) return;
        if (const auto images = LMRImageUtils::imageCache()) images->setImage(image, key);
        platform::runOnMain([weak, weakCell, material, url, image] {
          const auto list = weak.lock();
          const auto target = weakCell.lock();
          if (!list || !target) return;
          // A reused row shows another material by now: only the row still showing this one takes it.
          const auto path = list->tableView()->indexPathForCell(target);
          if (!path || path->row() >= list->shownCount() || list->shownAt(path->row())->thumbnailUrl() != url) return;
          list->updateMaterialImage(image, target, material);
        });
      });
    }
  }
  if (offline) cell->setSelectionStyle(UITableViewCellSelectionStyleNone);
  return cell;
}

void EDTeacherMaterialsListViewController::updateMaterialImage(const UIImagePtr &image,
                                                               const EDTeacherMaterialCellPtr &cell,
                                                               const LMRMaterialPtr &material) {
  const auto layer = cell->thumbnail()->layer();
  if (image) {
    cell->setIsDefaultThumbnail(false);
    const QString type = material->mediaType();
    if (type == QLatin1String("app") || type == QLatin1String("software")) {
      layer->setCornerRadius(15);
      layer->setMasksToBounds(true);
      layer->setBorderWidth(0);
    } else {
      layer->setBorderWidth(EDUtil::onePixel());
      layer->setBorderColor(UIColor::colorWithWhite(0, 0.25)->CGColor());
      layer->setCornerRadius(0);
    }
    cell->thumbnail()->setImage(image);
  } else {
    cell->thumbnail()->setImage(material->defaultThumbnail());
    layer->setBorderWidth(0);
    layer->setCornerRadius(0);
    cell->setIsDefaultThumbnail(true);
  }
  cell->setNeedsLayout();
}

const EDLabelPtr &EDTeacherMaterialsListViewController::messageView() {
  if (!m_messageView) {
    m_messageView = std::make_shared<EDLabel>(isViewLoaded() ? tableView()->bounds() : CGRectZero);
    m_messageView->setNumberOfLines(0);
    m_messageView->setTextColor(UIColor::grayColor());
    m_messageView->setFont(UIFont::systemFontOfSize(18));
    m_messageView->setTextAlignment(NSTextAlignmentCenter);
    m_messageView->setEdgeInsets(UIEdgeInsetsMake(0, 80, 0, 80));
  }
  return m_messageView;
}

QString EDTeacherMaterialsListViewController::localizedEmptyTextForSelectionType(const QString &type) const {
  static const QHash<QString, QString> keys{
      {QStringLiteral("audio"), QStringLiteral("CourseHasNoAudio")},
      {QStringLiteral("video"), QStringLiteral("CourseHasNoVideos")},
      {QStringLiteral("book"), QStringLiteral("CourseHasNoBooks")},
      {QStringLiteral("doc"), QStringLiteral("CourseHasNoDocuments")},
      {QStringLiteral("software"), QStringLiteral("CourseHasNoApps")},
      {QStringLiteral("image"), QStringLiteral("CourseHasNoImages")},
      {QStringLiteral("link"), QStringLiteral("CourseHasNoWebLinkes")},
      {QStringLiteral("search"), QStringLiteral("No Results")}};
  const QString key = type.toLower();
  if (key == kAll) {
    if (!isReachable()) return NSLocalizedString(QStringLiteral("TeacherMaterialsOffline"));
    if (m_isSelectingMaterialForPost || m_isAddingFromTeacherMaterials)
      return NSLocalizedString(QStringLiteral("TeacherHasNoMaterialsToAdd"));
    if (m_isMyMaterialsMode) return NSLocalizedString(QStringLiteral("TeacherHasNoMaterials"));
    return NSLocalizedString(QStringLiteral("CourseHasNoMaterials"));
  }
  const auto it = keys.constFind(key);
  return it == keys.cend() ? QString() : NSLocalizedString(it.value());
}

void EDTeacherMaterialsListViewController::updateMessageView() {
  if (!isViewLoaded()) return;
  const bool hasRows = tableView()->numberOfRowsInSection(0) > 0;
  messageView()->setHidden(hasRows);
  messageView()->setText(localizedEmptyTextForSelectionType(m_selectionType));
}

const EDLoadingViewPtr &EDTeacherMaterialsListViewController::loadingView() {
  if (!m_loadingView) {
    m_loadingView = EDLoadingView::viewWithFrame(CGRectZero);
    m_loadingView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    m_loadingView->layer()->setOpacity(0);
    view()->addSubview(m_loadingView);
  }
  return m_loadingView;
}

void EDTeacherMaterialsListViewController::showLoadingView() {
  if (m_addButton) m_addButton->setEnabled(false);
  const auto &overlay = loadingView();
  overlay->setHidden(false);
  view()->bringSubviewToFront(overlay);
  messageView()->setHidden(true);
  tableView()->setScrollEnabled(false);
  updateLoadingViewFrame();
  // Weakly: an animation still running keeps its blocks on the overlay's own layer.
  const std::weak_ptr<EDLoadingView> weak = overlay;
  UIView::animateWithDuration(kOverlayFade, [weak] {
    if (const auto view = weak.lock()) view->layer()->setOpacity(1);
  });
}

void EDTeacherMaterialsListViewController::hideLoadingView() {
  if (!m_loadingView) return;
  const std::weak_ptr<EDLoadingView> weak = m_loadingView;
  UIView::animateWithDuration(
      kOverlayFade,
      [weak] {
        if (const auto view = weak.lock()) view->layer()->setOpacity(0);
      },
      [weak](bool) {
        const auto view = weak.lock();
        if (view && view->layer()->opacity() == 0) view->setHidden(true);
      });
  tableView()->setScrollEnabled(true);
  messageView()->setHidden(tableView()->numberOfRowsInSection(0) > 0);
  if (m_addButton) m_addButton->setEnabled(true);
}

void EDTeacherMaterialsListViewController::updateLoadingViewFrame() {
  if (!m_loadingView) return;
  const auto background = tableView()->backgroundView();
  m_loadingView->setFrame(CGRectIntegral(background ? background->frame() : tableView()->bounds()));
}

// MARK: - Actions

bool EDTeacherMaterialsListViewController::performActionWithSenderForEvent(const QString &action,
                                                                           const UIActionTargetPtr &sender,
                                                                           const std::shared_ptr<UIEvent> &event) {
  if (action == kDone) didTapDone(sender);
  else if (action == kFilter) didTapFilterButton(sender);
  else if (action == kAdd) didTapAdd(sender);
  else if (action == kAddToLibrary) didTapAddToTeacherMaterials(sender);
  else if (action == kEdit) didTapEditTeacherMaterials(sender);
  else if (action == kDelete) didTapDelete(sender);
  else if (action == kDoneEditing) didTapDoneWithEditMode(sender);
  else if (action == kRefresh) refreshMaterials();
  else return UITableViewController::performActionWithSenderForEvent(action, sender, event);
  return true;
}
