#include "Controllers/Discussions/EDRepliesListViewController.h"

#include "Controllers/Discussions/EDDiscussionReplyCell.h"
#include "Controllers/Posts/EDCoreDataRepliesTableDataController.h"
#include "Library/EDCourseLibrary.h"
#include "Model/EDDiscussion.h"
#include "Model/EDEnhancedCourse.h"
#include "Sync/EDDiscussionRepliesSync.h"

#include "Device/QVDevice.h"
#include "Foundation/NSLocalizedString.h"
#include "Foundation/dispatch.h"
#include "UIKit/UIRefreshControl.h"
#include "Views/UIColor+QVAdditions.h"

EDRepliesListViewController::EDRepliesListViewController(UITableViewStyle style) : UITableViewController(style) {}

EDRepliesListViewController::~EDRepliesListViewController() {
  if (m_observing) NSNotificationCenter::defaultCenter()->removeObserver(this);
}

std::shared_ptr<EDRepliesListViewController> EDRepliesListViewController::selfPtr() {
  return std::static_pointer_cast<EDRepliesListViewController>(shared_from_this());
}

void EDRepliesListViewController::setDiscussionID(const QString &discussionID) {
  if (discussionID == m_discussionID) return;
  m_discussionID = discussionID;
  if (m_dataController) m_dataController->setDiscussionID(discussionID);
}

EDLabelPtr EDRepliesListViewController::makeBackgroundLabel(const QString &text) {
  auto label = std::make_shared<EDLabel>();
  label->setFrame(tableView()->bounds());
  label->setNumberOfLines(0);
  label->setTextColor(QV::colorWithHexValue(0x666666));
  label->setFont(UIFont::systemFontOfSize(17));
  label->setTextAlignment(NSTextAlignmentCenter);
  const CGFloat side = QVDeviceIsPadIdiom() ? 80 : 15;
  label->setEdgeInsets({0, side, 0, side});
  label->setText(text);
  return label;
}

const EDLabelPtr &EDRepliesListViewController::messageView() {
  if (!m_messageView) {
    m_messageView =
        makeBackgroundLabel(NSLocalizedString(QStringLiteral("There are no replies yet. Write yours below.")));
    m_messageView->setHidden(true);
  }
  return m_messageView;
}

const EDLabelPtr &EDRepliesListViewController::loadingView() {
  if (!m_loadingView) m_loadingView = makeBackgroundLabel(NSLocalizedString(QStringLiteral("LOADING")));
  return m_loadingView;
}

void EDRepliesListViewController::viewDidLoad() {
  UITableViewController::viewDidLoad();
  setEdgesForExtendedLayout(UIRectEdgeBottom);
  auto refresh = std::make_shared<UIRefreshControl>();
  refresh->addTargetActionForControlEvents(selfPtr(), QStringLiteral("pulledToRefresh:"),
                                           &EDRepliesListViewController::pulledToRefresh, UIControlEventValueChanged);
  setRefreshControl(refresh);
  const UITableViewPtr table = tableView();
  table->setBackgroundColor(UIColor::whiteColor());
  table->registerClassForCellReuseIdentifier<EDDiscussionReplyCell>(kEDDiscussionReplyCellReuseID);
  table->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  table->setSeparatorStyle(UITableViewCellSeparatorStyleNone);
  table->setAllowsSelection(false);
  table->setAlwaysBounceVertical(true);
  table->setBackgroundView(loadingView());
  UIEdgeInsets insets = table->contentInset();
  insets.top = 15;
  table->setContentInset(insets);
  createRepliesTableDataController();

  ED::observeOnMainQueue(this, kEDDiscussionRepliesSyncDidGetRepliesNotification,
                         &EDRepliesListViewController::discussionRepliesSyncDidGetReplies);
  ED::observeOnMainQueue(this, kEDReplyUpdateOperationQueueDidChange,
                         &EDRepliesListViewController::replyUpdateOperationQueueDidChange);
  m_observing = true;
}

void EDRepliesListViewController::createRepliesTableDataController() {
  auto controller = std::make_shared<EDCoreDataRepliesTableDataController>(
      std::weak_ptr<EDRepliesTableDataControllerDelegate>(selfPtr()));
  controller->setDiscussionID(m_discussionID);
  m_dataController = controller;
}

void EDRepliesListViewController::viewWillAppear(bool animated) {
  UITableViewController::viewWillAppear(animated);
  m_latestViewedReply.reset();
}

void EDRepliesListViewController::viewDidAppear(bool animated) {
  UITableViewController::viewDidAppear(animated);
  syncRepliesWithServer();
}

void EDRepliesListViewController::viewWillDisappear(bool animated) {
  UITableViewController::viewWillDisappear(animated);
  writeReadPosition();
}

void EDRepliesListViewController::reloadData() {
  if (!isViewLoaded()) return;
  messageView()->setHidden(true);
  // Without a discussion the fetch would name every reply of the store.
  if (!m_discussionID.isEmpty()) m_dataController->reloadData();
  const UITableViewPtr table = tableView();
  if (m_dataController->numberOfReplies() == 0) table->setBackgroundView(loadingView());
  table->reloadData();
  table->scrollRectToVisibleAnimated(CGRectMake(0, 0, 1, 1), false);
}

void EDRepliesListViewController::syncRepliesWithServer() {
  const auto library = EDCourseLibrary::sharedInstance();
  if (library && m_course) library->syncRepliesWithCourseDataSource(m_course, m_discussionID, true, true);
}

void EDRepliesListViewController::toggleMessageBackground() {
  if (!isViewLoaded()) return;
  tableView()->setBackgroundView(messageView());
  messageView()->setHidden(m_dataController->numberOfReplies() > 0);
}

void EDRepliesListViewController::pulledToRefresh() { syncRepliesWithServer(); }

void EDRepliesListViewController::discussionRepliesSyncDidGetReplies(const NSNotification &notification) {
  const QVariant discussionID = notification.userInfo().value(QStringLiteral("discussionID"));
  if (!discussionID.isValid() || discussionID.toString() != m_discussionID) return;
  if (const auto refresh = refreshControl()) refresh->endRefreshing();
  toggleMessageBackground();
}

void EDRepliesListViewController::replyUpdateOperationQueueDidChange(const NSNotification &) {
  if (!isViewLoaded()) return;
  tableView()->reloadData();
  toggleMessageBackground();
}

void EDRepliesListViewController::writeReadPosition() {
  const auto seen = m_latestViewedReply;
  if (!seen) return;
  const auto discussion = seen->discussionDataSource();
  if (!discussion) return;
  // Only ever raised: a visit that saw older replies leaves a later stored time, so read replies
  // do not turn unread and nothing lower goes to the server.
  const auto seenTime = seen->createDate();
  const auto stored = discussion->latestViewedItemCreateTime();
  if (seenTime && (!stored || *stored < *seenTime)) {
    discussion->setLatestViewedItemCreateTime(seenTime);
    discussion->setLatestViewedItemCreateTimeString(seen->createDateString());
    discussion->setLatestViewedItemCreateTimeRequiresSync(true);
  }
  const NSUInteger n = m_dataController ? m_dataController->numberOfReplies() : 0;
  if (n > 0) {
    NSUInteger p = n;
    for (NSUInteger row = 0; row < n; ++row) {
      const auto reply = m_dataController->replyForIndexPath(NSIndexPath::indexPathForRow(NSInteger(row), 0));
      if (reply && reply->replyID() == seen->replyID()) {
        p = row + 1;
        break;
      }
    }
    if (discussion->numberReadReplies() < p) discussion->setNumberReadReplies(p);
  }
  discussion->saveChanges();
}

void EDRepliesListViewController::configureCellAtIndexPath(const std::shared_ptr<EDDiscussionReplyCell> &cell,
                                                           const NSIndexPath &,
                                                           const std::shared_ptr<EDDiscussionReplyDataSource> &reply) {
  if (!cell || !reply) return;
  cell->setAuthorImage(reply->authorImage());
  cell->setAuthorIsInstructor(reply->authorIsInstructor());
  cell->setAuthorName(reply->authorDisplayName());
  cell->setCreateTime(reply->createDate());
  cell->setBody(reply->body());
  cell->setViewed(reply->isRead());
  cell->setViewMode(ED::discussionViewMode(reply->isRedacted(), reply->isHidden()));
  const auto library = EDCourseLibrary::sharedInstance();
  cell->setShowSpinner(library && library->hasQueuedReplyUpdateOperationWithReplyID(reply->replyID()));
}

NSInteger EDRepliesListViewController::numberOfRowsInSection(const UITableViewPtr &, NSInteger) {
  return m_dataController ? NSInteger(m_dataController->numberOfReplies()) : 0;
}

UITableViewCellPtr EDRepliesListViewController::cellForRowAtIndexPath(const UITableViewPtr &tableView,
                                                                      const NSIndexPath &indexPath) {
  const auto cell = std::static_pointer_cast<EDDiscussionReplyCell>(
      tableView->dequeueReusableCellWithIdentifierForIndexPath(kEDDiscussionReplyCellReuseID, indexPath));
  configureCellAtIndexPath(cell, indexPath, m_dataController->replyForIndexPath(indexPath));
  return cell;
}

std::optional<CGFloat> EDRepliesListViewController::heightForRowAtIndexPath(const UITableViewPtr &tableView,
                                                                            const NSIndexPath &indexPath) {
  const auto reply = m_dataController->replyForIndexPath(indexPath);
  // Only a removed reply has a height of its own, and only redaction removes one: whether it is
  // hidden is not read for every row at every table update.
  const qint32 mode = reply && reply->isRedacted() ? EDDiscussionViewModeRemoved : EDDiscussionViewModeNormal;
  return EDDiscussionReplyCell::heightWithReply(reply, tableView->bounds().size.width, false, mode);
}

void EDRepliesListViewController::willDisplayCellForRowAtIndexPath(const UITableViewPtr &, const UITableViewCellPtr &,
                                                                   const NSIndexPath &indexPath) {
  const auto reply = m_dataController->replyForIndexPath(indexPath);
  if (!reply) return;
  const auto shown = reply->createDate();
  const auto newest = m_latestViewedReply ? m_latestViewedReply->createDate() : std::nullopt;
  if (!m_latestViewedReply || (shown && (!newest || *newest < *shown))) m_latestViewedReply = reply;
}

namespace {

ED::EDDiscussionModeration EDRepliesList_moderation(const EDCourseDataSourcePtr &course,
                                                    const std::shared_ptr<EDDiscussionReplyDataSource> &reply) {
  if (!reply) return {};
  return ED::EDDiscussionModeration::forCurrentUser(course ? course->courseID() : QString(), reply->authorPersonID(),
                                                    reply->isRedacted(), reply->isHidden());
}

} // namespace

bool EDRepliesListViewController::canEditRowAtIndexPath(const UITableViewPtr &, const NSIndexPath &indexPath) {
  return EDRepliesList_moderation(m_course, m_dataController->replyForIndexPath(indexPath)).canEdit();
}

UITableViewCellEditingStyle EDRepliesListViewController::editingStyleForRowAtIndexPath(const UITableViewPtr &,
                                                                                       const NSIndexPath &indexPath) {
  return EDRepliesList_moderation(m_course, m_dataController->replyForIndexPath(indexPath)).canEdit()
             ? UITableViewCellEditingStyleDelete
             : UITableViewCellEditingStyleNone;
}

QString EDRepliesListViewController::titleForDeleteConfirmationButtonForRowAtIndexPath(const UITableViewPtr &,
                                                                                       const NSIndexPath &indexPath) {
  return EDRepliesList_moderation(m_course, m_dataController->replyForIndexPath(indexPath)).title();
}

void EDRepliesListViewController::commitEditingStyleForRowAtIndexPath(const UITableViewPtr &tableView,
                                                                      UITableViewCellEditingStyle style,
                                                                      const NSIndexPath &indexPath) {
  if (style != UITableViewCellEditingStyleDelete) return;
  const auto reply = m_dataController->replyForIndexPath(indexPath);
  const auto moderation = EDRepliesList_moderation(m_course, reply);
  const auto library = EDCourseLibrary::sharedInstance();
  if (!moderation.canEdit() || !library) return;
  const auto discussion = reply->discussionDataSource();
  const auto course = discussion ? discussion->course() : nullptr;
  library->updateReplyWithID(reply->replyID(), discussion ? discussion->discussionID() : QString(),
                             course ? course->courseID() : QString(), course ? course->hostname() : QString(),
                             moderation.isRedacted(), moderation.isVisible());
  tableView->reloadRowsAtIndexPathsWithRowAnimation({indexPath}, UITableViewRowAnimationNone);
}

void EDRepliesListViewController::repliesDataControllerWillChangeData(EDRepliesTableDataController *) {
  tableView()->beginUpdates();
}

void EDRepliesListViewController::insertedReply(EDRepliesTableDataController *, const EDDiscussionReplyPtr &,
                                                const NSIndexPath &indexPath) {
  tableView()->insertRowsAtIndexPathsWithRowAnimation({indexPath}, UITableViewRowAnimationFade);
}

void EDRepliesListViewController::deletedReply(EDRepliesTableDataController *, const EDDiscussionReplyPtr &,
                                               const NSIndexPath &indexPath) {
  tableView()->deleteRowsAtIndexPathsWithRowAnimation({indexPath}, UITableViewRowAnimationLeft);
}

void EDRepliesListViewController::updatedReply(EDRepliesTableDataController *, const EDDiscussionReplyPtr &reply,
                                               const NSIndexPath &indexPath) {
  configureCellAtIndexPath(
      std::dynamic_pointer_cast<EDDiscussionReplyCell>(tableView()->cellForRowAtIndexPath(indexPath)), indexPath,
      reply);
}

void EDRepliesListViewController::movedReply(EDRepliesTableDataController *, const EDDiscussionReplyPtr &,
                                             const NSIndexPath &from, const NSIndexPath &to) {
  tableView()->deleteRowsAtIndexPathsWithRowAnimation({from}, UITableViewRowAnimationFade);
  tableView()->insertRowsAtIndexPathsWithRowAnimation({to}, UITableViewRowAnimationFade);
}

void EDRepliesListViewController::insertedSectionAtIndex(EDRepliesTableDataController *, NSUInteger section) {
  tableView()->insertSectionsWithRowAnimation({NSInteger(section)}, UITableViewRowAnimationNone);
}

void EDRepliesListViewController::deletedSectionAtIndex(EDRepliesTableDataController *, NSUInteger section) {
  tableView()->deleteSectionsWithRowAnimation({NSInteger(section)}, UITableViewRowAnimationNone);
}

void EDRepliesListViewController::repliesDataControllerDidChangeData(EDRepliesTableDataController *) {
  if (const auto delegate = m_delegate.lock()) delegate->replyCountUpdated(m_dataController->numberOfReplies());
  tableView()->endUpdates();
  toggleMessageBackground();
}
