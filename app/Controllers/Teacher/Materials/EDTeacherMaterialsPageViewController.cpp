#include "Controllers/Teacher/Materials/EDTeacherMaterialsPageViewController.h"

#include "Controllers/Teacher/Import/EDEnhancedLinkViewController.h"
#include "Controllers/Teacher/Import/EDTeacherAddMaterialDelegate.h"
#include "Model/EDMaterial.h"
#include "Network/LMRQXSession.h"
#include "Shell/Categories/UIColor+LMR.h"
#include "Shell/Controllers/EDModalNavigationViewController.h"
#include "Teacher/LMRCourse.h"
#include "Teacher/LMRMaterialService.h"

#include "Device/Reachability.h"
#include "Text/QVLocalizedNumber.h"

#include "Foundation/NSLocalizedString.h"
#include "Foundation/dispatch.h"
#include "UIKit/UIFont.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"

#include <algorithm>
#include <cmath>

namespace {
QString EDMaterialsPage_text(const char *key) { return NSLocalizedString(QString::fromUtf8(key)); }

// The library's family names for the two row types whose filter keys differ.
QString EDMaterialsPage_filterKey(const QString &type) {
  if (type == QLatin1String("document")) return QStringLiteral("doc");
  if (type == QLatin1String("app")) return QStringLiteral("software");
  return type;
}
} // namespace

EDTeacherMaterialsPageViewController::~EDTeacherMaterialsPageViewController() { stopObserving(); }

std::shared_ptr<EDTeacherMaterialsPageViewController> EDTeacherMaterialsPageViewController::me() {
  return std::static_pointer_cast<EDTeacherMaterialsPageViewController>(shared_from_this());
}

void EDTeacherMaterialsPageViewController::loadView() {
  UITableViewController::loadView();
  const auto table = tableView();
  table->registerClassForCellReuseIdentifier<EDFilterTableCell>(EDFilterTableCell::kReuseIdentifier);
  navigationItem()->setTitle(EDMaterialsPage_text("My Materials"));
  reloadFilteredList();
  table->setTableFooterView(std::make_shared<UIView>(CGRectMake(0, 0, 1, 1)));
  loadMaterialTypeList();
}

// Rows and counts.

void EDTeacherMaterialsPageViewController::reloadFilteredList() {
  QStringList types{QStringLiteral("all")};
  for (const char *type : {"audio", "video", "book", "document", "app", "image", "link"})
    if (materialCountForType(QLatin1String(type)) != 0) types.append(QLatin1String(type));
  m_allMaterialTypes = types;
}

NSUInteger EDTeacherMaterialsPageViewController::materialCountForType(const QString &type) const {
  if (!m_materials) return 0;
  const QString key = EDMaterialsPage_filterKey(type);
  if (key == QLatin1String("all")) return NSUInteger(m_materials->size());
  const LMRMaterial::Filter filter = LMRMaterial::predicateForType(key);
  return NSUInteger(std::count_if(m_materials->begin(), m_materials->end(),
                                  [&](const LMRMaterialPtr &m) { return m && filter.evaluate(*m); }));
}

QString EDTeacherMaterialsPageViewController::selectionTypeForIndexPath(const NSIndexPath &indexPath) const {
  if (indexPath.section() == 1) return QStringLiteral("RSS");
  const qsizetype row = qsizetype(indexPath.row());
  return EDMaterialsPage_filterKey(row < m_allMaterialTypes.size() ? m_allMaterialTypes[row] : QStringLiteral("all"));
}

NSInteger EDTeacherMaterialsPageViewController::numberOfSectionsInTableView(const UITableViewPtr &) {
  if (m_isAddingFromTeacherMaterials) return 1;
  return m_rssSubscriptions.isEmpty() ? 1 : 2;
}

NSInteger EDTeacherMaterialsPageViewController::numberOfRowsInSection(const UITableViewPtr &, NSInteger section) {
  return section == 0 ? NSInteger(m_allMaterialTypes.size()) : 1;
}

UITableViewCellPtr EDTeacherMaterialsPageViewController::cellForRowAtIndexPath(const UITableViewPtr &tableView,
                                                                              const NSIndexPath &indexPath) {
  const auto cell = std::static_pointer_cast<EDFilterTableCell>(
      tableView->dequeueReusableCellWithIdentifierForIndexPath(EDFilterTableCell::kReuseIdentifier, indexPath));
  const auto reachability = Reachability::reachabilityForInternetConnection();
  const NetworkStatus status = reachability ? reachability->currentReachabilityStatus() : NotReachable;
  if (indexPath.section() == 1) {
    cell->setIsRSS(true);
    cell->title()->setText(EDMaterialsPage_text("Feed Materials"));
    cell->iconImageView()->setImage(UIImage::imageNamed(QStringLiteral("feed_icon_sidebar")));
    cell->countLabel()->setText(QVLocalizedStringFromNumber(qulonglong(m_rssMaterials ? m_rssMaterials->size() : 0)));
    cell->setIsOffline(status == NotReachable);
  } else {
    const QString type = m_allMaterialTypes.value(qsizetype(indexPath.row()));
    cell->setIsRSS(false);
    cell->setIsOffline(false);
    cell->title()->setText(EDMaterial::nameForType(type));
    cell->iconImageView()->setImage(EDMaterial::mediumIconForMaterialType(type));
    cell->countLabel()->setText(QVLocalizedStringFromNumber(qulonglong(materialCountForType(type))));
  }
  cell->setDelegate(std::static_pointer_cast<EDFilterTableCellDelegate>(me()));
  cell->setNeedsLayout();
  return cell;
}

std::optional<CGFloat> EDTeacherMaterialsPageViewController::heightForHeaderInSection(const UITableViewPtr &,
                                                                                     NSInteger section) {
  return section == 1 ? 26.0 : 0.0;
}

UIViewPtr EDTeacherMaterialsPageViewController::viewForHeaderInSection(const UITableViewPtr &tableView,
                                                                      NSInteger section) {
  if (section != 1) return nullptr;
  auto header = std::make_shared<UIView>(CGRectMake(0, 0, tableView->bounds().size.width, 26));
  header->setBackgroundColor(LMR::colorWithHexValue(0xEEEEED));
  auto label = std::make_shared<UILabel>();
  label->setFont(UIFont::systemFontOfSize(14));
  label->setTextColor(LMR::colorWithHexValue(0x807F7F));
  label->setText(EDMaterialsPage_text("From RSS Feeds"));
  label->sizeToFit();
  const CGSize size = label->frame().size;
  label->setFrame(CGRectMake(20, std::round((26 - size.height) / 2), size.width, size.height));
  header->addSubview(label);
  return header;
}

// Choosing.

void EDTeacherMaterialsPageViewController::tellDelegate(const NSIndexPath &indexPath) {
  const QString type = selectionTypeForIndexPath(indexPath);
  m_currentSelection = indexPath;
  const auto delegate = m_delegate.lock();
  if (delegate && !delegate->didSelectIndexPathWithSelectionType(indexPath, type)) delegate->didSelect(type);
}

void EDTeacherMaterialsPageViewController::didSelectRowAtIndexPath(const UITableViewPtr &, const NSIndexPath &indexPath) {
  tellDelegate(indexPath);
}

void EDTeacherMaterialsPageViewController::updateSelectionState() {
  const auto table = tableView();
  if (m_currentSelection) {
    table->deselectRowAtIndexPathAnimated(*m_currentSelection, true);
    table->selectRowAtIndexPathAnimatedScrollPosition(*m_currentSelection, false, UITableViewScrollPositionNone);
    return;
  }
  table->beginUpdates();
  didSelectRowAtIndexPath(table, NSIndexPath::indexPathForRow(0, 0));
  table->endUpdates();
}

// The course's feeds.

bool EDTeacherMaterialsPageViewController::isCourseMaterials() const {
  return LMRQXSession::currentCourse() && !m_isAddingFromTeacherMaterials;
}

void EDTeacherMaterialsPageViewController::loadMaterialTypeList() {
  if (isCourseMaterials()) updateMaterialTypeListForCourseMaterials();
}

void EDTeacherMaterialsPageViewController::updateMaterialTypeListForCourseMaterials() {
  const std::weak_ptr<EDTeacherMaterialsPageViewController> weak = me();
  LMRMaterialService().feedsForCurrentCourse([weak](const QList<LMRRSSFeedPtr> &feeds, const NSErrorPtr &error) {
    const auto self = weak.lock();
    if (!self || error) return;
    if (feeds.isEmpty()) {
      self->dismissRSSPopover();
      self->tellDelegate(NSIndexPath::indexPathForRow(0, 0));
    }
    const auto course = LMRQXSession::currentCourse();
    // The course as the fetch left it: the counts follow the refetched course.
    self->m_materials = std::make_shared<LMRMaterialList>(course ? course->materials() : LMRMaterialList());
    self->m_rssMaterials = std::make_shared<LMRMaterialList>(course ? course->rssMaterials() : LMRMaterialList());
    self->m_rssSubscriptions = feeds;
    self->reloadFilteredList();
    self->tableView()->reloadData();
    self->updateSelectionState();
  });
}

// The feeds popover.

const std::shared_ptr<UIPopoverController> &
EDTeacherMaterialsPageViewController::popoverControllerWithController(const UIViewControllerPtr &content) {
  if (!m_rssPopoverController) {
    m_rssPopoverController = std::make_shared<UIPopoverController>(content);
    m_rssPopoverController->setDelegate(std::static_pointer_cast<UIPopoverControllerDelegate>(me()));
  }
  return m_rssPopoverController;
}

void EDTeacherMaterialsPageViewController::didTapInfoButtonFromCell(const UIButtonPtr &button,
                                                                   const std::shared_ptr<EDFilterTableCell> &cell) {
  auto list = std::make_shared<EDRSSListViewController>();
  list->setDelegate(std::static_pointer_cast<EDRSSListViewControllerDelegate>(me()));
  auto navigation = std::make_shared<UINavigationController>(list);
  navigation->setPreferredContentSize(CGSizeMake(380, 380));
  const auto popover = popoverControllerWithController(navigation);
  CGRect from = button->frame();
  from.origin.x += button->contentEdgeInsets().left;
  popover->presentPopoverFromRectInViewPermittedArrowDirectionsAnimated(from, cell, UIPopoverArrowDirectionAny, true);
}

void EDTeacherMaterialsPageViewController::dismissRSSPopover() {
  if (m_rssPopoverController && m_rssPopoverController->isPopoverVisible())
    m_rssPopoverController->dismissPopoverAnimated(false);
}

void EDTeacherMaterialsPageViewController::didTapAddRSSFeed() {
  if (m_rssPopoverController) m_rssPopoverController->dismissPopoverAnimated(true);
  auto entry = std::make_shared<EDEnhancedLinkViewController>();
  entry->navigationItem()->setTitle(EDMaterialsPage_text("Enter Link Below"));
  entry->setEdgesForExtendedLayout(UIRectEdgeNone);
  auto navigation = std::make_shared<EDModalNavigationViewController>(entry);
  navigation->setModalPresentationStyle(UIModalPresentationFormSheet);
  const std::weak_ptr<EDEnhancedLinkViewController> weakEntry = entry;
  presentViewControllerAnimatedCompletion(navigation, true, [weakEntry] {
    if (const auto shown = weakEntry.lock()) shown->urlField()->becomeFirstResponder();
  });
}

// Life cycle.

void EDTeacherMaterialsPageViewController::viewWillAppear(bool animated) {
  UITableViewController::viewWillAppear(animated);
  updateSelectionState();
  const auto center = NSNotificationCenter::defaultCenter();
  const std::weak_ptr<EDTeacherMaterialsPageViewController> weak = me();
  if (!m_addedObserver)
    m_addedObserver = center->addObserverForName(kLMRDidAddMaterialNotification, {}, NSNotificationDelivery(),
                                                 [weak](const NSNotification &) {
                                                   // The upload manager posts from its own thread.
                                                   dispatch_async(dispatch_get_main_queue(), [weak] {
                                                     if (const auto self = weak.lock()) self->didUpdateMaterial();
                                                   });
                                                 });
  if (!m_reachabilityObserver)
    m_reachabilityObserver = center->addObserverForName(kNetworkReachabilityChangedNotification, {},
                                                        NSNotificationDelivery(), [weak](const NSNotification &) {
                                                          if (const auto self = weak.lock()) self->reachabilityChanged();
                                                        });
}

void EDTeacherMaterialsPageViewController::stopObserving() {
  const auto center = NSNotificationCenter::defaultCenter();
  if (m_addedObserver) center->removeObserver(m_addedObserver);
  if (m_reachabilityObserver) center->removeObserver(m_reachabilityObserver);
  m_addedObserver.reset();
  m_reachabilityObserver.reset();
}

void EDTeacherMaterialsPageViewController::viewWillDisappear(bool animated) {
  UITableViewController::viewWillDisappear(animated);
  stopObserving();
  dismissRSSPopover();
}

void EDTeacherMaterialsPageViewController::willRotateToInterfaceOrientationDuration(UIInterfaceOrientation orientation,
                                                                                   double duration) {
  UITableViewController::willRotateToInterfaceOrientationDuration(orientation, duration);
  dismissRSSPopover();
}

void EDTeacherMaterialsPageViewController::didUpdateMaterial() {
  tableView()->reloadData();
  reloadFilteredList();
  updateSelectionState();
}

void EDTeacherMaterialsPageViewController::reachabilityChanged() {
  const auto table = tableView();
  UIView::performWithoutAnimation(
      [table] { table->reloadRowsAtIndexPathsWithRowAnimation(table->indexPathsForVisibleRows(), UITableViewRowAnimationNone); });
  dismissRSSPopover();
}
