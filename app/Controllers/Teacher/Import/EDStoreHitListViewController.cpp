#include "Controllers/Teacher/Import/EDStoreHitListViewController.h"

#include "Network/LMRImageUtils.h"
#include "Shell/Categories/UIColor+LMR.h"
#include "Shell/Theme/EDThemeNotebook.h"
#include "Shell/UIAlertView+BlockBased.h"

#include "Foundation/NSLocalizedString.h"
#include "Foundation/dispatch.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UINavigationBar.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"

namespace {
const QString kEDStoreListDone = QStringLiteral("didTapDone:");
} // namespace

std::shared_ptr<EDStoreHitListViewController> EDStoreHitListViewController::me() {
  return std::static_pointer_cast<EDStoreHitListViewController>(shared_from_this());
}

const UITableViewPtr &EDStoreHitListViewController::tableView() {
  if (!m_tableView) {
    m_tableView = std::make_shared<UITableView>(view()->bounds(), UITableViewStylePlain);
    m_tableView->setDataSource(std::static_pointer_cast<UITableViewDataSource>(me()));
    m_tableView->setDelegate(std::static_pointer_cast<UITableViewDelegate>(me()));
    m_tableView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    m_tableView->setTableFooterView(std::make_shared<UIView>());
  }
  return m_tableView;
}

const EDLoadingViewPtr &EDStoreHitListViewController::loadingView() {
  if (!m_loadingView) {
    m_loadingView = EDLoadingView::viewWithFrame(view()->bounds());
    m_loadingView->setBackgroundColor(UIColor::colorWithWhite(1, 0.7));
    m_loadingView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    m_loadingView->setAlpha(0);
  }
  return m_loadingView;
}

const std::shared_ptr<EDLabel> &EDStoreHitListViewController::messageView() {
  if (!m_messageView) {
    m_messageView = std::make_shared<EDLabel>();
    m_messageView->setTextColor(LMR::colorWithHexValue(0x999999));
    m_messageView->setFont(UIFont::systemFontOfSize(25));
    m_messageView->setTextAlignment(NSTextAlignmentCenter);
    m_messageView->setNumberOfLines(0);
    m_messageView->setEdgeInsets(UIEdgeInsetsMake(0, 5, 175, 5));
    m_messageView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  }
  return m_messageView;
}

const UIBarButtonItemPtr &EDStoreHitListViewController::doneBarButtonItem() {
  if (!m_doneBarButtonItem)
    m_doneBarButtonItem = std::make_shared<UIBarButtonItem>(
        UIBarButtonSystemItemDone, std::static_pointer_cast<UIActionTarget>(me()), kEDStoreListDone);
  return m_doneBarButtonItem;
}

void EDStoreHitListViewController::setUpScreen() {
  view()->setBackgroundColor(UIColor::whiteColor());
  if (const auto navigation = navigationController())
    navigation->navigationBar()->setBarTintColor(EDThemeNotebook::sharedTheme()->dashboardHeaderBackgroundColor());
}

void EDStoreHitListViewController::placeMessageView() {
  const auto parent = parentViewController();
  const CGRect bounds = parent ? parent->view()->bounds() : view()->bounds();
  messageView()->setFrame(bounds);
  if (!messageView()->superview()) view()->addSubview(messageView());
}

bool EDStoreHitListViewController::performActionWithSenderForEvent(const QString &action,
                                                                   const UIActionTargetPtr &sender,
                                                                   const std::shared_ptr<UIEvent> &event) {
  if (action != kEDStoreListDone) return UIViewController::performActionWithSenderForEvent(action, sender, event);
  didTapDone();
  return true;
}

void EDStoreHitListViewController::didTapDone() { dismissViewControllerAnimatedCompletion(true, nullptr); }

void EDStoreHitListViewController::reloadTableData() { tableView()->reloadData(); }

void EDStoreHitListViewController::updateMessageViewWithText(const QString &text) {
  messageView()->setText(text);
  messageView()->setHidden(numberOfSectionsInTableView(tableView()) > 0);
}

void EDStoreHitListViewController::showLoading() {
  tableView()->setScrollEnabled(false);
  if (!loadingView()->superview()) view()->addSubview(loadingView());
  view()->bringSubviewToFront(loadingView());
  const EDLoadingViewPtr overlay = loadingView();
  UIView::animateWithDuration(0.3, [overlay] { overlay->setAlpha(1); });
}

void EDStoreHitListViewController::hideLoading() {
  tableView()->setScrollEnabled(true);
  const EDLoadingViewPtr overlay = loadingView();
  UIView::animateWithDuration(0.1, [overlay] { overlay->setAlpha(0); });
}

NSInteger EDStoreHitListViewController::numberOfSectionsInTableView(const UITableViewPtr &) {
  return m_tableViewDataSource.size();
}

NSInteger EDStoreHitListViewController::numberOfRowsInSection(const UITableViewPtr &, NSInteger section) {
  const auto group = m_tableViewDataSource.value(section);
  return group ? group->hits().size() : 0;
}

EDStoreSearchMaterialMetadataPtr EDStoreHitListViewController::hitAt(const NSIndexPath &indexPath) const {
  const auto group = m_tableViewDataSource.value(indexPath.section());
  return group ? group->hits().value(indexPath.row()) : nullptr;
}

std::optional<CGFloat> EDStoreHitListViewController::heightForRowAtIndexPath(const UITableViewPtr &,
                                                                           const NSIndexPath &) {
  return EDStoreHitRows::kRowHeight;
}

UITableViewCellPtr EDStoreHitListViewController::cellForRowAtIndexPath(const UITableViewPtr &tableView,
                                                                      const NSIndexPath &indexPath) {
  auto cell = std::dynamic_pointer_cast<EDStoreHitCell>(tableView->dequeueReusableCellWithIdentifier(m_cellIdentifier));
  if (!cell) cell = EDStoreHitCell::make(m_cellIdentifier);
  if (!cell) return std::make_shared<UITableViewCell>(UITableViewCellStyleDefault, m_cellIdentifier);
  const auto hit = hitAt(indexPath);
  const auto group = m_tableViewDataSource.value(indexPath.section());
  cell->setHit(hit);
  cell->setHitDelegate(std::static_pointer_cast<EDStoreHitCellDelegate>(me()));
  cell->setSelectionStyle(UITableViewCellSelectionStyleNone);
  if (!hit) return cell;
  cell->showRow(EDStoreHitRows::rowForHit(hit, group, m_teacherMaterials));
  const std::weak_ptr<EDStoreHitListViewController> weak = me();
  const std::weak_ptr<EDStoreHitCell> weakCell = cell;
  LMRImageUtils::imageForURL(hit->imageURL(), [weak, weakCell, hit](const UIImagePtr &image) {
    dispatch_async(dispatch_get_main_queue(), [weak, weakCell, hit, image] {
      const auto self = weak.lock();
      const auto row = weakCell.lock();
      if (self && row) self->updateMaterialImage(image, row, hit);
    });
  });
  return cell;
}

bool EDStoreHitListViewController::lookupMaterialByID(const QString &identifier) const {
  return EDStoreHitRows::lookupMaterialByID(m_teacherMaterials, identifier);
}

void EDStoreHitListViewController::lookupMaterialForCell(const EDStoreSearchMaterialMetadataPtr &hit,
                                                         const std::shared_ptr<EDStoreHitCell> &cell) {
  if (!hit || hit->tarvidID().toULongLong() == 0) return;
  if (!lookupMaterialByID(QString::number(hit->tarvidID().toULongLong()))) return;
  hit->setIsAdded(true);
  if (cell) cell->showAddedToCourse(true);
}

void EDStoreHitListViewController::updateMaterialImage(const UIImagePtr &image,
                                                       const std::shared_ptr<EDStoreHitCell> &cell,
                                                       const EDStoreSearchMaterialMetadataPtr &hit) {
  // A reused row shows another hit by now: the artwork is not its own.
  if (!cell || !hit || cell->hit() != hit) return;
  cell->showArtwork(EDStoreHitRows::artworkForHit(image, *hit));
}

void EDStoreHitListViewController::didTapAddStoreItem(const std::shared_ptr<EDStoreHitCell> &cell) {
  const auto path = cell ? tableView()->indexPathForCell(cell) : std::nullopt;
  const auto hit = path ? hitAt(*path) : nullptr;
  if (!hit || hit->isAdded()) return;
  hit->setIsAdded(true);
  cell->showAddedToCourse(true);
  const std::weak_ptr<EDStoreHitListViewController> weak = me();
  const std::weak_ptr<EDStoreHitCell> weakCell = cell;
  EDStoreHitRows::addHit(hit, [weak, weakCell, hit] {
    // Nothing was added: the row offers the item again and says why.
    hit->setIsAdded(false);
    if (const auto row = weakCell.lock(); row && row->hit() == hit) row->showAddedToCourse(false);
    const auto self = weak.lock();
    if (!self) return;
    self->m_alert = ED::alertViewWithSelectedIndexHandler(
        QString(), NSLocalizedString(QStringLiteral("Unable to add this item. Please try again later.")),
        NSLocalizedString(QStringLiteral("OK")), [](NSInteger) {});
    self->m_alert->show();
  });
}

void EDStoreHitListViewController::didTapViewInWareloft(const std::shared_ptr<EDStoreHitCell> &cell) {
  const auto path = cell ? tableView()->indexPathForCell(cell) : std::nullopt;
  const auto hit = path ? hitAt(*path) : nullptr;
  if (!hit || hit->tarvidID().toULongLong() == 0) return;
  m_materialViewer = EDStoreHitRows::presentStoreSheet(hit->tarvidID().toULongLong(), me());
}
