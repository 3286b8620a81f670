#include "Controllers/Teacher/Posts/EDPostEditorViewController.h"

#include "Controllers/Teacher/Import/EDTeacherAddMaterialDelegate.h"
#include "Controllers/Teacher/Info/EDInfoKeyboardObserving.h"
#include "Controllers/Teacher/Materials/EDTeacherMaterialInfoViewController.h"
#include "Network/LMRQXSession.h"
#include "Network/LMRTeacherSessionData.h"
#include "Runtime/QVRegisteredHook.h"
#include "Shell/Theme/EDThemeNotebook.h"
#include "Teacher/LMRCourse.h"
#include "Teacher/LMRCourseService.h"
#include "Teacher/LMRMaterial.h"
#include "Teacher/LMRTableOfContents.h"
#include "Teacher/LMRTeacher.h"
#include "Teacher/NSString+LMR.h"

#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSStringFormat.h"
#include "Foundation/dispatch.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIKeyboard.h"
#include "UIKit/UINavigationBar.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UIWindow.h"

#include <cmath>
#include <limits>
#include <utility>

namespace {

const QString EDPostEditor_post = QStringLiteral("postTapped:");
const QString EDPostEditor_saveDraft = QStringLiteral("saveDraftTapped:");
const QString EDPostEditor_cancel = QStringLiteral("cancelTapped:");
const QString EDPostEditor_cellIdentifier = QStringLiteral("EDPostEditorAssignmentCell");
const QString EDPostEditor_published = QStringLiteral("PUBLISHED");
const QString EDPostEditor_unpublished = QStringLiteral("UNPUBLISHED");

QVRegisteredHook<UIViewControllerPtr(const EDPostEditorViewControllerPtr &, const CGRect &, const UIViewPtr &)> &
EDPostEditor_menuMaker() {
  static QVRegisteredHook<UIViewControllerPtr(const EDPostEditorViewControllerPtr &, const CGRect &, const UIViewPtr &)>
      hook(QStringLiteral("Post editor: no add-material menu registered; Attach Material does nothing"));
  return hook;
}

// The medium an assignment's first material can link into: "book" with chapters, "audio" or
// "video" with a duration; empty for any other.
QString EDPostEditor_linkableMedium(const LMRMaterialPtr &material) {
  if (!material) return {};
  const QString medium = LMRMaterial::mediumTypeforMaterialType(material->mediaType());
  if (medium == QLatin1String("book")) {
    const auto contents = material->tableOfContents();
    return contents && !contents->entries().isEmpty() ? medium : QString();
  }
  if ((medium == QLatin1String("audio") || medium == QLatin1String("video")) && material->duration().toDouble() > 0)
    return medium;
  return {};
}

LMRMaterialPtr EDPostEditor_firstMaterial(const LMRListActivityPtr &activity) {
  if (!activity) return nullptr;
  const auto list = activity->materialsList();
  return list.isEmpty() ? nullptr : list.front();
}

// The string value of a number holding the time: "0", "95", "3600", "12.5".
QString EDPostEditor_markerText(double seconds) { return QVariant(seconds).toString(); }

} // namespace

void EDPostEditorViewController::setAddMaterialsMenuMaker(AddMaterialsMenuMaker maker) {
  EDPostEditor_menuMaker().set(std::move(maker));
}

EDPostEditorViewControllerPtr EDPostEditorViewController::make() {
  return std::make_shared<EDPostEditorViewController>();
}

EDPostEditorViewController::~EDPostEditorViewController() {
  stopObservingNotifications();
  if (m_tableView) {
    m_tableView->setDataSource({});
    m_tableView->setDelegate({});
  }
}

// MARK: - The post

void EDPostEditorViewController::setPost(const LMRPostPtr &post) {
  m_activities.clear();
  if (post) {
    m_updatedPost = true;
    m_post = LMRPost::initWithPost(post);
    for (const auto &activity : post->activities()) m_activities.append(LMRListActivity::initWithActivity(activity));
    std::stable_sort(m_activities.begin(), m_activities.end(), [](const auto &a, const auto &b) {
      return a->rank().toDouble() < b->rank().toDouble();
    });
  } else {
    m_updatedPost = false;
    m_post = std::make_shared<LMRPost>();
    m_post->setRankForTopic(0);
    m_post->setExternalId(kNewPostID);
    if (const auto course = LMRQXSession::currentCourse()) m_post->setCourse(course->externalId());
    if (const auto session = LMRQXSession::sharedInstance())
      if (const auto teacher = session->teacherSessionData()->teacher())
        m_post->setAuthorZelvarId(teacher->zelvarId().toString());
  }
  m_post->setActivities(QList<LMRActivityPtr>(m_activities.begin(), m_activities.end()));
  headerCell()->setPost(m_post);
  configureBar();
  validate();
  if (m_tableView) m_tableView->reloadData();
}

void EDPostEditorViewController::configureBar() {
  if (m_updatedPost) return;
  const auto item = navigationItem();
  item->setTitle(NSLocalizedString(QStringLiteral("New Post")));
  if (!m_cancelBarButtonItem)
    m_cancelBarButtonItem = std::make_shared<UIBarButtonItem>(NSLocalizedString(QStringLiteral("Cancel")),
                                                              UIBarButtonItemStylePlain, me(), EDPostEditor_cancel);
  item->setLeftBarButtonItem(m_cancelBarButtonItem);
  item->setRightBarButtonItems({postBarButtonItem(), postAndSaveDraftSpacerBarButtonItem(), saveDraftBarButtonItem()});
}

const UIBarButtonItemPtr &EDPostEditorViewController::postBarButtonItem() {
  if (!m_postBarButtonItem) {
    m_postBarButtonItem =
        EDThemeNotebook::sharedTheme()->doneButtonItemWithTitle(NSLocalizedString(QStringLiteral("Post")), me(), EDPostEditor_post);
    m_postBarButtonItem->setTitleTextAttributesForState(
        {{NSFontAttributeName, QVariant::fromValue(UIFont::boldSystemFontOfSize(17))}}, UIControlStateNormal);
  }
  return m_postBarButtonItem;
}

const UIBarButtonItemPtr &EDPostEditorViewController::saveDraftBarButtonItem() {
  if (!m_saveDraftBarButtonItem)
    m_saveDraftBarButtonItem = EDThemeNotebook::sharedTheme()->doneButtonItemWithTitle(
        NSLocalizedString(QStringLiteral("Save Draft")), me(), EDPostEditor_saveDraft);
  return m_saveDraftBarButtonItem;
}

void EDPostEditorViewController::setPostBarButtonItem(const UIBarButtonItemPtr &item) {
  m_postBarButtonItem = item;
  if (item) {
    item->setTarget(me());
    item->setAction(EDPostEditor_post);
  }
  validate();
}

void EDPostEditorViewController::setSaveDraftBarButtonItem(const UIBarButtonItemPtr &item) {
  m_saveDraftBarButtonItem = item;
  if (item) {
    item->setTarget(me());
    item->setAction(EDPostEditor_saveDraft);
  }
  validate();
}

const UIBarButtonItemPtr &EDPostEditorViewController::postAndSaveDraftSpacerBarButtonItem() {
  if (!m_postAndSaveDraftSpacerBarButtonItem)
    m_postAndSaveDraftSpacerBarButtonItem = UIBarButtonItem::fixedSpaceItemOfWidth(kPostSaveDraftSpace);
  return m_postAndSaveDraftSpacerBarButtonItem;
}

const EDPostEditorHeaderCellPtr &EDPostEditorViewController::headerCell() {
  if (!m_headerCell) {
    m_headerCell = EDPostEditorHeaderCell::make();
    m_headerCell->setDelegate(std::static_pointer_cast<EDPostEditorHeaderCellDelegate>(me()));
  }
  return m_headerCell;
}

const EDPostEditorFooterCellPtr &EDPostEditorViewController::footerCell() {
  if (!m_footerCell) {
    m_footerCell = EDPostEditorFooterCell::make();
    m_footerCell->setDelegate(std::static_pointer_cast<EDPostEditorFooterCellDelegate>(me()));
  }
  return m_footerCell;
}

void EDPostEditorViewController::validate() {
  // Nothing to enable while a save or an import holds the screen: the remembered states follow.
  const bool valid = m_post && !LMR::isEmptyString(m_post->title()) && !LMR::isEmptyString(m_post->topic());
  if (m_isViewDisabled) {
    m_postPreviouslyEnabled = m_saveDraftPreviouslyEnabled = valid;
    return;
  }
  if (m_postBarButtonItem) m_postBarButtonItem->setEnabled(valid);
  if (m_saveDraftBarButtonItem) m_saveDraftBarButtonItem->setEnabled(valid);
  if (!m_updatedPost) {
    postBarButtonItem()->setEnabled(valid);
    saveDraftBarButtonItem()->setEnabled(valid);
  }
}

// MARK: - Saving

void EDPostEditorViewController::postTapped(const UIActionTargetPtr &) {
  if (m_isViewDisabled || !m_post) return;
  QList<LMRActivityPtr> kept;
  for (const auto &activity : m_activities)
    if (!LMR::isEmptyString(activity->message()) || activity->hasMaterials()) kept.append(activity);
  for (int rank = 0; rank < kept.size(); ++rank) kept[rank]->setRank(rank);
  m_post->setActivities(kept);
  m_post->setPostState(EDPostEditor_published);
  createOrUpdatePost();
}

void EDPostEditorViewController::saveDraftTapped(const UIActionTargetPtr &) {
  if (m_isViewDisabled || !m_post) return;
  m_post->setPostState(EDPostEditor_unpublished);
  createOrUpdatePost();
}

void EDPostEditorViewController::cancelTapped(const UIActionTargetPtr &) {
  if (m_updatedPost) return;
  dismissViewControllerAnimatedCompletion(true);
}

void EDPostEditorViewController::createOrUpdatePost() {
  const auto &message = headerCell()->messageTextView();
  const QString text = message->text();
  if (LMR::isEmptyString(text) || text == NSLocalizedString(QStringLiteral("Write your message here")))
    m_post->setMessage(QString());
  else
    m_post->setMessage(message->htmlString());
  if (!m_updatedPost) {
    int count = 0;
    if (const auto course = LMRQXSession::currentCourse())
      for (const auto &post : course->posts())
        if (post && post->topic() == m_post->topic()) ++count;
    m_post->setRankForTopic(count);
  }
  disableForSave();
  const std::weak_ptr<EDPostEditorViewController> weak = me();
  const auto post = m_post;
  auto completion = [weak](const LMRPostPtr &saved, const NSErrorPtr &error) {
    if (const auto editor = weak.lock()) editor->saveFinished(saved, error);
  };
  if (m_updatedPost)
    LMRCourseService().updatePost(post, completion);
  else
    LMRCourseService().createPost(post, completion);
}

void EDPostEditorViewController::saveFinished(const LMRPostPtr &saved, const NSErrorPtr &error) {
  // Publishing left empty assignments out of what was sent; the editor keeps them all.
  m_post->setActivities(QList<LMRActivityPtr>(m_activities.begin(), m_activities.end()));
  if (error) {
    restoreAfterSave();
    return;
  }
  if (saved && !saved->externalId().isEmpty()) m_post->setExternalId(saved->externalId());
  const std::weak_ptr<EDPostEditorViewController> weak = me();
  LMRCourseService().refetchCurrentFullCourse([weak](const LMRCoursePtr &) {
    const auto editor = weak.lock();
    if (!editor) return;
    const auto host = editor->delegate();
    if (host) host->postEditorViewControllerDidAddOrUpdatePost(editor->m_post);
    dispatch_async(dispatch_get_main_queue(), [editor] { editor->restoreAfterSave(); });
    if (editor->m_updatedPost) {
      if (host) host->postEditorViewControllerDidSave();
    } else {
      editor->dismissViewControllerAnimatedCompletion(true);
    }
  });
}

void EDPostEditorViewController::holdButtons() {
  m_postPreviouslyEnabled = postBarButtonItem()->isEnabled();
  m_saveDraftPreviouslyEnabled = m_saveDraftBarButtonItem ? m_saveDraftBarButtonItem->isEnabled() : false;
  postBarButtonItem()->setEnabled(false);
  if (m_saveDraftBarButtonItem) m_saveDraftBarButtonItem->setEnabled(false);
  if (m_cancelBarButtonItem) m_cancelBarButtonItem->setEnabled(false);
  m_isViewDisabled = true;
}

void EDPostEditorViewController::releaseButtons() {
  m_isViewDisabled = false;
  postBarButtonItem()->setEnabled(m_postPreviouslyEnabled);
  if (m_saveDraftBarButtonItem) m_saveDraftBarButtonItem->setEnabled(m_saveDraftPreviouslyEnabled);
  if (m_cancelBarButtonItem) m_cancelBarButtonItem->setEnabled(true);
}

void EDPostEditorViewController::disableForSave() {
  m_disabledView->setBackgroundColor(UIColor::whiteColor());
  m_disabledView->setAlpha(0.6);
  if (isViewLoaded()) {
    m_disabledView->setFrame(view()->bounds());
    view()->addSubview(m_disabledView);
  }
  holdButtons();
  const QString saving = NSLocalizedString(QStringLiteral("Saving"));
  if (m_updatedPost) {
    if (const auto host = delegate()) host->addActivityIndicatorWithTitle(saving);
  } else {
    const auto bar = navigationController() ? navigationController()->navigationBar() : nullptr;
    m_progressView = EDProgressView::viewWithFrameProgressText(
        CGRectMake(0, 0, 0, bar ? bar->frame().size.height : 44), saving);
    navigationItem()->setTitleView(m_progressView);
  }
}

void EDPostEditorViewController::restoreAfterSave() {
  if (m_updatedPost) {
    if (const auto host = delegate()) host->removeActivityIndicator();
  } else {
    navigationItem()->setTitleView(nullptr);
    if (m_progressView) m_progressView->removeFromSuperview();
    m_progressView.reset();
  }
  releaseButtons();
  m_disabledView->removeFromSuperview();
}

// MARK: - The view

const UITableViewPtr &EDPostEditorViewController::tableView() {
  if (!m_tableView) {
    m_tableView = std::make_shared<UITableView>(CGRectZero, UITableViewStylePlain);
    m_tableView->setDelegate(std::static_pointer_cast<UITableViewDelegate>(me()));
    m_tableView->setDataSource(std::static_pointer_cast<UITableViewDataSource>(me()));
    m_tableView->setBackgroundColor(UIColor::clearColor());
    m_tableView->setSeparatorStyle(UITableViewCellSeparatorStyleNone);
    m_tableView->setAllowsSelection(false);
    m_tableView->setAllowsSelectionDuringEditing(false);
    m_tableView->setContentInset(UIEdgeInsets{});
    m_tableView->setClipsToBounds(true);
    m_tableView->setScrollIndicatorInsets(UIEdgeInsetsMake(0, -kSideInset, 0, -kSideInset));
    m_tableView->setEditing(true);
  }
  return m_tableView;
}

void EDPostEditorViewController::loadView() {
  auto root = std::make_shared<UIView>(CGRectMake(0, 0, 768, 1004));
  root->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  root->setAutoresizesSubviews(false);
  root->setBackgroundColor(EDThemeNotebook::sharedTheme()->teacherFormBackgroundColor());
  setView(root);
  root->addSubview(tableView());
}

void EDPostEditorViewController::viewDidLoad() {
  UIViewController::viewDidLoad();
  setEdgesForExtendedLayout(UIRectEdgeNone);
  if (!m_updatedPost) setPost(nullptr);
}

void EDPostEditorViewController::viewDidLayoutSubviews() {
  UIViewController::viewDidLayoutSubviews();
  const CGRect bounds = view()->bounds();
  tableView()->setFrame(CGRectMake(kSideInset, 0, std::max<CGFloat>(0, bounds.size.width - 2 * kSideInset),
                                   bounds.size.height));
  m_disabledView->setFrame(bounds);
}

void EDPostEditorViewController::viewWillAppear(bool animated) {
  UIViewController::viewWillAppear(animated);
  observeNotifications();
}

void EDPostEditorViewController::viewWillDisappear(bool animated) {
  UIViewController::viewWillDisappear(animated);
  stopObservingNotifications();
}

void EDPostEditorViewController::observeNotifications() {
  if (m_observing) return;
  m_observing = true;
  EDInfoObserveKeyboard(me());
  const std::weak_ptr<EDPostEditorViewController> weak = me();
  // The upload manager posts from its own thread: the table changes on the main queue only.
  for (const QString &name : {kLMRDidAddMaterialNotification, kEDDidSelectMaterialNotification,
                              kEDMaterialAlreadyExistsNotification})
    m_materialObservers.push_back(EDMaterialImport::observeOnMain(name, [weak](const NSNotification &n) {
      if (const auto editor = weak.lock()) editor->didAddOrSelectMaterial(n);
    }));
  m_materialObservers.push_back(EDMaterialImport::observeOnMain(kEDDidErrorOutNotification, [weak](const NSNotification &n) {
    if (const auto editor = weak.lock()) editor->didErrorOnAddingMaterial(n);
  }));
}

void EDPostEditorViewController::stopObservingNotifications() {
  if (!m_observing) return;
  m_observing = false;
  const auto center = NSNotificationCenter::defaultCenter();
  center->removeObserver(this);
  for (const auto &token : m_materialObservers) center->removeObserver(token);
  m_materialObservers.clear();
}

bool EDPostEditorViewController::performActionWithSenderForEvent(const QString &action, const UIActionTargetPtr &sender,
                                                                 const std::shared_ptr<UIEvent> &event) {
  if (action == EDPostEditor_post) {
    postTapped(sender);
    return true;
  }
  if (action == EDPostEditor_saveDraft) {
    saveDraftTapped(sender);
    return true;
  }
  if (action == EDPostEditor_cancel) {
    cancelTapped(sender);
    return true;
  }
  return UIViewController::performActionWithSenderForEvent(action, sender, event);
}

// MARK: - Keyboard and scrolling

void EDPostEditorViewController::keyboardWillShow(const NSNotification &notification) {
  const CGRect end = notification.userInfo().value(UIKeyboardFrameEndUserInfoKey).value<CGRect>();
  const auto window = view()->window();
  const auto root = window ? window->rootViewController() : nullptr;
  const UIViewPtr rootView = root ? root->view() : nullptr;
  m_keyboardRect = rootView ? rootView->convertRectFromView(end, nullptr) : end;
  const CGRect mine = view()->convertRectToView(view()->frame(), rootView);
  const CGFloat overlap = CGRectGetMaxY(mine) - CGRectGetMinY(m_keyboardRect);
  if (overlap > 0) {
    const std::weak_ptr<UITableView> table = tableView();
    UIView::animateWithDurationDelayOptionsAnimationsCompletion(
        kScrollDuration, 0, UIViewAnimationOptionBeginFromCurrentState,
        [table, overlap] {
          if (const auto t = table.lock()) t->setContentInset(UIEdgeInsetsMake(0, 0, overlap, 0));
        },
        {});
  }
  if (const auto held = m_viewForRectToScrollTo.lock()) {
    const CGRect rect = m_rectToScrollTo;
    const CGFloat padding = m_verticalPaddingForRectToScrollTo;
    m_rectToScrollTo = CGRectZero;
    m_viewForRectToScrollTo.reset();
    m_verticalPaddingForRectToScrollTo = 0;
    scrollRectToVisibleInViewVerticalPadding(rect, held, padding);
  }
}

void EDPostEditorViewController::keyboardWillHide(const NSNotification &) {
  m_keyboardRect = CGRectZero;
  const std::weak_ptr<UITableView> table = tableView();
  UIView::animateWithDurationDelayOptionsAnimationsCompletion(
      kScrollDuration, 0, UIViewAnimationOptionBeginFromCurrentState,
      [table] {
        if (const auto t = table.lock()) t->setContentInset(UIEdgeInsets{});
      },
      {});
}

void EDPostEditorViewController::scrollRectToVisibleInViewVerticalPadding(const CGRect &rect, const UIViewPtr &view,
                                                                          CGFloat padding) {
  scrollRectToVisibleInViewVerticalPaddingWaitForFirstResponder(rect, view, padding, true);
}

void EDPostEditorViewController::scrollRectToVisibleInViewVerticalPaddingWaitForFirstResponder(
    const CGRect &rect, const UIViewPtr &inView, CGFloat padding, bool wait) {
  if (!inView) return;
  const bool keyboard = !CGRectIsEmpty(m_keyboardRect);
  if (!keyboard && wait) {
    m_rectToScrollTo = rect;
    m_viewForRectToScrollTo = inView;
    m_verticalPaddingForRectToScrollTo = padding;
    return;
  }
  const auto window = this->view()->window();
  const auto root = window ? window->rootViewController() : nullptr;
  const UIViewPtr rootView = root ? root->view() : nullptr;
  const auto &table = tableView();
  CGRect bottomLine = m_keyboardRect;
  if (!keyboard) {
    const CGRect frame = table->UIView::frame();
    bottomLine = this->view()->convertRectToView(CGRectMake(frame.origin.x, CGRectGetMaxY(frame) - 1, frame.size.width, 1),
                                                 rootView);
  }
  CGRect target = inView->convertRectToView(rect, rootView);
  target.origin.y -= padding;
  target.size.height += 2 * padding;
  const CGRect tableFrame = this->view()->convertRectToView(table->UIView::frame(), rootView);
  const CGFloat current = table->contentOffset().y;
  CGFloat offset = 0;
  if (CGRectGetMinY(target) < CGRectGetMinY(tableFrame))
    offset = CGRectGetMinY(target) - CGRectGetMinY(tableFrame) + current;
  else if (CGRectGetMaxY(target) > CGRectGetMinY(bottomLine))
    offset = CGRectGetMaxY(target) - CGRectGetMinY(bottomLine) + current;
  else
    return;
  if (offset == 0) return;
  if (!wait) offset = std::min(offset, table->contentSize().height - table->UIView::frame().size.height);
  const std::weak_ptr<UITableView> weakTable = table;
  UIView::animateWithDurationDelayOptionsAnimationsCompletion(
      kScrollDuration, 0, UIViewAnimationOptionBeginFromCurrentState,
      [weakTable, offset] {
        if (const auto t = weakTable.lock()) t->setContentOffset(CGPointMake(0, offset));
      },
      {});
}

void EDPostEditorViewController::setScrollEnabled(bool enabled) { tableView()->setScrollEnabled(enabled); }

void EDPostEditorViewController::resignFirstResponders() {
  if (!m_tableView) return;
  for (const auto &cell : m_tableView->visibleCells()) cell->resignFirstResponder();
}

// MARK: - Rows

NSInteger EDPostEditorViewController::numberOfRowsInSection(const UITableViewPtr &, NSInteger) {
  return m_activities.size() + 2;
}

UITableViewCellPtr EDPostEditorViewController::cellForRowAtIndexPath(const UITableViewPtr &tableView,
                                                                     const NSIndexPath &indexPath) {
  if (indexPath.row() == 0) return headerCell();
  if (indexPath.row() == NSInteger(m_activities.size()) + 1) return footerCell();
  // Rows are built by their maker (its parts depend on the session's course), so reuse is by hand.
  auto cell = std::dynamic_pointer_cast<EDPostEditorAssignmentCell>(
      tableView->dequeueReusableCellWithIdentifier(EDPostEditor_cellIdentifier));
  if (!cell) cell = EDPostEditorAssignmentCell::make(UITableViewCellStyleDefault, EDPostEditor_cellIdentifier);
  configureCellWithActivity(cell, m_activities.value(activitiesOffsetForIndexPath(indexPath)));
  return cell;
}

std::optional<CGFloat> EDPostEditorViewController::heightForRowAtIndexPath(const UITableViewPtr &,
                                                                           const NSIndexPath &indexPath) {
  if (indexPath.row() == 0) return kHeaderHeight;
  if (indexPath.row() == NSInteger(m_activities.size()) + 1) return kFooterHeight;
  return EDPostEditorAssignmentCell::heightForActivity(m_activities.value(activitiesOffsetForIndexPath(indexPath)));
}

bool EDPostEditorViewController::canMoveRowAtIndexPath(const UITableViewPtr &, const NSIndexPath &indexPath) {
  return indexPath.row() > 0 && indexPath.row() <= NSInteger(m_activities.size());
}

NSIndexPath EDPostEditorViewController::targetIndexPathForMoveFromRowAtIndexPathToProposedIndexPath(
    const UITableViewPtr &, const NSIndexPath &, const NSIndexPath &proposed) {
  const NSInteger last = std::max<NSInteger>(1, m_activities.size());
  if (proposed.row() < 1) return NSIndexPath::indexPathForRow(1, 0);
  if (proposed.row() > last) return NSIndexPath::indexPathForRow(last, 0);
  return NSIndexPath::indexPathForRow(proposed.row(), 0);
}

void EDPostEditorViewController::willBeginReorderingRowAtIndexPath(const UITableViewPtr &tableView,
                                                                   const NSIndexPath &indexPath) {
  const auto cell = std::dynamic_pointer_cast<EDPostEditorAssignmentCell>(tableView->cellForRowAtIndexPath(indexPath));
  m_reorderingCell = cell;
  if (cell) cell->setReordering(true);
}

void EDPostEditorViewController::didEndReorderingRowAtIndexPath(const UITableViewPtr &, const NSIndexPath &) {
  // The row that was dragged, wherever the drag put it.
  if (const auto cell = std::exchange(m_reorderingCell, {}).lock()) cell->setReordering(false);
}

void EDPostEditorViewController::moveRowAtIndexPathToIndexPath(const UITableViewPtr &, const NSIndexPath &from,
                                                               const NSIndexPath &to) {
  const NSInteger a = activitiesOffsetForIndexPath(from), b = activitiesOffsetForIndexPath(to);
  if (a == b || a < 0 || b < 0 || a >= m_activities.size() || b >= m_activities.size()) return;
  m_activities.move(a, b);
  updateRanks();
}

UITableViewCellEditingStyle EDPostEditorViewController::editingStyleForRowAtIndexPath(const UITableViewPtr &,
                                                                                      const NSIndexPath &) {
  return UITableViewCellEditingStyleNone;
}

bool EDPostEditorViewController::shouldIndentWhileEditingRowAtIndexPath(const UITableViewPtr &, const NSIndexPath &) {
  return false;
}

std::optional<NSIndexPath> EDPostEditorViewController::indexPathForActivity(const LMRListActivityPtr &activity) const {
  if (!activity) return std::nullopt;
  const auto at = m_activities.indexOf(activity);
  if (at < 0) return std::nullopt;
  return indexPathForActivitiesOffset(at);
}

std::optional<NSIndexPath> EDPostEditorViewController::indexPathForCell(EDPostEditorAssignmentCell *cell) const {
  return cell ? indexPathForActivity(cell->activity()) : std::nullopt;
}

void EDPostEditorViewController::updateRanks() {
  for (int rank = 0; rank < m_activities.size(); ++rank) m_activities[rank]->setRank(rank);
}

void EDPostEditorViewController::postEditorFooterCellDidTapAddAssignment(EDPostEditorFooterCell *) {
  const auto &table = tableView();
  table->beginUpdates();
  m_activities.append(std::make_shared<LMRListActivity>());
  m_post->setActivities(QList<LMRActivityPtr>(m_activities.begin(), m_activities.end()));
  updateRanks();
  table->insertRowsAtIndexPathsWithRowAnimation({indexPathForActivitiesOffset(m_activities.size() - 1)},
                                                UITableViewRowAnimationTop);
  table->endUpdates();
  table->scrollToRowAtIndexPathAtScrollPositionAnimated(indexPathForActivitiesOffset(m_activities.size()),
                                                        UITableViewScrollPositionBottom, true);
}

void EDPostEditorViewController::postEditorAssignmentCellDidTapDelete(EDPostEditorAssignmentCell *cell) {
  const auto path = indexPathForCell(cell);
  if (!path) return;
  const auto &table = tableView();
  table->beginUpdates();
  m_activities.removeAt(activitiesOffsetForIndexPath(*path));
  m_post->setActivities(QList<LMRActivityPtr>(m_activities.begin(), m_activities.end()));
  updateRanks();
  table->deleteRowsAtIndexPathsWithRowAnimation({*path}, UITableViewRowAnimationTop);
  table->endUpdates();
}

void EDPostEditorViewController::configureCellWithActivity(const EDPostEditorAssignmentCellPtr &cell,
                                                           const LMRListActivityPtr &activity) {
  if (!cell) return;
  cell->setDelegate(std::static_pointer_cast<EDPostEditorAssignmentCellDelegate>(me()));
  cell->setActivity(activity);
  const auto &view = cell->teacherMaterialView();
  const auto material = EDPostEditor_firstMaterial(activity);
  view->setTitle(material ? material->name() : QString());
  view->setSubtitle(material ? material->size() : QString());
  view->setAuthor(material ? material->artistName() : QString());
  view->setMediaType(material ? material->mediaType() : QString());
  view->setThumbnailUrlWithMediaTypeAndDefaultImage(material ? material->thumbnailUrl() : QString(),
                                                    material ? material->mediaType() : QString(),
                                                    material ? material->defaultThumbnail() : nullptr);

  // The deep link: a chapter of a book, or a start and end time of a recording.
  const QString medium = EDPostEditor_linkableMedium(material);
  if (medium == QLatin1String("book")) {
    if (!activity->startMarker().isEmpty() && !activity->showDeepLinkDetails()) activity->setShowDeepLinkDetails(true);
    if (activity->showDeepLinkDetails()) {
      view->setDeepLinkName(QString());
      cell->setDeepLinkMode(EDPostEditorAssignmentCell::DeepLinkModeChapter);
      QString details = NSLocalizedString(QStringLiteral("Select a chapter"));
      if (!activity->startMarker().isEmpty())
        for (const auto &entry : material->tableOfContents()->entries())
          if (entry && entry->navigation() == activity->startMarker()) {
            details = entry->label();
            break;
          }
      cell->setDeepLinkDetails(details);
    } else {
      view->setDeepLinkName(NSLocalizedString(QStringLiteral("Link to a chapter")));
      cell->setDeepLinkMode(EDPostEditorAssignmentCell::DeepLinkModeNone);
    }
  } else if (!medium.isEmpty()) {
    if (!activity->startMarker().isEmpty() && !activity->endMarker().isEmpty() && !activity->showDeepLinkDetails())
      activity->setShowDeepLinkDetails(true);
    if (activity->showDeepLinkDetails()) {
      view->setDeepLinkName(QString());
      cell->setDeepLinkMode(EDPostEditorAssignmentCell::DeepLinkModeTimes);
      if (activity->startMarker().isEmpty() || activity->endMarker().isEmpty()) {
        activity->setStartMarker(QStringLiteral("0"));
        activity->setEndMarker(EDPostEditor_markerText(material->duration().toDouble()));
      }
      cell->setDeepLinkDetails(NSStringWithFormat(NSLocalizedString(QStringLiteral("START_AND_END_TIME")),
                                                  LMR::stringFromTimeInterval(activity->startMarker().toDouble()),
                                                  LMR::stringFromTimeInterval(activity->endMarker().toDouble())));
    } else {
      view->setDeepLinkName(NSLocalizedString(QStringLiteral("Add start/end time")));
      cell->setDeepLinkMode(EDPostEditorAssignmentCell::DeepLinkModeNone);
    }
  } else {
    view->setDeepLinkName(QString());
    cell->setDeepLinkMode(EDPostEditorAssignmentCell::DeepLinkModeNone);
  }
  cell->setNeedsLayout();
}

void EDPostEditorViewController::scrollRowIntoViewSoon(const LMRListActivityPtr &activity) {
  const std::weak_ptr<EDPostEditorViewController> weak = me();
  dispatch_after(dispatch_time(DISPATCH_TIME_NOW, std::int64_t(kRowScrollDelay * NSEC_PER_SEC)), dispatch_get_main_queue(),
                 [weak, activity] {
                   const auto editor = weak.lock();
                   if (!editor) return;
                   if (const auto path = editor->indexPathForActivity(activity))
                     editor->tableView()->scrollToRowAtIndexPathAtScrollPositionAnimated(
                         *path, UITableViewScrollPositionNone, true);
                 });
}

// MARK: - Materials

void EDPostEditorViewController::postEditorAssignmentCellDidTapAttachMaterial(EDPostEditorAssignmentCell *cell,
                                                                             const UIButtonPtr &button) {
  const auto path = indexPathForCell(cell);
  if (!path || !button) return;
  m_attachMaterialTarget = cell->activity();
  const auto make = EDPostEditor_menuMaker().get();
  const auto menu = make ? make(me(), button->frame(), cell->contentView()) : nullptr;
  if (!menu) return;
  m_popover = std::make_shared<UIPopoverController>(menu);
  m_popover->setDelegate(std::static_pointer_cast<UIPopoverControllerDelegate>(me()));
  m_popover->presentPopoverFromRectInViewPermittedArrowDirectionsAnimated(
      CGRectInset(button->frame(), -5, 0), cell->contentView(), UIPopoverArrowDirectionLeft | UIPopoverArrowDirectionRight,
      true);
}

void EDPostEditorViewController::addMaterialsViewControllerDismissPopoverAndDisableView(EDAddMaterialsViewController *,
                                                                                       bool disable) {
  // From version 8 on the menu's source takes the popover's place itself.
  if (!disable || m_isViewDisabled) return;
  view()->setUserInteractionEnabled(false);
  m_disabledView->setBackgroundColor(UIColor::darkGrayColor());
  m_disabledView->layer()->setOpacity(0.4);
  m_disabledView->setFrame(view()->bounds());
  view()->addSubview(m_disabledView);
  if (const auto navigation = navigationController()) {
    navigation->navigationBar()->setBarTintColor(UIColor::grayColor());
    navigation->navigationBar()->setTitleTextAttributes(
        {{NSForegroundColorAttributeName, QVariant::fromValue(UIColor::grayColor())}});
  }
  holdButtons();
}

void EDPostEditorViewController::didAddOrSelectMaterial(const NSNotification &notification) {
  const auto material = notification.object().sharedAs<LMRMaterial>();
  const auto target = m_attachMaterialTarget;
  if (material) {
    const auto &table = tableView();
    table->beginUpdates();
    if (const auto path = indexPathForActivity(target)) {
      target->setMaterialsList(QList<LMRMaterialPtr>{material});
      configureCellWithActivity(std::dynamic_pointer_cast<EDPostEditorAssignmentCell>(table->cellForRowAtIndexPath(*path)),
                                target);
    }
    table->endUpdates();
    if (indexPathForActivity(target)) scrollRowIntoViewSoon(target);
  }
  m_attachMaterialTarget.reset();
  if (const auto presented = presentedViewController(); presented && !presented->isBeingDismissed())
    dismissViewControllerAnimatedCompletion(true);
  if (m_popover) {
    m_popover->dismissPopoverAnimated(true);
    m_popover.reset();
  }
  reenableView();
}

void EDPostEditorViewController::didErrorOnAddingMaterial(const NSNotification &notification) {
  reenableView();
  const auto error = notification.object().sharedAs<NSError>();
  if (error && error->code() == 500) showInvalidLinkError();
}

void EDPostEditorViewController::reenableView() {
  if (!m_isViewDisabled) return;
  view()->setUserInteractionEnabled(true);
  m_disabledView->removeFromSuperview();
  if (const auto navigation = navigationController()) {
    navigation->navigationBar()->setBarTintColor(nullptr);
    navigation->navigationBar()->setTitleTextAttributes({});
  }
  releaseButtons();
}

void EDPostEditorViewController::showInvalidLinkError() {
  auto alert = std::make_shared<UIAlertView>(NSLocalizedString(QStringLiteral("Invalid Link")),
                                             NSLocalizedString(QStringLiteral("Check the link you provided and try again.")),
                                             std::weak_ptr<UIAlertViewDelegate>{}, NSLocalizedString(QStringLiteral("OK")));
  alert->show();
}

void EDPostEditorViewController::postEditorAssignmentCellDidTapDeleteMaterial(EDPostEditorAssignmentCell *cell) {
  const auto path = indexPathForCell(cell);
  if (!path) return;
  const auto activity = cell->activity();
  const auto &table = tableView();
  table->beginUpdates();
  activity->setMaterialsList(std::nullopt);
  activity->setStartMarker(QStringLiteral(""));
  activity->setEndMarker(QStringLiteral(""));
  activity->setShowDeepLinkDetails(false);
  configureCellWithActivity(std::static_pointer_cast<EDPostEditorAssignmentCell>(cell->shared_from_this()), activity);
  table->endUpdates();
}

void EDPostEditorViewController::postEditorAssignmentCellDidTapInfoInView(EDPostEditorAssignmentCell *cell,
                                                                         const UIButtonPtr &button, const UIViewPtr &view) {
  const auto material = cell ? EDPostEditor_firstMaterial(cell->activity()) : nullptr;
  if (!material || !button || !view) return;
  auto info = std::make_shared<EDTeacherMaterialInfoViewController>();
  info->setMaterial(material);
  info->setAllowEdit(false);
  m_popover = std::make_shared<UIPopoverController>(std::make_shared<UINavigationController>(info));
  m_popover->setDelegate(std::static_pointer_cast<UIPopoverControllerDelegate>(me()));
  m_popover->presentPopoverFromRectInViewPermittedArrowDirectionsAnimated(
      CGRectInset(button->frame(), 5, 0), view, UIPopoverArrowDirectionLeft | UIPopoverArrowDirectionRight, true);
}

void EDPostEditorViewController::postEditorAssignmentCellDidTapDeepLinkInView(EDPostEditorAssignmentCell *cell,
                                                                             const UIButtonPtr &, const UIViewPtr &) {
  const auto path = indexPathForCell(cell);
  if (!path) return;
  const auto activity = cell->activity();
  const auto &table = tableView();
  table->beginUpdates();
  activity->setShowDeepLinkDetails(true);
  configureCellWithActivity(std::static_pointer_cast<EDPostEditorAssignmentCell>(cell->shared_from_this()), activity);
  table->endUpdates();
  scrollRowIntoViewSoon(activity);
}

void EDPostEditorViewController::postEditorAssignmentCellDidTapDeepLinkDetailsButtonRectInView(
    EDPostEditorAssignmentCell *cell, const CGRect &rect, const UIViewPtr &view) {
  resignFirstResponders();
  const auto activity = cell ? cell->activity() : nullptr;
  const auto material = EDPostEditor_firstMaterial(activity);
  const QString medium = EDPostEditor_linkableMedium(material);
  const auto path = indexPathForCell(cell);
  if (medium.isEmpty() || !path) {
    m_deepLinkIndexPath.reset();
    return;
  }
  m_deepLinkIndexPath = path;
  const auto me = this->me();
  if (medium == QLatin1String("book")) {
    auto list = std::make_shared<EDSelectionViewController>();
    list->setTitle(NSLocalizedString(QStringLiteral("Select a chapter")));
    list->setDelegate(std::static_pointer_cast<EDSelectionViewControllerDelegate>(me));
    QStringList options{NSLocalizedString(QStringLiteral("No chapter linking"))};
    NSInteger selected = 0;
    const auto entries = material->tableOfContents()->entries();
    for (int i = 0; i < entries.size(); ++i) {
      options << (entries[i] ? entries[i]->label() : QString());
      if (entries[i] && entries[i]->navigation() == activity->startMarker()) selected = i + 1;
    }
    list->setOptions(options);
    list->setSelectedIndex(selected);
    m_chapterSelectionViewController = list;
    list->popover()->presentPopoverFromRectInViewPermittedArrowDirectionsAnimated(rect, view, UIPopoverArrowDirectionLeft,
                                                                                  true);
    return;
  }
  if (activity->startMarker().isEmpty()) activity->setStartMarker(QStringLiteral("0"));
  if (activity->endMarker().isEmpty()) activity->setEndMarker(EDPostEditor_markerText(material->duration().toDouble()));
  auto picker = std::make_shared<EDDateTimePickerViewController>(EDDateTimePickerViewController::ModeStartEnd);
  picker->setDelegate(std::static_pointer_cast<EDDateTimePickerViewControllerDelegate>(me));
  picker->setTitle(NSLocalizedString(QStringLiteral("Start/End Times")));
  picker->setMaxEndTime(material->duration().toDouble());
  picker->setStartTime(activity->startMarker().toDouble());
  picker->setEndTime(activity->endMarker().toDouble());
  picker->setShowDeleteButton(true);
  m_videoStartEndPickerViewController = picker;
  picker->popover()->presentPopoverFromRectInViewPermittedArrowDirectionsAnimated(rect, view, UIPopoverArrowDirectionLeft,
                                                                                  true);
}

void EDPostEditorViewController::selectionViewControllerDidSelectItemAtIndex(const EDSelectionViewControllerPtr &,
                                                                             NSInteger index) {
  if (!m_deepLinkIndexPath) return;
  const auto &table = tableView();
  const auto cell = std::dynamic_pointer_cast<EDPostEditorAssignmentCell>(table->cellForRowAtIndexPath(*m_deepLinkIndexPath));
  const auto activity = cell ? cell->activity() : nullptr;
  const auto material = EDPostEditor_firstMaterial(activity);
  if (!material) return;
  const auto contents = material->tableOfContents();
  const auto entries = contents ? contents->entries() : QList<LMRTableOfContentsEntryPtr>{};
  table->beginUpdates();
  if (index >= 1 && index <= entries.size() && entries[index - 1])
    activity->setStartMarker(entries[index - 1]->navigation());
  else
    activity->setStartMarker(QStringLiteral(""));
  configureCellWithActivity(cell, activity);
  table->endUpdates();
}

void EDPostEditorViewController::dateTimePickerViewControllerDidSelectStartTimeEndTime(
    const EDDateTimePickerViewControllerPtr &, double startTime, double endTime) {
  if (!m_deepLinkIndexPath) return;
  const auto &table = tableView();
  const auto cell = std::dynamic_pointer_cast<EDPostEditorAssignmentCell>(table->cellForRowAtIndexPath(*m_deepLinkIndexPath));
  const auto activity = cell ? cell->activity() : nullptr;
  if (!EDPostEditor_firstMaterial(activity)) return;
  table->beginUpdates();
  if (std::fabs(startTime + 1) <= std::numeric_limits<double>::epsilon()) {
    activity->setStartMarker(QStringLiteral(""));
    activity->setEndMarker(QStringLiteral(""));
    activity->setShowDeepLinkDetails(false);
  } else {
    activity->setStartMarker(EDPostEditor_markerText(startTime));
    activity->setEndMarker(EDPostEditor_markerText(endTime));
  }
  configureCellWithActivity(cell, activity);
  table->endUpdates();
}

void EDPostEditorViewController::popoverControllerDidDismissPopover(const UIPopoverControllerPtr &popoverController) {
  if (popoverController == m_popover) m_popover.reset();
}
