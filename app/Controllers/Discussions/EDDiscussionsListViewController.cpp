#include "Controllers/Discussions/EDDiscussionsListViewController.h"

#include "Controllers/Discussions/EDDiscussionCell.h"
#include "Controllers/Posts/EDCoreDataDiscussionsTableDataController.h"
#include "Library/EDCourseLibrary.h"
#include "Model/EDEnhancedCourse.h"
#include "Model/EDPost.h"
#include "Shell/Categories/UIView+EDAdditions.h"
#include "Shell/Tables/EDTableSectionHeaderView.h"
#include "Sync/EDDiscussionsSync.h"

#include "Device/QVDevice.h"
#include "Foundation/NSLocalizedString.h"
#include "Foundation/dispatch.h"
#include "UIKit/NSParagraphStyle.h"
#include "UIKit/UIRefreshControl.h"

#include <cmath>
#include <limits>

EDDiscussionsListViewController::EDDiscussionsListViewController() : UITableViewController(UITableViewStylePlain) {}

EDDiscussionsListViewController::~EDDiscussionsListViewController() {
  if (m_observing) NSNotificationCenter::defaultCenter()->removeObserver(this);
}

std::shared_ptr<EDDiscussionsListViewController> EDDiscussionsListViewController::selfPtr() {
  return std::static_pointer_cast<EDDiscussionsListViewController>(shared_from_this());
}

void EDDiscussionsListViewController::viewDidLoad() {
  UITableViewController::viewDidLoad();
  auto refresh = std::make_shared<UIRefreshControl>();
  refresh->addTargetActionForControlEvents(selfPtr(), QStringLiteral("pulledToRefresh:"),
                                           &EDDiscussionsListViewController::pulledToRefresh,
                                           UIControlEventValueChanged);
  setRefreshControl(refresh);
  const UITableViewPtr table = tableView();
  table->registerClassForCellReuseIdentifier<EDDiscussionCell>(kEDDiscussionsListCellReuseID);
  table->setSeparatorStyle(UITableViewCellSeparatorStyleNone);
  createDiscussionsTableDataController();

  ED::observeOnMainQueue(this, kEDDiscussionsSyncDidGetDiscussionsNotification,
                         &EDDiscussionsListViewController::discussionsSyncDidGetDiscussions);
  ED::observeOnMainQueue(this, kEDDiscussionUpdateOperationQueueDidChange,
                         &EDDiscussionsListViewController::discussionUpdateOperationQueueDidChange);
  m_observing = true;
}

void EDDiscussionsListViewController::viewWillAppear(bool animated) {
  UITableViewController::viewWillAppear(animated);
  reloadData();
  syncDiscussionsFromServer();
}

void EDDiscussionsListViewController::createDiscussionsTableDataController() {
  auto controller = std::make_shared<EDCoreDataDiscussionsTableDataController>(
      std::weak_ptr<EDDiscussionsTableDataControllerDelegate>(selfPtr()));
  controller->setCourseID(m_course ? m_course->courseID() : QString());
  controller->setFollowedOnly(m_showFollowedOnly);
  controller->setSectionByWeek(true);
  m_dataController = controller;
}

void EDDiscussionsListViewController::setShowFollowedOnly(bool followedOnly) {
  if (followedOnly == m_showFollowedOnly) return;
  m_showFollowedOnly = followedOnly;
  if (m_dataController) m_dataController->setFollowedOnly(followedOnly);
  reloadData();
  if (!isViewLoaded()) return;
  const UITableViewPtr table = tableView();
  if (table->numberOfSections() > 0 && table->numberOfRowsInSection(0) > 0)
    table->scrollToRowAtIndexPathAtScrollPositionAnimated(NSIndexPath::indexPathForRow(0, 0),
                                                          UITableViewScrollPositionTop, false);
}

void EDDiscussionsListViewController::reloadData() {
  if (!isViewLoaded()) return;
  m_dataController->reloadData();
  tableView()->reloadData();
  updateNoContentVisibility();
}

void EDDiscussionsListViewController::syncDiscussionsFromServer() {
  const auto library = EDCourseLibrary::sharedInstance();
  if (!library || !m_course) return;
  // A course without discussions queues no sync, so no notification would end a pull.
  if (!m_course->isAllowingDiscussion()) {
    if (const auto refresh = refreshControl()) refresh->endRefreshing();
    return;
  }
  library->syncDiscussionsWithCourseDataSource(m_course, true, true);
}

void EDDiscussionsListViewController::updateNoContentVisibility() {
  const bool rows =
      m_dataController && m_dataController->numberOfSections() > 0 && m_dataController->numberOfRowsInSection(0) > 0;
  emptyContentLabel()->setHidden(rows);
  view()->setNeedsLayout();
}

const UILabelPtr &EDDiscussionsListViewController::emptyContentLabel() {
  if (!m_emptyContentLabel) {
    m_emptyContentLabel = std::make_shared<UILabel>();
    m_emptyContentLabel->setNumberOfLines(0);
    m_emptyContentLabel->setHidden(true);
    m_emptyContentLabel->setAutoresizingMask(UIViewAutoresizingNone);
    auto style = std::make_shared<NSMutableParagraphStyle>();
    style->setAlignment(NSTextAlignmentCenter);
    style->setMinimumLineHeight(22);
    style->setMaximumLineHeight(22);
    m_emptyContentLabel->setAttributedText(std::make_shared<NSAttributedString>(
        NSLocalizedString(QStringLiteral("No_Discussions_Start_One")),
        QVariantMap{{NSFontAttributeName, QVariant::fromValue(UIFont::systemFontOfSize(17))},
                    {NSForegroundColorAttributeName, QVariant::fromValue(UIColor::colorWithWhite(146 / 255.0, 1))},
                    {NSParagraphStyleAttributeName, QVariant::fromValue(NSParagraphStylePtr(style))}}));
    view()->addSubview(m_emptyContentLabel);
    view()->bringSubviewToFront(m_emptyContentLabel);
  }
  return m_emptyContentLabel;
}

void EDDiscussionsListViewController::viewWillLayoutSubviews() {
  UITableViewController::viewWillLayoutSubviews();
  const CGFloat m = QVDeviceIsPadIdiom() ? 130 : 18;
  const CGSize size = view()->bounds().size;
  const CGFloat width = std::max<CGFloat>(0, size.width - 2 * m);
  const CGFloat height = emptyContentLabel()->sizeThatFits({width, std::numeric_limits<CGFloat>::max()}).height;
  m_emptyContentLabel->setFrame(EDRectPixelAlignedOrigin(CGRectMake(m, size.height / 2 - height / 2, width, height)));
}

void EDDiscussionsListViewController::configureCellAtIndexPath(const std::shared_ptr<EDDiscussionCell> &cell,
                                                               const NSIndexPath &indexPath,
                                                               const EDDiscussionPtr &discussion) {
  if (!cell || !discussion) return;
  cell->setAuthorImage(discussion->authorImage());
  cell->setAuthorIsInstructor(discussion->authorIsInstructor());
  cell->setAuthorName(discussion->authorDisplayName());
  cell->setTime(discussion->latestItemCreateTime());
  cell->setTitle(discussion->title());
  const auto post = discussion->post();
  cell->setPostLevel(post != nullptr);
  if (post) {
    cell->setPostTitle(post->title());
    cell->setTopicName(post->rootTopicName());
  }
  const NSUInteger unread = discussion->numberUnreadReplies();
  cell->setUnreadRepliesCount(quint32(unread));
  cell->setTotalRepliesCount(quint32(discussion->numberTotalReplies()));
  cell->setViewed(discussion->isRead() && unread == 0);
  cell->setViewMode(ED::discussionViewMode(discussion->isRedacted(), discussion->isHidden()));
  const auto library = EDCourseLibrary::sharedInstance();
  cell->setShowSpinner(library &&
                       library->hasQueuedDiscussionUpdateOperationWithDiscussionID(discussion->discussionID()));
  cell->setAccessoryType(UITableViewCellAccessoryDisclosureIndicator);
  const NSInteger section = indexPath.section();
  const bool lastSection = section + 1 >= NSInteger(m_dataController->numberOfSections());
  const bool lastRow = indexPath.row() + 1 >= NSInteger(m_dataController->numberOfRowsInSection(NSUInteger(section)));
  cell->setHideCustomSeparator(lastRow && !lastSection);
}

void EDDiscussionsListViewController::pulledToRefresh() { syncDiscussionsFromServer(); }

void EDDiscussionsListViewController::discussionsSyncDidGetDiscussions(const NSNotification &notification) {
  const QVariant courseID = notification.userInfo().value(QStringLiteral("courseID"));
  if (!courseID.isValid() || !m_course || courseID.toString() != m_course->courseID()) return;
  if (const auto refresh = refreshControl()) refresh->endRefreshing();
}

void EDDiscussionsListViewController::discussionUpdateOperationQueueDidChange(const NSNotification &) {
  if (isViewLoaded()) tableView()->reloadData();
}

NSInteger EDDiscussionsListViewController::numberOfSectionsInTableView(const UITableViewPtr &) {
  return m_dataController ? NSInteger(m_dataController->numberOfSections()) : 0;
}

NSInteger EDDiscussionsListViewController::numberOfRowsInSection(const UITableViewPtr &, NSInteger section) {
  return m_dataController ? NSInteger(m_dataController->numberOfRowsInSection(NSUInteger(section))) : 0;
}

UITableViewCellPtr EDDiscussionsListViewController::cellForRowAtIndexPath(const UITableViewPtr &tableView,
                                                                          const NSIndexPath &indexPath) {
  const auto cell = std::static_pointer_cast<EDDiscussionCell>(
      tableView->dequeueReusableCellWithIdentifierForIndexPath(kEDDiscussionsListCellReuseID, indexPath));
  configureCellAtIndexPath(cell, indexPath, m_dataController->discussionForIndexPath(indexPath));
  return cell;
}

std::optional<CGFloat> EDDiscussionsListViewController::heightForRowAtIndexPath(const UITableViewPtr &tableView,
                                                                                const NSIndexPath &indexPath) {
  const auto discussion = m_dataController->discussionForIndexPath(indexPath);
  const qint32 mode = discussion ? ED::discussionViewMode(discussion->isRedacted(), discussion->isHidden())
                                 : EDDiscussionViewModeNormal;
  return EDDiscussionCell::heightWithWidth(tableView->bounds().size.width, discussion, mode);
}

std::optional<CGFloat> EDDiscussionsListViewController::heightForHeaderInSection(const UITableViewPtr &, NSInteger) {
  return 26;
}

UIViewPtr EDDiscussionsListViewController::viewForHeaderInSection(const UITableViewPtr &tableView, NSInteger section) {
  const bool pad = QVDeviceIsPadIdiom();
  auto header = EDTableSectionHeaderView::make(CGRectMake(0, 0, tableView->bounds().size.width, 26));
  header->setXOffset(pad ? 20 : 10);
  header->setRightPadding(pad ? 16 : 10);
  const auto first = m_dataController->discussionForIndexPath(NSIndexPath::indexPathForRow(0, section));
  header->label()->setText(first ? first->weekStringWithDateFormatterStyle(NSDateFormatterLongStyle) : QString());
  return header;
}

void EDDiscussionsListViewController::didSelectRowAtIndexPath(const UITableViewPtr &, const NSIndexPath &indexPath) {
  const auto discussion = m_dataController->discussionForIndexPath(indexPath);
  if (const auto delegate = discussionDelegate(); delegate && discussion)
    delegate->didSelectDiscussion(this, discussion);
}

namespace {

ED::EDDiscussionModeration EDDiscussionsList_moderation(const EDCourseDataSourcePtr &course,
                                                        const EDDiscussionPtr &discussion) {
  if (!discussion) return {};
  return ED::EDDiscussionModeration::forCurrentUser(course ? course->courseID() : QString(),
                                                    discussion->authorPersonID(), discussion->isRedacted(),
                                                    discussion->isHidden());
}

} // namespace

bool EDDiscussionsListViewController::canEditRowAtIndexPath(const UITableViewPtr &, const NSIndexPath &indexPath) {
  return EDDiscussionsList_moderation(m_course, m_dataController->discussionForIndexPath(indexPath)).canEdit();
}

UITableViewCellEditingStyle
EDDiscussionsListViewController::editingStyleForRowAtIndexPath(const UITableViewPtr &, const NSIndexPath &indexPath) {
  return EDDiscussionsList_moderation(m_course, m_dataController->discussionForIndexPath(indexPath)).canEdit()
             ? UITableViewCellEditingStyleDelete
             : UITableViewCellEditingStyleNone;
}

QString
EDDiscussionsListViewController::titleForDeleteConfirmationButtonForRowAtIndexPath(const UITableViewPtr &,
                                                                                   const NSIndexPath &indexPath) {
  return EDDiscussionsList_moderation(m_course, m_dataController->discussionForIndexPath(indexPath)).title();
}

void EDDiscussionsListViewController::commitEditingStyleForRowAtIndexPath(const UITableViewPtr &tableView,
                                                                          UITableViewCellEditingStyle style,
                                                                          const NSIndexPath &indexPath) {
  if (style != UITableViewCellEditingStyleDelete) return;
  const auto discussion = m_dataController->discussionForIndexPath(indexPath);
  const auto moderation = EDDiscussionsList_moderation(m_course, discussion);
  const auto library = EDCourseLibrary::sharedInstance();
  if (!moderation.canEdit() || !library) return;
  const auto course = discussion->course();
  library->updateDiscussionWithID(discussion->discussionID(), course ? course->courseID() : QString(),
                                  course ? course->hostname() : QString(), moderation.isRedacted(),
                                  moderation.isVisible());
  tableView->reloadRowsAtIndexPathsWithRowAnimation({indexPath}, UITableViewRowAnimationNone);
}

void EDDiscussionsListViewController::discussionsDataControllerWillChangeData(EDDiscussionsTableDataController *) {
  tableView()->beginUpdates();
}

void EDDiscussionsListViewController::insertedDiscussion(EDDiscussionsTableDataController *, const EDDiscussionPtr &,
                                                         const NSIndexPath &indexPath) {
  tableView()->insertRowsAtIndexPathsWithRowAnimation({indexPath}, UITableViewRowAnimationFade);
}

void EDDiscussionsListViewController::deletedDiscussion(EDDiscussionsTableDataController *, const EDDiscussionPtr &,
                                                        const NSIndexPath &indexPath) {
  tableView()->deleteRowsAtIndexPathsWithRowAnimation({indexPath}, UITableViewRowAnimationLeft);
}

void EDDiscussionsListViewController::updatedDiscussion(EDDiscussionsTableDataController *,
                                                        const EDDiscussionPtr &discussion,
                                                        const NSIndexPath &indexPath) {
  const auto cell = std::dynamic_pointer_cast<EDDiscussionCell>(tableView()->cellForRowAtIndexPath(indexPath));
  configureCellAtIndexPath(cell, indexPath, discussion);
}

void EDDiscussionsListViewController::movedDiscussion(EDDiscussionsTableDataController *, const EDDiscussionPtr &,
                                                      const NSIndexPath &from, const NSIndexPath &to) {
  tableView()->deleteRowsAtIndexPathsWithRowAnimation({from}, UITableViewRowAnimationFade);
  tableView()->insertRowsAtIndexPathsWithRowAnimation({to}, UITableViewRowAnimationFade);
}

void EDDiscussionsListViewController::insertedSectionAtIndex(EDDiscussionsTableDataController *, NSUInteger section) {
  tableView()->insertSectionsWithRowAnimation({NSInteger(section)}, UITableViewRowAnimationNone);
}

void EDDiscussionsListViewController::deletedSectionAtIndex(EDDiscussionsTableDataController *, NSUInteger section) {
  tableView()->deleteSectionsWithRowAnimation({NSInteger(section)}, UITableViewRowAnimationNone);
}

void EDDiscussionsListViewController::discussionsDataControllerDidChangeData(EDDiscussionsTableDataController *) {
  tableView()->endUpdates();
  updateNoContentVisibility();
}
