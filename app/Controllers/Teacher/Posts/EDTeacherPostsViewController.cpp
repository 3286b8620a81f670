#include "Controllers/Teacher/Posts/EDTeacherPostsViewController.h"

#include "Controllers/Posts/EDPostsPageViewController.h"
#include "Controllers/Posts/EDPostsUberBrowseViewController.h"
#include "Model/EDPost.h"
#include "Network/LMRQXSession.h"
#include "Network/LMRTeacherSessionData.h"
#include "Runtime/QVRegisteredHook.h"
#include "Shell/Navigation/EDCurrentUIContext.h"
#include "Shell/Navigation/EDUINavigationURL.h"
#include "Shell/Theme/EDThemeNotebook.h"
#include "Teacher/LMRCourse.h"
#include "Teacher/LMRPost.h"

#include "Foundation/NSLocalizedString.h"
#include "Foundation/dispatch.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIImage.h"
#include "UIKit/UINavigationBar.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UITabBarItem.h"

namespace {
const QString EDTeacherPostsViewController_add = QStringLiteral("didTapAdd:");
const QString EDTeacherPostsViewController_edit = QStringLiteral("didTapEdit:");
const QString EDTeacherPostsViewController_cancel = QStringLiteral("didTapCancel:");
const QString EDTeacherPostsViewController_list = QStringLiteral("onListViewTapped:");
const QString EDTeacherPostsViewController_calendar = QStringLiteral("onCalendarViewTapped:");

QVRegisteredHook<EDTeacherPostsViewController::PostEditorMaker::result_type(
    const std::shared_ptr<LMRPost> &, const EDTeacherPostsViewControllerPtr &, const UIBarButtonItemPtr &,
    const UIBarButtonItemPtr &)> &
EDTeacherPostsViewController_editorMaker() {
  static QVRegisteredHook<UIViewControllerPtr(const std::shared_ptr<LMRPost> &, const EDTeacherPostsViewControllerPtr &,
                                              const UIBarButtonItemPtr &, const UIBarButtonItemPtr &)>
      hook(QStringLiteral("Teacher posts: no post editor registered; New Post and Edit Post do nothing"));
  return hook;
}

QVRegisteredHook<UIViewControllerPtr(std::int32_t, bool, const EDTeacherPostsViewControllerPtr &,
                                     const UIBarButtonItemPtr &)> &
EDTeacherPostsViewController_reorderMaker() {
  static QVRegisteredHook<UIViewControllerPtr(std::int32_t, bool, const EDTeacherPostsViewControllerPtr &,
                                              const UIBarButtonItemPtr &)>
      hook(QStringLiteral("Teacher posts: no post reorder screen registered; Edit without an open post does nothing"));
  return hook;
}
} // namespace

void EDTeacherPostsViewController::setPostEditorMaker(PostEditorMaker maker) {
  EDTeacherPostsViewController_editorMaker().set(std::move(maker));
}

void EDTeacherPostsViewController::setPostReorderMaker(PostReorderMaker maker) {
  EDTeacherPostsViewController_reorderMaker().set(std::move(maker));
}

EDTeacherPostsViewController::EDTeacherPostsViewController(Token token) : EDTeacherViewController(token) {}

EDTeacherPostsViewController::~EDTeacherPostsViewController() {
  for (const auto &item : {m_addBarButtonItem, m_editBarButtonItem, m_cancelBarButtonItem})
    if (item) item->setTarget(nullptr);
}

EDTeacherPostsViewControllerPtr EDTeacherPostsViewController::initForTeacher() {
  return EDTeacherViewController::initForTeacher<EDTeacherPostsViewController>();
}

EDTeacherPostsViewControllerPtr EDTeacherPostsViewController::me() {
  return std::static_pointer_cast<EDTeacherPostsViewController>(shared_from_this());
}

void EDTeacherPostsViewController::initCommon() {
  EDTeacherViewController::initCommon();
  setTitle(NSLocalizedString(QStringLiteral("Posts")));
  tabBarItem()->setImage(UIImage::imageNamed(QStringLiteral("tab_posts_off")));
  tabBarItem()->setSelectedImage(UIImage::imageNamed(QStringLiteral("tab_posts_on")));
  m_editMode = Browsing;
  const auto tab = me();
  m_browse = EDPostsBrowseRootViewController::make(true);
  m_browse->setDelegate(std::static_pointer_cast<EDCoursePostsBrowseViewControllerDelegate>(tab));
  const auto detail = m_browse->postDetailViewController();
  detail->setDelegate(std::static_pointer_cast<EDCoursePostsDetailViewControllerDelegate>(tab));
  m_detail = detail;
  m_detailNavigation = std::make_shared<UINavigationController>(detail);
  m_detailNavigation->navigationBar()->setBarTintColor(UIColor::whiteColor());
  m_newlyAddedOrUpdatedPostId.clear();
  splitPopViewController()->setLeftViewController(m_browse);
  splitPopViewController()->setRightViewController(m_detailNavigation);
}

// MARK: - The course

void EDTeacherPostsViewController::currentCourseDidUpdate() {
  const std::weak_ptr<EDTeacherPostsViewController> weak = me();
  dispatch_async(dispatch_get_main_queue(), [weak] {
    if (const auto tab = weak.lock()) tab->setTeacherCourseObject(EDTeacherCourse::initWithCourse(tab->teacherCourse()));
  });
}

void EDTeacherPostsViewController::setTeacherCourseObject(const EDTeacherCoursePtr &course) {
  m_teacherCourseObject = course;
  m_browse->setCourseDataSource(course);
  editBarButtonItem()->setEnabled(course && !course->postsSet().empty());
  addBarButtonItem()->setEnabled(course && !course->topics().isEmpty());
  showPendingPost();
  refreshBars();
}

void EDTeacherPostsViewController::showPendingPost() {
  if (m_newlyAddedOrUpdatedPostId.isEmpty() || !m_teacherCourseObject) return;
  const auto &posts = m_teacherCourseObject->postsSet();
  const auto found = std::find_if(posts.begin(), posts.end(),
                                  [&](const auto &post) { return post && post->postID() == m_newlyAddedOrUpdatedPostId; });
  // Not in this refetch yet: kept for the next one.
  if (found == posts.end()) return;
  const auto &post = *found;
  const auto detail = postDetailViewController();
  const auto &sidebar = m_browse->uberBrowseViewController();
  if (post->LMRPost::isPublished()) {
    const QString topic = post->topicID();
    if (topic == EDPost::announcementTopicIDForCourseID(m_teacherCourseObject->courseID())) {
      detail->setViewModeToPostsByTopic(QString());
      sidebar->selectWithKey(kEDPostsUberSelectionKeyAllTopics);
    } else if (!topic.isEmpty()) {
      detail->setViewModeToPostsByTopic(topic);
      sidebar->selectWithKey(topic);
    }
  } else {
    detail->setViewModeToDrafts();
    sidebar->selectWithKey(kEDPostsUberSelectionKeyDrafts);
  }
  detail->coursePostsViewController()->navigateToPostWithPostID(m_newlyAddedOrUpdatedPostId);
  m_newlyAddedOrUpdatedPostId.clear();
}

void EDTeacherPostsViewController::refreshBars() {
  // The panes report while the page's view loads, before its bar exists.
  if (navigationBar()) updateToolbarAnimated(false);
}

QString EDTeacherPostsViewController::selectionKey() const {
  return m_browse->uberBrowseViewController()->selectionKey();
}

// MARK: - The bar

QString EDTeacherPostsViewController::courseTitleString() const {
  return m_editMode == Browsing ? EDTeacherViewController::courseTitleString() : QString();
}

std::vector<UIBarButtonItemPtr> EDTeacherPostsViewController::leftItems() {
  if (m_editMode != Browsing) {
    // Cancel at the right edge of the covered left side.
    cancelButtonSpacerBarButtonItem()->setWidth(
        UIInterfaceOrientationIsLandscape(interfaceOrientation()) ? kLandscapeCancelSpace : 0);
    return {cancelButtonSpacerBarButtonItem(), cancelBarButtonItem()};
  }
  auto items = EDTeacherViewController::leftItems();
  if (UIInterfaceOrientationIsLandscape(interfaceOrientation()) && m_teacherCourseObject &&
      m_teacherCourseObject->isInSession()) {
    items.push_back(UIBarButtonItem::fixedSpaceItemOfWidth(kSwitcherSpace));
    items.push_back(popBarItem());
  }
  return items;
}

std::vector<UIBarButtonItemPtr> EDTeacherPostsViewController::rightItems() {
  const QString key = selectionKey();
  if ((key == kEDPostsUberSelectionKeyAssignments || key == kEDPostsUberSelectionKeyDiscussions) &&
      !calendarViewSelected())
    return EDTeacherViewController::rightItems();
  switch (m_editMode) {
  case Browsing: {
    auto items = EDTeacherViewController::rightItems();
    items.push_back(addBarButtonItem());
    items.push_back(editBarButtonItem());
    return items;
  }
  case EditingDraft: return {postBarButtonItem(), postAndSaveDraftSpacerBarButtonItem(), saveDraftBarButtonItem()};
  default: return {doneBarButtonItem()};
  }
}

const UIBarButtonItemPtr &EDTeacherPostsViewController::splitPopBarButton() {
  if (m_teacherCourseObject && m_teacherCourseObject->isInSession()) return popBarItem();
  return EDTeacherViewController::splitPopBarButton();
}

const UIBarButtonItemPtr &EDTeacherPostsViewController::addBarButtonItem() {
  if (!m_addBarButtonItem)
    m_addBarButtonItem = std::make_shared<UIBarButtonItem>(UIBarButtonSystemItemAdd, me(), EDTeacherPostsViewController_add);
  return m_addBarButtonItem;
}

const UIBarButtonItemPtr &EDTeacherPostsViewController::editBarButtonItem() {
  if (!m_editBarButtonItem)
    m_editBarButtonItem =
        std::make_shared<UIBarButtonItem>(UIBarButtonSystemItemEdit, me(), EDTeacherPostsViewController_edit);
  return m_editBarButtonItem;
}

const UIBarButtonItemPtr &EDTeacherPostsViewController::doneBarButtonItem() {
  if (!m_doneBarButtonItem)
    m_doneBarButtonItem = std::make_shared<UIBarButtonItem>(UIBarButtonSystemItemDone, nullptr, QString());
  return m_doneBarButtonItem;
}

const UIBarButtonItemPtr &EDTeacherPostsViewController::postBarButtonItem() {
  if (!m_postBarButtonItem) {
    m_postBarButtonItem = EDThemeNotebook::sharedTheme()->doneButtonItemWithTitle(
        NSLocalizedString(QStringLiteral("Post")), nullptr, QString());
    m_postBarButtonItem->setTitleTextAttributesForState(
        {{NSFontAttributeName, QVariant::fromValue(UIFont::boldSystemFontOfSize(17))}}, UIControlStateNormal);
  }
  return m_postBarButtonItem;
}

const UIBarButtonItemPtr &EDTeacherPostsViewController::saveDraftBarButtonItem() {
  if (!m_saveDraftBarButtonItem)
    m_saveDraftBarButtonItem = std::make_shared<UIBarButtonItem>(NSLocalizedString(QStringLiteral("Save Draft")),
                                                                 UIBarButtonItemStylePlain, nullptr, QString());
  return m_saveDraftBarButtonItem;
}

const UIBarButtonItemPtr &EDTeacherPostsViewController::postAndSaveDraftSpacerBarButtonItem() {
  if (!m_postAndSaveDraftSpacerBarButtonItem)
    m_postAndSaveDraftSpacerBarButtonItem = UIBarButtonItem::fixedSpaceItemOfWidth(kPostSaveDraftSpace);
  return m_postAndSaveDraftSpacerBarButtonItem;
}

const UIBarButtonItemPtr &EDTeacherPostsViewController::cancelBarButtonItem() {
  if (!m_cancelBarButtonItem)
    m_cancelBarButtonItem =
        std::make_shared<UIBarButtonItem>(UIBarButtonSystemItemCancel, me(), EDTeacherPostsViewController_cancel);
  return m_cancelBarButtonItem;
}

const UIBarButtonItemPtr &EDTeacherPostsViewController::cancelButtonSpacerBarButtonItem() {
  if (!m_cancelButtonSpacerBarButtonItem)
    m_cancelButtonSpacerBarButtonItem = UIBarButtonItem::fixedSpaceItemOfWidth(kLandscapeCancelSpace);
  return m_cancelButtonSpacerBarButtonItem;
}

const UIBarButtonItemPtr &EDTeacherPostsViewController::popBarItem() {
  if (!m_popBarItem) m_popBarItem = std::make_shared<UIBarButtonItem>(segmentedControl());
  return m_popBarItem;
}

const EDSimpleSegmentedViewPtr &EDTeacherPostsViewController::segmentedControl() {
  if (!m_segmentedControl) {
    m_segmentedControl = EDPostsPageViewController::makeSwitcher(me(), EDTeacherPostsViewController_list,
                                                                 EDTeacherPostsViewController_calendar);
    m_segmentedControl->setSelectedIndex(m_browse->postViewType() == EDPostsBrowseRootViewController::Calendar ? 1 : 0);
  }
  return m_segmentedControl;
}

// MARK: - List and calendar

void EDTeacherPostsViewController::onCalendarViewTapped(const UIActionTargetPtr &) {
  m_browse->setPostViewType(EDPostsBrowseRootViewController::Calendar);
  changeView(segmentedControl());
  refreshBars();
}

void EDTeacherPostsViewController::onListViewTapped(const UIActionTargetPtr &) {
  m_browse->setPostViewType(EDPostsBrowseRootViewController::List);
  const QString key = selectionKey();
  m_browse->setPostDetailViewModeForBrowseSelectionKey(key.isEmpty() ? kEDPostsUberSelectionKeyRecentPosts : key);
  changeView(segmentedControl());
  refreshBars();
}

bool EDTeacherPostsViewController::calendarViewSelected() {
  if (!m_teacherCourseObject || !m_teacherCourseObject->isInSession()) return false;
  return segmentedControl()->selectedIndex() == 1;
}

void EDTeacherPostsViewController::changeView(const EDSimpleSegmentedViewPtr &switcher) {
  updateCurrentUIContext();
  if (switcher && UIInterfaceOrientationIsPortrait(interfaceOrientation()))
    EDPostsPageViewController::presentLeftSideUnderSwitcher(splitPopViewController(), switcher);
}

// MARK: - Editing

void EDTeacherPostsViewController::didTapAdd(const UIActionTargetPtr &) {
  const auto make = EDTeacherPostsViewController_editorMaker().get();
  const auto editor = make ? make(nullptr, me(), nullptr, nullptr) : nullptr;
  if (!editor) return;
  auto sheet = std::make_shared<UINavigationController>(editor);
  sheet->view()->setBackgroundColor(EDThemeNotebook::sharedTheme()->teacherFormBackgroundColor());
  sheet->setModalPresentationStyle(UIModalPresentationPageSheet);
  presentViewControllerAnimatedCompletion(sheet, true);
}

void EDTeacherPostsViewController::didTapEdit(const UIActionTargetPtr &) {
  const auto detail = postDetailViewController();
  const QString postID = detail ? detail->drilledDownPostID() : QString();
  if (!postID.isEmpty())
    editOpenPost(postID);
  else
    editPostList();
}

void EDTeacherPostsViewController::editOpenPost(const QString &postID) {
  const auto course = teacherCourse();
  if (!course) return;
  std::shared_ptr<LMRPost> post;
  for (const auto &candidate : course->posts())
    if (candidate && candidate->externalId() == postID) {
      post = candidate;
      break;
    }
  // Gone from the refetched course: nothing to edit.
  if (!post) return;
  const bool published = post->isPublished();
  const auto make = EDTeacherPostsViewController_editorMaker().get();
  const auto editor = !make ? nullptr
                      : published ? make(post, me(), doneBarButtonItem(), nullptr)
                                  : make(post, me(), postBarButtonItem(), saveDraftBarButtonItem());
  if (!editor) return;
  m_postEditorViewController = editor;
  enterEditMode(published ? EditingPublished : EditingDraft, NSLocalizedString(QStringLiteral("Edit Post")), editor);
}

void EDTeacherPostsViewController::editPostList() {
  const bool drafts = selectionKey() == kEDPostsUberSelectionKeyDrafts;
  const auto make = EDTeacherPostsViewController_reorderMaker().get();
  const auto reorder = make ? make(drafts ? 2 : 1, !drafts, me(), doneBarButtonItem()) : nullptr;
  if (!reorder) return;
  m_postReorderViewController = reorder;
  enterEditMode(EditingList, NSLocalizedString(QStringLiteral("Edit Posts")), reorder);
}

void EDTeacherPostsViewController::enterEditMode(std::int32_t mode, const QString &title,
                                                 const UIViewControllerPtr &rightPane) {
  m_editMode = mode;
  splitPopViewController()->setRightViewController(rightPane);
  if (!m_editNavigationTitle) {
    m_editNavigationTitle = std::make_shared<EDLabel>(CGRectZero);
    m_editNavigationTitle->setFont(UIFont::boldSystemFontOfSize(17));
  }
  m_editNavigationTitle->setText(title);
  placeEditTitle(interfaceOrientation());
  setTitleView(nullptr);
  setTitleView(m_editNavigationTitle);
  showLeftSideOverlay();
  navigationItem()->setTitle(QString());
}

void EDTeacherPostsViewController::placeEditTitle(UIInterfaceOrientation orientation) {
  if (!m_editNavigationTitle) return;
  m_editNavigationTitle->setEdgeInsets(
      UIEdgeInsets{0, UIInterfaceOrientationIsLandscape(orientation) ? kLandscapeTitleInset : 0, 0, 0});
  m_editNavigationTitle->sizeToFit();
  CGRect frame = m_editNavigationTitle->frame();
  frame.origin = CGPointZero;
  m_editNavigationTitle->setFrame(frame);
}

void EDTeacherPostsViewController::willRotateToInterfaceOrientationDuration(UIInterfaceOrientation orientation,
                                                                            double duration) {
  EDTeacherViewController::willRotateToInterfaceOrientationDuration(orientation, duration);
  if (!m_editNavigationTitle) return;
  placeEditTitle(orientation);
  if (titleView() == m_editNavigationTitle) {
    setTitleView(nullptr);
    setTitleView(m_editNavigationTitle);
  }
}

void EDTeacherPostsViewController::didTapCancel(const UIActionTargetPtr &) { dismissEditMode(); }

void EDTeacherPostsViewController::dismissEditMode() {
  if (selectionKey() == kEDPostsUberSelectionKeyDrafts && !m_browse->uberBrowseViewController()->hasDrafts())
    m_browse->setViewModeToAllTopics();
  m_editMode = Browsing;
  doneBarButtonItem()->setEnabled(true);
  hideLeftSideOverlay();
  navigationItem()->setTitle(m_teacherCourseObject ? m_teacherCourseObject->longName()
                                                   : NSLocalizedString(QStringLiteral("Posts")));
  m_editNavigationTitle.reset();
  setTitleView(nullptr);
  splitPopViewController()->setRightViewController(m_detailNavigation);
  m_postEditorViewController.reset();
  m_postReorderViewController.reset();
}

void EDTeacherPostsViewController::postEditorViewControllerDidAddOrUpdatePost(const std::shared_ptr<LMRPost> &post) {
  if (post) m_newlyAddedOrUpdatedPostId = post->externalId();
}

void EDTeacherPostsViewController::postEditorViewControllerDidSave() {
  if (const auto detail = postDetailViewController()) detail->showLoadingSpinner();
  dismissEditMode();
}

void EDTeacherPostsViewController::postReorderViewControllerDidSave() { dismissEditMode(); }

void EDTeacherPostsViewController::addActivityIndicatorWithTitle(const QString &title) {
  cancelBarButtonItem()->setEnabled(false);
  EDTeacherViewController::addActivityIndicatorWithTitle(title);
}

void EDTeacherPostsViewController::removeActivityIndicator() {
  EDTeacherViewController::removeActivityIndicator();
  if (m_editNavigationTitle) setTitleView(m_editNavigationTitle);
  cancelBarButtonItem()->setEnabled(true);
}

// MARK: - Navigation URLs and the current place

void EDTeacherPostsViewController::completeUINavigation(const std::shared_ptr<EDUINavigationURL> &url) {
  if (!url) return;
  const auto detail = postDetailViewController();
  if (!detail) return;
  const auto toList = [this] {
    m_browse->setPostViewTypeForSearch(EDPostsBrowseRootViewController::List);
    segmentedControl()->setSelectedIndex(0);
  };
  if (!url->valueForParameter(QStringLiteral("postID")).isNull()) {
    toList();
    m_browse->setViewModeToAllTopics();
    m_detailNavigation->popToRootViewControllerAnimated(false);
    detail->setContentType(EDCoursePostsDetailViewController::Posts);
    coursePostDetailViewControllerDidSwitchToAssignments(detail.get(), false);
    detail->coursePostsViewController()->openWithUINavigationURL(url);
    return;
  }
  if (const QString topic = url->valueForParameter(QStringLiteral("topicID")); !topic.isNull()) {
    toList();
    detail->setViewModeToPostsByTopic(topic);
    m_browse->uberBrowseViewController()->selectWithKey(topic);
    m_detailNavigation->popToRootViewControllerAnimated(false);
    detail->setContentType(EDCoursePostsDetailViewController::Posts);
    updateCurrentUIContext();
    return;
  }
  if (!url->valueForParameter(QStringLiteral("displayDiscussions")).isNull()) {
    toList();
    if (m_teacherCourseObject && m_teacherCourseObject->isAllowingDiscussion())
      m_browse->setViewModeToAllDiscussions();
    else
      m_browse->setViewModeToAllTopics();
    m_detailNavigation->popToRootViewControllerAnimated(false);
    detail->setContentType(EDCoursePostsDetailViewController::Discussions);
    updateCurrentUIContext();
    return;
  }
  m_detailNavigation->popToRootViewControllerAnimated(false);
}

void EDTeacherPostsViewController::updateCurrentUIContext() {
  const auto detail = postDetailViewController();
  if (!m_teacherCourseObject || !detail) return;
  const QString options = EDPostsPageViewController::currentUIContextOptions(*m_browse, *detail);
  EDCurrentUIContext::sharedCurrentUIContext()->setUiNavigationURL(
      EDUINavigationURL::uiNavigationURLWithCourseIDOptions(m_teacherCourseObject->courseID(), options));
}

// MARK: - Reports of the panes

void EDTeacherPostsViewController::coursePostDetailViewControllerDidShowViewController(
    EDCoursePostsDetailViewController *, const UIViewControllerPtr &) {
  updateCurrentUIContext();
}

void EDTeacherPostsViewController::coursePostDetailViewControllerDidSwitchToAssignments(
    EDCoursePostsDetailViewController *, bool) {
  updateCurrentUIContext();
}

void EDTeacherPostsViewController::coursePostDetailViewControllerDidSwitchPosts(EDCoursePostsDetailViewController *,
                                                                                const std::shared_ptr<EDPost> &) {
  updateCurrentUIContext();
}

void EDTeacherPostsViewController::coursePostsBrowseViewControllerDidSelectKey(EDPostsBrowseViewController *,
                                                                               const QString &) {
  splitPopViewController()->dismissPopoverAnimated(true);
  if (m_detailNavigation->viewControllers().size() > 1) m_detailNavigation->popToRootViewControllerAnimated(true);
  refreshBars();
}

void EDTeacherPostsViewController::coursePostsBrowseViewControllerDidSelectDate(EDPostsBrowseViewController *,
                                                                                const std::optional<NSDate> &) {
  splitPopViewController()->dismissPopoverAnimated(true);
  updateCurrentUIContext();
}

bool EDTeacherPostsViewController::performActionWithSenderForEvent(const QString &action,
                                                                   const UIActionTargetPtr &sender,
                                                                   const std::shared_ptr<UIEvent> &event) {
  if (action == EDTeacherPostsViewController_add) {
    didTapAdd(sender);
    return true;
  }
  if (action == EDTeacherPostsViewController_edit) {
    didTapEdit(sender);
    return true;
  }
  if (action == EDTeacherPostsViewController_cancel) {
    didTapCancel(sender);
    return true;
  }
  if (action == EDTeacherPostsViewController_list) {
    onListViewTapped(sender);
    return true;
  }
  if (action == EDTeacherPostsViewController_calendar) {
    onCalendarViewTapped(sender);
    return true;
  }
  return EDTeacherViewController::performActionWithSenderForEvent(action, sender, event);
}

bool EDTeacherPostsViewController::canPerformActionWithSender(const QString &action,
                                                              const std::shared_ptr<void> &sender) const {
  return action == EDTeacherPostsViewController_list || action == EDTeacherPostsViewController_calendar ||
         EDTeacherViewController::canPerformActionWithSender(action, sender);
}
