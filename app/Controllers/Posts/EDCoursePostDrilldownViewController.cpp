#include "EDCoursePostDrilldownViewController.h"

#include "Controllers/Discussions/EDDiscussionCell.h"
#include "Controllers/Discussions/EDDiscussionComposeViewController.h"
#include "Controllers/Discussions/EDDiscussionViewSupport.h"
#include "Controllers/Posts/EDAssignmentCellData.h"
#include "Controllers/Posts/EDCoreDataDiscussionsTableDataController.h"

#include "Library/EDCourseLibrary.h"
#include "Model/EDCourseDataSource.h"
#include "Model/EDEnhancedCourse.h"
#include "Model/EDPost.h"
#include "Network/Reachability+EDAdditions.h"
#include "Shell/Tables/EDTableSectionHeaderView.h"
#include "Shell/Theme/EDThemeNotebook.h"

#include "Device/QVDevice.h"

#include "Foundation/NSLocalizedString.h"
#include "QuartzCore/CATransaction.h"

#include <algorithm>

EDCoursePostDrilldownViewControllerPtr EDCoursePostDrilldownViewController::make(bool teacherMode) {
  return QVViewController::make<EDCoursePostDrilldownViewController>(teacherMode);
}

EDCoursePostDrilldownViewController::EDCoursePostDrilldownViewController(Token token, bool teacherMode)
    : EDTableViewController(token), m_teacherMode(teacherMode) {}

EDCoursePostDrilldownViewController::~EDCoursePostDrilldownViewController() {
  if (m_observing) NSNotificationCenter::defaultCenter()->removeObserver(this);
  if (m_discussionTopLevelActionsCell) {
    m_discussionTopLevelActionsCell->startDiscussionButton()->removeTargetActionForControlEvents(
        nullptr, QString(), UIControlEventAllEvents);
    m_discussionTopLevelActionsCell->followButton()->removeTargetActionForControlEvents(nullptr, QString(),
                                                                                        UIControlEventAllEvents);
  }
}

std::shared_ptr<EDCoursePostDrilldownViewController> EDCoursePostDrilldownViewController::selfPtr() {
  return std::static_pointer_cast<EDCoursePostDrilldownViewController>(shared_from_this());
}

void EDCoursePostDrilldownViewController::viewDidLoad() {
  EDTableViewController::viewDidLoad();
  setFooterView(nullptr);
  if (QVDeviceIsPadIdiom()) setTitle(NSLocalizedString(QStringLiteral("Post_noun")));
  const auto table = tableView();
  table->setSeparatorStyle(UITableViewCellSeparatorStyleNone);
  table->registerClassForCellReuseIdentifier<EDPostFullCell>(kEDPostDrilldownPostCellID);
  table->registerClassForCellReuseIdentifier<EDAssignmentDetailedCell>(kEDPostDrilldownAssignmentCellID);
  table->registerClassForCellReuseIdentifier<EDDiscussionCell>(kEDPostDrilldownDiscussionCellID);
  ED::observeOnMainQueue(this, kEDFollowOperationQueueDidChange,
                         &EDCoursePostDrilldownViewController::followOperationQueueDidChange);
  ED::observeOnMainQueue(this, kEDDiscussionUpdateOperationQueueDidChange,
                         &EDCoursePostDrilldownViewController::discussionUpdateOperationQueueDidChange);
  m_observing = true;
  if (m_hideDiscussions)
    reloadData();
  else
    createDiscussionsTableDataController();
}

void EDCoursePostDrilldownViewController::createDiscussionsTableDataController() {
  m_discussionsDataController = std::make_shared<EDCoreDataDiscussionsTableDataController>(
      std::weak_ptr<EDDiscussionsTableDataControllerDelegate>(selfPtr()));
  if (m_post) {
    const auto course = m_post->courseDataSource();
    m_discussionsDataController->setPostID(m_post->postID());
    m_discussionsDataController->setCourseID(course ? course->courseID() : QString());
  }
}

// The post.

void EDCoursePostDrilldownViewController::setPost(const EDPostDataSourcePtr &post) {
  m_post = post;
  if (post && m_discussionsDataController) {
    const auto course = post->courseDataSource();
    m_discussionsDataController->setPostID(post->postID());
    m_discussionsDataController->setCourseID(course ? course->courseID() : QString());
  }
  reloadData();
  hideLoadingSpinner();
}

void EDCoursePostDrilldownViewController::reloadAssignments() {
  m_orderedPostAssignments = m_post ? m_post->assignmentDataSources() : std::vector<EDAssignmentDataSourcePtr>{};
  std::stable_sort(m_orderedPostAssignments.begin(), m_orderedPostAssignments.end(),
                   [](const auto &a, const auto &b) { return a->order() < b->order(); });
}

void EDCoursePostDrilldownViewController::reloadData() {
  if (!isViewLoaded()) return;
  reloadAssignments();
  if (m_discussionsDataController) m_discussionsDataController->reloadData();
  tableView()->reloadData();
  updateNoDiscussionsMessageVisibility();
}

// Sections.

bool EDCoursePostDrilldownViewController::hasAssignmentSection() const { return !m_orderedPostAssignments.empty(); }

bool EDCoursePostDrilldownViewController::hasDiscussionSection() const {
  if (m_hideDiscussions || !m_post) return false;
  const auto course = m_post->courseDataSource();
  return course && course->isAllowingDiscussion();
}

NSInteger EDCoursePostDrilldownViewController::sectionTypeForIndex(NSInteger index) const {
  if (index == 0) return SectionPost;
  if (index == 1) {
    if (hasAssignmentSection()) return SectionAssignments;
    if (hasDiscussionSection()) return SectionDiscussions;
  }
  if (index == 2 && hasAssignmentSection() && hasDiscussionSection()) return SectionDiscussions;
  return kNoSection;
}

NSInteger EDCoursePostDrilldownViewController::sectionIndexForSectionType(NSInteger type) const {
  switch (type) {
  case SectionPost:
    return 0;
  case SectionAssignments:
    return hasAssignmentSection() ? 1 : kNoSection;
  case SectionDiscussions:
    if (!hasDiscussionSection()) return kNoSection;
    return hasAssignmentSection() ? 2 : 1;
  default:
    return kNoSection;
  }
}

NSIndexPath
EDCoursePostDrilldownViewController::discussionDataControllerIndexPathFromTableViewIndexPath(const NSIndexPath &path) const {
  return NSIndexPath::indexPathForRow(path.row() - 1, 0);
}

std::optional<NSIndexPath>
EDCoursePostDrilldownViewController::tableViewIndexPathFromDiscussionDataControllerIndexPath(
    const NSIndexPath &path) const {
  const NSInteger section = sectionIndexForSectionType(SectionDiscussions);
  if (section == kNoSection) return std::nullopt;
  return NSIndexPath::indexPathForRow(path.row() + 1, section);
}

bool EDCoursePostDrilldownViewController::isCellSelectableAtIndexPath(const NSIndexPath &path) const {
  return sectionTypeForIndex(path.section()) == SectionDiscussions && path.row() > 0;
}

EDDiscussionPtr EDCoursePostDrilldownViewController::discussionAtTableIndexPath(const NSIndexPath &path) const {
  if (!isCellSelectableAtIndexPath(path) || !m_discussionsDataController) return nullptr;
  const NSIndexPath inController = discussionDataControllerIndexPathFromTableViewIndexPath(path);
  if (m_discussionsDataController->numberOfSections() == 0 ||
      inController.row() >= NSInteger(m_discussionsDataController->numberOfRowsInSection(0)))
    return nullptr;
  return m_discussionsDataController->discussionForIndexPath(inController);
}

// Table.

NSInteger EDCoursePostDrilldownViewController::numberOfSectionsInTableView(const UITableViewPtr &) {
  return 1 + (hasAssignmentSection() ? 1 : 0) + (hasDiscussionSection() ? 1 : 0);
}

NSInteger EDCoursePostDrilldownViewController::numberOfRowsInSection(const UITableViewPtr &, NSInteger section) {
  switch (sectionTypeForIndex(section)) {
  case SectionPost:
    return 1;
  case SectionAssignments:
    return NSInteger(m_orderedPostAssignments.size());
  case SectionDiscussions: {
    const auto &controller = m_discussionsDataController;
    return 1 + (controller && controller->numberOfSections() > 0 ? NSInteger(controller->numberOfRowsInSection(0)) : 0);
  }
  default:
    return 0;
  }
}

UITableViewCellPtr EDCoursePostDrilldownViewController::cellForRowAtIndexPath(const UITableViewPtr &tableView,
                                                                              const NSIndexPath &indexPath) {
  UITableViewCellPtr cell;
  switch (sectionTypeForIndex(indexPath.section())) {
  case SectionPost: {
    const auto row = std::static_pointer_cast<EDPostFullCell>(
        tableView->dequeueReusableCellWithIdentifierForIndexPath(kEDPostDrilldownPostCellID, indexPath));
    row->setTeacherMode(m_teacherMode);
    row->postView()->setPost(m_post);
    row->postView()->setDelegate(std::static_pointer_cast<EDPostFullViewDelegate>(selfPtr()));
    row->setHideCustomSeparator(true);
    cell = row;
    break;
  }
  case SectionAssignments: {
    const auto row = std::static_pointer_cast<EDAssignmentDetailedCell>(
        tableView->dequeueReusableCellWithIdentifierForIndexPath(kEDPostDrilldownAssignmentCellID, indexPath));
    if (indexPath.row() < NSInteger(m_orderedPostAssignments.size()))
      configureAssignmentCell(row, indexPath, m_orderedPostAssignments[size_t(indexPath.row())]);
    cell = row;
    break;
  }
  case SectionDiscussions:
    if (indexPath.row() == 0) {
      cell = discussionTopLevelActionsCell();
      updateFollowButtonState();
    } else {
      const auto row = std::static_pointer_cast<EDDiscussionCell>(
          tableView->dequeueReusableCellWithIdentifierForIndexPath(kEDPostDrilldownDiscussionCellID, indexPath));
      configureDiscussionCell(row, indexPath, discussionAtTableIndexPath(indexPath));
      cell = row;
    }
    break;
  default:
    cell = std::make_shared<EDTableViewCell>();
  }
  cell->setSelectionStyle(isCellSelectableAtIndexPath(indexPath) ? UITableViewCellSelectionStyleDefault
                                                                 : UITableViewCellSelectionStyleNone);
  return cell;
}

void EDCoursePostDrilldownViewController::configureAssignmentCell(const EDAssignmentDetailedCellPtr &cell,
                                                                  const NSIndexPath &indexPath,
                                                                  const EDAssignmentDataSourcePtr &assignment) {
  if (!cell || !assignment) return;
  cell->setDelegate(std::static_pointer_cast<EDAssignmentDetailedCellDelegate>(selfPtr()));
  const auto &widget = cell->assignmentView();
  widget->setData(EDAssignmentCellData::cellDataWithAssignment(assignment));
  if (m_teacherMode) {
    const auto &check = widget->checkButton();
    check->setUserInteractionEnabled(false);
    check->setSelected(false);
    check->setTintColor(EDThemeNotebook::sharedTheme()->assignmentMaterialBackgroundColor());
  }
  widget->setIsPostDetail(true);
  widget->setShouldShowTopBorder(false);
  const bool last = indexPath.row() + 1 == NSInteger(m_orderedPostAssignments.size());
  cell->setHideCustomSeparator(last && hasDiscussionSection());
  cell->setNeedsLayout();
}

void EDCoursePostDrilldownViewController::configureDiscussionCell(const std::shared_ptr<EDDiscussionCell> &cell,
                                                                  const NSIndexPath &,
                                                                  const EDDiscussionPtr &discussion) {
  if (!cell || !discussion) return;
  cell->setAuthorImage(discussion->authorImage());
  cell->setAuthorIsInstructor(discussion->authorIsInstructor());
  cell->setAuthorName(discussion->authorDisplayName());
  cell->setTime(discussion->latestItemCreateTime());
  cell->setTitle(discussion->title());
  cell->setPostLevel(true);
  if (const auto post = discussion->post()) {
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
}

std::optional<CGFloat> EDCoursePostDrilldownViewController::heightForRowAtIndexPath(const UITableViewPtr &tableView,
                                                                                    const NSIndexPath &indexPath) {
  const CGFloat w = tableView->bounds().size.width;
  switch (sectionTypeForIndex(indexPath.section())) {
  case SectionPost:
    return EDPostFullView::heightForPost(m_post, w, m_teacherMode);
  case SectionAssignments:
    if (indexPath.row() >= NSInteger(m_orderedPostAssignments.size())) return 0;
    return EDAssignmentWidget::heightWithBoundingWidth(QVDeviceIsPadIdiom() ? w - 25 : w,
                                                       m_orderedPostAssignments[size_t(indexPath.row())], true, false,
                                                       false, true);
  case SectionDiscussions:
    if (indexPath.row() == 0)
      return discussionTopLevelActionsCell()->showNoDiscussionsMessage()
                 ? EDDiscussionTopLevelActionsCell::kHeightWithMessage
                 : EDDiscussionTopLevelActionsCell::kActionBarHeight;
    if (const auto discussion = discussionAtTableIndexPath(indexPath))
      return EDDiscussionCell::heightWithWidth(
          w, discussion, ED::discussionViewMode(discussion->isRedacted(), discussion->isHidden()));
    return 0;
  default:
    return 0;
  }
}

std::optional<CGFloat> EDCoursePostDrilldownViewController::heightForHeaderInSection(const UITableViewPtr &,
                                                                                     NSInteger section) {
  return section == 1 || section == 2 ? 26 : 0;
}

UIViewPtr EDCoursePostDrilldownViewController::viewForHeaderInSection(const UITableViewPtr &tableView,
                                                                      NSInteger section) {
  QString key;
  switch (sectionTypeForIndex(section)) {
  case SectionAssignments:
    key = QStringLiteral("Assignments");
    break;
  case SectionDiscussions:
    key = QStringLiteral("Discussions");
    break;
  default:
    return nullptr;
  }
  const bool pad = QVDeviceIsPadIdiom();
  auto header = EDTableSectionHeaderView::make(CGRectMake(0, 0, tableView->bounds().size.width, 26));
  header->setXOffset(pad ? 20 : 10);
  header->setRightPadding(pad ? 16 : 10);
  header->label()->setText(NSLocalizedString(key));
  return header;
}

std::optional<NSIndexPath> EDCoursePostDrilldownViewController::willSelectRowAtIndexPath(const UITableViewPtr &,
                                                                                        const NSIndexPath &indexPath) {
  if (!isCellSelectableAtIndexPath(indexPath)) return std::nullopt;
  return indexPath;
}

void EDCoursePostDrilldownViewController::didSelectRowAtIndexPath(const UITableViewPtr &, const NSIndexPath &indexPath) {
  const auto discussion = discussionAtTableIndexPath(indexPath);
  if (const auto delegate = postDrilldownDelegate(); delegate && discussion)
    delegate->postDrilldownViewControllerDidSelectDiscussion(this, discussion);
}

// Swipes: the own discussion is deleted, a teacher hides or shows another's.

namespace {
ED::EDDiscussionModeration EDPostDrilldown_moderation(const EDDiscussionPtr &discussion) {
  if (!discussion) return {};
  const auto course = discussion->course();
  return ED::EDDiscussionModeration::forCurrentUser(course ? course->courseID() : QString(),
                                                    discussion->authorPersonID(), discussion->isRedacted(),
                                                    discussion->isHidden());
}
} // namespace

bool EDCoursePostDrilldownViewController::canEditRowAtIndexPath(const UITableViewPtr &, const NSIndexPath &indexPath) {
  return EDPostDrilldown_moderation(discussionAtTableIndexPath(indexPath)).canEdit();
}

UITableViewCellEditingStyle EDCoursePostDrilldownViewController::editingStyleForRowAtIndexPath(
    const UITableViewPtr &, const NSIndexPath &indexPath) {
  return EDPostDrilldown_moderation(discussionAtTableIndexPath(indexPath)).canEdit() ? UITableViewCellEditingStyleDelete
                                                                                    : UITableViewCellEditingStyleNone;
}

QString EDCoursePostDrilldownViewController::titleForDeleteConfirmationButtonForRowAtIndexPath(
    const UITableViewPtr &, const NSIndexPath &indexPath) {
  return EDPostDrilldown_moderation(discussionAtTableIndexPath(indexPath)).title();
}

void EDCoursePostDrilldownViewController::commitEditingStyleForRowAtIndexPath(const UITableViewPtr &tableView,
                                                                              UITableViewCellEditingStyle style,
                                                                              const NSIndexPath &indexPath) {
  if (style != UITableViewCellEditingStyleDelete) return;
  const auto discussion = discussionAtTableIndexPath(indexPath);
  const auto moderation = EDPostDrilldown_moderation(discussion);
  const auto library = EDCourseLibrary::sharedInstance();
  if (!moderation.canEdit() || !library) return;
  const auto course = discussion->course();
  library->updateDiscussionWithID(discussion->discussionID(), course ? course->courseID() : QString(),
                                  course ? course->hostname() : QString(), moderation.isRedacted(),
                                  moderation.isVisible());
  tableView->reloadRowsAtIndexPathsWithRowAnimation({indexPath}, UITableViewRowAnimationNone);
}

// The actions row.

const EDDiscussionTopLevelActionsCellPtr &EDCoursePostDrilldownViewController::discussionTopLevelActionsCell() {
  if (!m_discussionTopLevelActionsCell) {
    m_discussionTopLevelActionsCell = EDTableViewCell::make<EDDiscussionTopLevelActionsCell>();
    m_discussionTopLevelActionsCell->startDiscussionButton()->addTargetActionForControlEvents(
        selfPtr(), QStringLiteral("startDiscussionTapped:"), &EDCoursePostDrilldownViewController::startDiscussionTapped,
        UIControlEventTouchUpInside);
    m_discussionTopLevelActionsCell->followButton()->addTargetActionForControlEvents(
        selfPtr(), QStringLiteral("followTapped:"), &EDCoursePostDrilldownViewController::followTapped,
        UIControlEventTouchUpInside);
  }
  return m_discussionTopLevelActionsCell;
}

void EDCoursePostDrilldownViewController::updateFollowButtonState() {
  if (!isViewLoaded() || !m_post) return;
  const auto &cell = discussionTopLevelActionsCell();
  cell->updateFollowButtonText(!m_post->isFollowed());
  const auto reachability = ED::sharedReachability();
  const bool reachable = reachability && reachability->currentReachabilityStatus() != NotReachable;
  const auto library = EDCourseLibrary::sharedInstance();
  const bool queued = library && library->hasQueuedFollowOperationWithPostID(m_post->postID());
  cell->followButton()->setEnabled(reachable && !queued);
}

void EDCoursePostDrilldownViewController::updateNoDiscussionsMessageVisibility() {
  if (!hasDiscussionSection()) return;
  const auto &controller = m_discussionsDataController;
  const bool empty = !controller || controller->numberOfSections() == 0 || controller->numberOfRowsInSection(0) == 0;
  const auto &cell = discussionTopLevelActionsCell();
  if (empty == cell->showNoDiscussionsMessage()) return;
  // The row's height moves between 40 and 240 points without a cross-fade.
  CATransaction::begin();
  CATransaction::setDisableActions(true);
  const auto table = tableView();
  table->beginUpdates();
  cell->setShowNoDiscussionsMessage(empty);
  table->endUpdates();
  CATransaction::commit();
}

void EDCoursePostDrilldownViewController::followTapped() {
  const auto library = EDCourseLibrary::sharedInstance();
  if (!m_post || !library) return;
  const auto course = m_post->courseDataSource();
  const QString courseID = course ? course->courseID() : QString();
  const QString host = course ? course->hostname() : QString();
  if (m_post->isFollowed())
    library->unfollowPostWithID(m_post->postID(), courseID, host);
  else
    library->followPostWithID(m_post->postID(), courseID, host);
  updateFollowButtonState();
}

void EDCoursePostDrilldownViewController::startDiscussionTapped() {
  if (!m_post) return;
  EDDiscussionComposeViewData data;
  data.course = m_post->courseDataSource();
  data.post = m_post;
  EDDiscussionComposeViewController::present(selfPtr(), data);
}

void EDCoursePostDrilldownViewController::followOperationQueueDidChange(const NSNotification &) {
  updateFollowButtonState();
}

void EDCoursePostDrilldownViewController::discussionUpdateOperationQueueDidChange(const NSNotification &) {
  if (isViewLoaded()) tableView()->reloadData();
}

// Loading.

void EDCoursePostDrilldownViewController::showLoadingSpinner() {
  hideLoadingSpinner();
  const UIViewPtr &root = view();
  m_loadingView = EDLoadingView::viewWithFrame(root->bounds());
  m_loadingView->setBackgroundColor(UIColor::whiteColor());
  m_loadingView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  root->addSubview(m_loadingView);
  root->bringSubviewToFront(m_loadingView);
}

void EDCoursePostDrilldownViewController::hideLoadingSpinner() {
  if (!m_loadingView) return;
  m_loadingView->removeFromSuperview();
  m_loadingView.reset();
}

// Read marks and ticks: only a change is written, and saved at once.

void EDCoursePostDrilldownViewController::postFullViewMarkAsViewed(EDPostFullView *view) {
  const auto post = view ? view->post() : nullptr;
  if (!post || post->isRead()) return;
  post->setRead(true);
  post->saveChanges();
}

void EDCoursePostDrilldownViewController::postFullViewMarkAsUnviewed(EDPostFullView *view) {
  const auto post = view ? view->post() : nullptr;
  if (!post || !post->isRead()) return;
  post->setRead(false);
  post->saveChanges();
}

void EDCoursePostDrilldownViewController::widgetCheckboxWasTappedForCell(EDAssignmentDetailedCell *cell) {
  cell->assignmentView()->saveCheckButtonState();
}

// Discussion changes: the data controller's rows sit one below in the table (the actions row).

void EDCoursePostDrilldownViewController::discussionsDataControllerWillChangeData(EDDiscussionsTableDataController *) {
  if (isViewLoaded()) tableView()->beginUpdates();
}

void EDCoursePostDrilldownViewController::insertedDiscussion(EDDiscussionsTableDataController *,
                                                             const EDDiscussionPtr &, const NSIndexPath &indexPath) {
  if (const auto path = tableViewIndexPathFromDiscussionDataControllerIndexPath(indexPath); path && isViewLoaded())
    tableView()->insertRowsAtIndexPathsWithRowAnimation({*path}, UITableViewRowAnimationFade);
}

void EDCoursePostDrilldownViewController::deletedDiscussion(EDDiscussionsTableDataController *, const EDDiscussionPtr &,
                                                            const NSIndexPath &indexPath) {
  if (const auto path = tableViewIndexPathFromDiscussionDataControllerIndexPath(indexPath); path && isViewLoaded())
    tableView()->deleteRowsAtIndexPathsWithRowAnimation({*path}, UITableViewRowAnimationLeft);
}

void EDCoursePostDrilldownViewController::updatedDiscussion(EDDiscussionsTableDataController *,
                                                            const EDDiscussionPtr &discussion,
                                                            const NSIndexPath &indexPath) {
  const auto path = tableViewIndexPathFromDiscussionDataControllerIndexPath(indexPath);
  if (!path || !isViewLoaded()) return;
  if (const auto cell = std::dynamic_pointer_cast<EDDiscussionCell>(tableView()->cellForRowAtIndexPath(*path)))
    configureDiscussionCell(cell, *path, discussion);
}

void EDCoursePostDrilldownViewController::movedDiscussion(EDDiscussionsTableDataController *, const EDDiscussionPtr &,
                                                          const NSIndexPath &from, const NSIndexPath &to) {
  const auto oldPath = tableViewIndexPathFromDiscussionDataControllerIndexPath(from);
  const auto newPath = tableViewIndexPathFromDiscussionDataControllerIndexPath(to);
  if (!oldPath || !newPath || !isViewLoaded()) return;
  tableView()->deleteRowsAtIndexPathsWithRowAnimation({*oldPath}, UITableViewRowAnimationFade);
  tableView()->insertRowsAtIndexPathsWithRowAnimation({*newPath}, UITableViewRowAnimationFade);
}

void EDCoursePostDrilldownViewController::discussionsDataControllerDidChangeData(EDDiscussionsTableDataController *) {
  if (!isViewLoaded()) return;
  updateNoDiscussionsMessageVisibility();
  tableView()->endUpdates();
}
