#include "Controllers/Teacher/Import/EDRSSListViewController.h"

#include "Controllers/Teacher/Import/EDTeacherAddMaterialDelegate.h"
#include "Shell/Categories/UIColor+LMR.h"
#include "Shell/UIAlertView+BlockBased.h"
#include "Teacher/LMRMaterialService.h"

#include "Dates/NSDate+QVAdditions.h"

#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSStringFormat.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UINavigationItem.h"

#include <algorithm>
#include <cmath>

namespace {
const QString kEDRSSListAdd = QStringLiteral("didTapAdd:");
const QString kEDRSSListEdit = QStringLiteral("didTapEdit:");
const QString kEDRSSListDone = QStringLiteral("didTapDone:");

QString EDRSSList_text(const char *key) { return NSLocalizedString(QString::fromUtf8(key)); }

UILabelPtr EDRSSList_label(const UIFontPtr &font, bool grey) {
  auto label = std::make_shared<UILabel>();
  label->setFont(font);
  if (grey) label->setTextColor(LMR::colorWithHexValue(0x676666));
  return label;
}

// The feed's place in the list, by its server identifier.
qsizetype EDRSSList_indexOf(const QList<LMRRSSFeedPtr> &feeds, const LMRRSSFeedPtr &feed) {
  const auto at = std::find_if(feeds.begin(), feeds.end(), [&](const LMRRSSFeedPtr &f) {
    return f == feed || (!feed->externalId().isEmpty() && f->externalId() == feed->externalId());
  });
  return at == feeds.end() ? -1 : at - feeds.begin();
}
} // namespace

// The cell.

const UIImageViewPtr &EDRSSTableViewCell::rssImageView() {
  if (!m_rssImageView) {
    m_rssImageView = std::make_shared<UIImageView>(UIImage::imageNamed(QStringLiteral("feed_icon_large")));
    addSubview(m_rssImageView);
  }
  return m_rssImageView;
}
const UILabelPtr &EDRSSTableViewCell::rssTitle() {
  if (!m_rssTitle) addSubview(m_rssTitle = EDRSSList_label(UIFont::boldSystemFontOfSize(16), false));
  return m_rssTitle;
}
const UILabelPtr &EDRSSTableViewCell::materialCount() {
  if (!m_materialCount) addSubview(m_materialCount = EDRSSList_label(UIFont::systemFontOfSize(14), true));
  return m_materialCount;
}
const UILabelPtr &EDRSSTableViewCell::lastAdded() {
  if (!m_lastAdded) addSubview(m_lastAdded = EDRSSList_label(UIFont::systemFontOfSize(14), true));
  return m_lastAdded;
}
const UILabelPtr &EDRSSTableViewCell::feedURL() {
  if (!m_feedURL) addSubview(m_feedURL = EDRSSList_label(UIFont::systemFontOfSize(14), true));
  return m_feedURL;
}

void EDRSSTableViewCell::layoutSubviews() {
  UITableViewCell::layoutSubviews();
  const auto icon = rssImageView();
  const CGSize iconSize = icon->image() ? icon->image()->size() : CGSizeZero;
  icon->setFrame(CGRectIntegral(CGRectMake(isEditing() ? 45 : 17, 12, iconSize.width, iconSize.height)));
  const CGFloat iconRight = CGRectGetMaxX(icon->frame());
  const CGFloat x = std::ceil(iconRight + 8);
  const CGFloat width = CGRectGetMaxX(frame()) - iconRight - 22;
  const auto place = [&](const UILabelPtr &label, CGFloat y, std::optional<CGFloat> fixedWidth) {
    label->sizeToFit();
    const CGSize size = label->frame().size;
    label->setFrame(CGRectIntegral(CGRectMake(x, y, fixedWidth.value_or(size.width), size.height)));
  };
  place(rssTitle(), 10, width);
  place(materialCount(), std::ceil(CGRectGetMaxY(rssTitle()->frame()) + 2), std::nullopt);
  place(lastAdded(), std::ceil(CGRectGetMaxY(materialCount()->frame()) + 2), std::nullopt);
  place(feedURL(), std::ceil(CGRectGetMaxY(lastAdded()->frame()) + 2), width);
}

// The list.

std::shared_ptr<EDRSSListViewController> EDRSSListViewController::me() {
  return std::static_pointer_cast<EDRSSListViewController>(shared_from_this());
}

const UIBarButtonItemPtr &EDRSSListViewController::addButton() {
  if (!m_addButton)
    m_addButton = std::make_shared<UIBarButtonItem>(UIBarButtonSystemItemAdd,
                                                    std::static_pointer_cast<UIActionTarget>(me()), kEDRSSListAdd);
  return m_addButton;
}
const UIBarButtonItemPtr &EDRSSListViewController::editButton() {
  if (!m_editButton)
    m_editButton = std::make_shared<UIBarButtonItem>(UIBarButtonSystemItemEdit,
                                                     std::static_pointer_cast<UIActionTarget>(me()), kEDRSSListEdit);
  return m_editButton;
}
const UIBarButtonItemPtr &EDRSSListViewController::doneButton() {
  if (!m_doneButton)
    m_doneButton = std::make_shared<UIBarButtonItem>(UIBarButtonSystemItemDone,
                                                     std::static_pointer_cast<UIActionTarget>(me()), kEDRSSListDone);
  return m_doneButton;
}

void EDRSSListViewController::viewDidLoad() {
  UITableViewController::viewDidLoad();
  const auto table = tableView();
  table->registerClassForCellReuseIdentifier<EDRSSTableViewCell>(kCellIdentifier);
  table->setTableFooterView(std::make_shared<UIView>(CGRectMake(0, 0, 1, 1)));
  navigationItem()->setTitle(EDRSSList_text("Subscribed Feeds"));
  navigationItem()->setLeftBarButtonItem(addButton());
  updateNavigationbar();
}

void EDRSSListViewController::viewWillAppear(bool animated) {
  UITableViewController::viewWillAppear(animated);
  updateRSSList();
}

void EDRSSListViewController::viewWillDisappear(bool animated) {
  UITableViewController::viewWillDisappear(animated);
  setEditingAnimated(false, false);
  updateNavigationbar();
}

void EDRSSListViewController::updateRSSList() {
  const std::weak_ptr<EDRSSListViewController> weak = me();
  LMRMaterialService().feedsForCurrentCourse([weak](const QList<LMRRSSFeedPtr> &feeds, const NSErrorPtr &error) {
    const auto self = weak.lock();
    if (!self || error) return; // a failed fetch keeps what the list shows
    self->m_feeds = feeds;
    self->tableView()->reloadData();
  });
}

void EDRSSListViewController::updateNavigationbar() {
  navigationItem()->setRightBarButtonItem(isViewLoaded() && tableView()->isEditing() ? doneButton() : editButton());
}

void EDRSSListViewController::didTapAdd() {
  if (const auto d = delegate()) d->didTapAddRSSFeed();
}
void EDRSSListViewController::didTapEdit() {
  setEditingAnimated(true, true);
  updateNavigationbar();
}
void EDRSSListViewController::didTapDone() {
  setEditingAnimated(false, true);
  updateNavigationbar();
}

bool EDRSSListViewController::performActionWithSenderForEvent(const QString &action, const UIActionTargetPtr &sender,
                                                              const std::shared_ptr<UIEvent> &event) {
  if (action == kEDRSSListAdd)
    didTapAdd();
  else if (action == kEDRSSListEdit)
    didTapEdit();
  else if (action == kEDRSSListDone)
    didTapDone();
  else
    return UITableViewController::performActionWithSenderForEvent(action, sender, event);
  return true;
}

NSInteger EDRSSListViewController::numberOfSectionsInTableView(const UITableViewPtr &) { return 1; }
NSInteger EDRSSListViewController::numberOfRowsInSection(const UITableViewPtr &, NSInteger) { return m_feeds.size(); }
bool EDRSSListViewController::canEditRowAtIndexPath(const UITableViewPtr &, const NSIndexPath &) { return true; }
std::optional<CGFloat> EDRSSListViewController::heightForRowAtIndexPath(const UITableViewPtr &, const NSIndexPath &) {
  return kRowHeight;
}
QString EDRSSListViewController::titleForDeleteConfirmationButtonForRowAtIndexPath(const UITableViewPtr &,
                                                                                   const NSIndexPath &) {
  return EDRSSList_text("Remove");
}

UITableViewCellPtr EDRSSListViewController::cellForRowAtIndexPath(const UITableViewPtr &tableView,
                                                                  const NSIndexPath &indexPath) {
  const auto cell = std::static_pointer_cast<EDRSSTableViewCell>(
      tableView->dequeueReusableCellWithIdentifierForIndexPath(kCellIdentifier, indexPath));
  cell->setSelectionStyle(UITableViewCellSelectionStyleNone);
  const auto &feed = m_feeds.at(indexPath.row());
  cell->rssImageView();
  cell->rssTitle()->setText(feed->title());
  cell->materialCount()->setText(EDRSSList_text("Materials added:") + u' ' +
                                 feed->numberOfSubelements().toString());
  const auto last = feed->lastUpdated();
  cell->lastAdded()->setText(EDRSSList_text("Last add:") + u' ' + (last ? QV::shortDateStringFromDate(*last) : QString()));
  cell->feedURL()->setText(feed->url());
  cell->setNeedsLayout();
  return cell;
}

void EDRSSListViewController::commitEditingStyleForRowAtIndexPath(const UITableViewPtr &,
                                                                  UITableViewCellEditingStyle editingStyle,
                                                                  const NSIndexPath &indexPath) {
  if (editingStyle != UITableViewCellEditingStyleDelete || indexPath.row() >= m_feeds.size()) return;
  // The feed itself, not its row: a fetch may replace the list while the alert is up.
  const LMRRSSFeedPtr feed = m_feeds.at(indexPath.row());
  const std::weak_ptr<EDRSSListViewController> weak = me();
  m_alert = ED::alertViewWithSelectedIndexHandler(
      EDRSSList_text("Remove Feed"),
      EDRSSList_text("New feed materials will no longer be automatically added. Materials that have been imported will "
                     "no longer be affected. To resume updates, you can add the feed later."),
      EDRSSList_text("Cancel"),
      [weak, feed](NSInteger index) {
        if (const auto self = weak.lock(); self && index == 1) self->removeFeed(feed);
      },
      {EDRSSList_text("Remove Feed")});
  m_alert->show();
}

void EDRSSListViewController::removeFeed(const LMRRSSFeedPtr &feed) {
  const qsizetype row = EDRSSList_indexOf(m_feeds, feed);
  if (row < 0) return;
  m_feeds.removeAt(row);
  tableView()->deleteRowsAtIndexPathsWithRowAnimation({NSIndexPath::indexPathForRow(row, 0)}, UITableViewRowAnimationFade);
  const std::weak_ptr<EDRSSListViewController> weak = me();
  LMRMaterialService().deleteFeedWithExternalId(feed->externalId(), [weak, feed, row](const NSErrorPtr &error) {
    if (!error) {
      EDMaterialImport::post(kEDRSSFeedDidUpdateNotification);
      return;
    }
    const auto self = weak.lock();
    if (!self) return;
    // Still subscribed: the row comes back where it was, and the teacher is told.
    if (EDRSSList_indexOf(self->m_feeds, feed) < 0) {
      const qsizetype at = std::min<qsizetype>(row, self->m_feeds.size());
      self->m_feeds.insert(at, feed);
      self->tableView()->insertRowsAtIndexPathsWithRowAnimation({NSIndexPath::indexPathForRow(at, 0)},
                                                                UITableViewRowAnimationFade);
    }
    self->m_alert = ED::alertViewWithSelectedIndexHandler(
        EDRSSList_text("Remove Feed"), EDRSSList_text("Unable to remove this feed. Please try again later."),
        EDRSSList_text("OK"), [](NSInteger) {});
    self->m_alert->show();
  });
}
