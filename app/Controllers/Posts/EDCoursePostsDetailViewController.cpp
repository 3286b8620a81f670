#include "EDCoursePostsDetailViewController.h"

#include "Controllers/Discussions/EDDiscussionScreens.h"
#include "Controllers/Posts/EDCoursePostDrilldownViewController.h"
#include "Controllers/Teacher/EDTeacherPost.h"

#include "Library/EDCourseLibrary.h"
#include "Library/EDUtil.h"
#include "Model/EDPost.h"
#include "Network/Reachability+EDAdditions.h"
#include "Model/EDEnhancedCourse.h"
#include "Model/EDTopic.h"
#include "Shell/Theme/EDThemeNotebook.h"

#include "Dates/NSDate+QVAdditions.h"
#include "Device/QVDevice.h"

#include "Foundation/NSLocalizedString.h"
#include "Foundation/dispatch.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UINavigationBar.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UIScreen.h"

#include "Foundation/NSObjCRuntimeOverlays.h"
#include <cmath>

namespace {
const QString EDCoursePostsDetail_postUp = QStringLiteral("onPostUpButtonClick:");
const QString EDCoursePostsDetail_postDown = QStringLiteral("onPostDownButtonClick:");
const QString EDCoursePostsDetail_discussionUp = QStringLiteral("onDiscussionUpButtonClick:");
const QString EDCoursePostsDetail_discussionDown = QStringLiteral("onDiscussionDownButtonClick:");
const QString EDCoursePostsDetail_follow = QStringLiteral("followButtonTapped:");
const QString EDCoursePostsDetail_startDiscussion = QStringLiteral("startDiscussionTapped:");
const QString EDCoursePostsDetail_back = QStringLiteral("onBackButtonClick:");

constexpr CGFloat EDCoursePostsDetail_filterWidth = 243;
constexpr CGFloat EDCoursePostsDetail_labelWidth = 256;
constexpr CGFloat EDCoursePostsDetail_controlHeight = 30;
} // namespace

EDCoursePostsDetailViewControllerPtr EDCoursePostsDetailViewController::make(bool teacherMode) {
  auto container = std::make_shared<EDCoursePostsDetailViewController>(teacherMode);
  // The children's delegates are the container itself, which a constructor cannot hand out.
  const auto self = container;
  self->m_coursePostsViewController->setPostDelegate(std::static_pointer_cast<EDCoursePostsViewControllerDelegate>(self));
  self->m_courseAssignmentsViewController->setPostDelegate(
      std::static_pointer_cast<EDCourseAssignmentsViewControllerDelegate>(self));
  self->m_courseSingleDayViewController->setPostDelegate(
      std::static_pointer_cast<EDCourseSingleDayViewControllerDelegate>(self));
  self->m_discussionsListViewController = EDDiscussionScreens::makeDiscussionsList(
      nullptr, std::static_pointer_cast<EDDiscussionsListViewControllerDelegate>(self));
  if (self->m_discussionsListViewController)
    self->m_discussionsListViewController->setEdgesForExtendedLayout(UIRectEdgeBottom);
  return container;
}

EDCoursePostsDetailViewController::EDCoursePostsDetailViewController(bool teacherMode) : m_teacherMode(teacherMode) {
  setTheme(EDThemeNotebook::sharedTheme());
  m_coursePostsViewController = EDCoursePostsViewController::make(teacherMode);
  m_courseAssignmentsViewController = EDCourseAssignmentsViewController::make(teacherMode);
  m_courseSingleDayViewController = EDCourseSingleDayViewController::make(teacherMode);
  for (const UIViewControllerPtr &child : std::initializer_list<UIViewControllerPtr>{
           m_coursePostsViewController, m_courseAssignmentsViewController, m_courseSingleDayViewController})
    child->setEdgesForExtendedLayout(UIRectEdgeBottom);
}

EDCoursePostsDetailViewController::~EDCoursePostsDetailViewController() {
  NSNotificationCenter::defaultCenter()->removeObserver(this);
}

std::shared_ptr<EDCoursePostsDetailViewController> EDCoursePostsDetailViewController::selfPtr() {
  return std::static_pointer_cast<EDCoursePostsDetailViewController>(shared_from_this());
}

// MARK: - View

void EDCoursePostsDetailViewController::loadView() {
  auto view = std::make_shared<UIView>(UIScreen::mainScreen()->bounds());
  view->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  setView(view);
}

void EDCoursePostsDetailViewController::viewDidLoad() {
  EDViewController::viewDidLoad();
  const std::weak_ptr<EDCoursePostsDetailViewController> weak = selfPtr();
  NSNotificationCenter::defaultCenter()->addObserver(
      this,
      [weak](const NSNotification &) {
        // Posted from the follow queue's threads.
        dispatch_async(dispatch_get_main_queue(), [weak] {
          if (const auto self = weak.lock()) self->followOperationQueueDidChange();
        });
      },
      kEDFollowOperationQueueDidChange);
  if (QVDeviceIsPadIdiom()) {
    if (const auto navigation = navigationController()) {
      navigation->setDelegate(std::static_pointer_cast<UINavigationControllerDelegate>(selfPtr()));
      navigation->setNavigationBarHidden(true);
    }
  } else {
    const CGFloat barHeight = navigationController() ? navigationController()->navigationBar()->frame().size.height : 44;
    m_headerBar = std::make_shared<UIView>(CGRectMake(0, 0, view()->bounds().size.width, barHeight));
    m_headerBar->setBackgroundColor(UIColor::whiteColor());
    m_headerBar->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    m_headerBar->addSubview(discussionsFilterSegmentedControl());
    view()->addSubview(m_headerBar);
  }
  switchViewControllerWithContentType(m_contentType);
  m_previousContentType = m_contentType;
  updateNavigationBar(false);
}

void EDCoursePostsDetailViewController::viewDidLayoutSubviews() {
  EDViewController::viewDidLayoutSubviews();
  if (!m_headerBar || m_contentType != Discussions) return;
  const auto &control = discussionsFilterSegmentedControl();
  CGRect frame = control->frame();
  frame.origin.x = std::floor((m_headerBar->bounds().size.width - frame.size.width) / 2);
  frame.origin.y = std::floor((m_headerBar->bounds().size.height - frame.size.height) / 2);
  control->setFrame(frame);
}

// MARK: - Children

UIViewControllerPtr EDCoursePostsDetailViewController::viewControllerForContentType(int type) const {
  switch (type) {
  case Posts:
    return m_coursePostsViewController;
  case Assignments:
    return m_courseAssignmentsViewController;
  case SingleDay:
    return m_courseSingleDayViewController;
  case Discussions:
    return m_discussionsListViewController;
  default:
    return nullptr;
  }
}

UIViewControllerPtr EDCoursePostsDetailViewController::currentChildViewController() const {
  for (int type = Posts; type <= Discussions; ++type) {
    const auto child = viewControllerForContentType(type);
    if (child && child->parentViewController().get() == this) return child;
  }
  return nullptr;
}

void EDCoursePostsDetailViewController::switchViewControllerWithContentType(int type) {
  const auto target = viewControllerForContentType(type);
  for (int other = Posts; other <= Discussions; ++other) {
    const auto child = viewControllerForContentType(other);
    if (!child || child == target || child->parentViewController().get() != this) continue;
    child->willMoveToParentViewController(nullptr);
    if (child->isViewLoaded()) child->view()->removeFromSuperview();
    child->removeFromParentViewController();
  }
  if (!target || target->parentViewController().get() == this) return;
  addChildViewController(target);
  CGRect frame = view()->bounds();
  if (m_headerBar && type == Discussions) {
    const CGFloat bar = m_headerBar->frame().size.height;
    frame.origin.y += bar;
    frame.size.height -= bar;
  }
  target->view()->setFrame(frame);
  view()->addSubview(target->view());
  if (m_headerBar && type == Discussions) view()->bringSubviewToFront(m_headerBar);
  target->didMoveToParentViewController(selfPtr());
  updateNavigationBar(false);
}

void EDCoursePostsDetailViewController::setContentType(int type) {
  m_contentType = type;
  if (!isViewLoaded()) return;
  switchViewControllerWithContentType(type);
  if (const auto d = delegate()) d->coursePostDetailViewControllerDidSwitchToAssignments(this, type == Assignments);
}

// MARK: - View modes

void EDCoursePostsDetailViewController::showPosts(const QString &topicID, NSInteger sectionHeaderType,
                                                  std::int32_t publishedState) {
  m_topicID = topicID;
  setContentType(Posts);
  m_coursePostsViewController->setTopicID(topicID);
  m_coursePostsViewController->setSectionHeaderType(sectionHeaderType);
  m_coursePostsViewController->setPublishedState(publishedState);
  // The title follows the list as configured.
  updateNavigationBar(false);
}

void EDCoursePostsDetailViewController::setViewModeToRecentPosts() { showPosts(QString(), 0, 1); }

void EDCoursePostsDetailViewController::setViewModeToPostsByTopic(const QString &topicID) { showPosts(topicID, 1, 1); }

void EDCoursePostsDetailViewController::setViewModeToDrafts() { showPosts(QString(), 1, 2); }

void EDCoursePostsDetailViewController::setViewModeToAssignments() {
  setContentType(Assignments);
  m_coursePostsViewController->setPublishedState(1);
  m_courseAssignmentsViewController->setSectionHeaderType(m_course && m_course->isInSession() ? 0 : 1);
  updateNavigationBar(false);
}

void EDCoursePostsDetailViewController::setViewModeToDiscussions() {
  setContentType(Discussions);
  m_coursePostsViewController->setPublishedState(1);
  updateNavigationBar(false);
}

// MARK: - Course and topics

void EDCoursePostsDetailViewController::setCourse(const EDCourseDataSourcePtr &course) {
  if (course == m_course) return;
  m_course = course;
  m_coursePostsViewController->setCourse(course);
  m_courseAssignmentsViewController->setCourse(course);
  m_courseSingleDayViewController->setCourse(course);
  if (m_discussionsListViewController) m_discussionsListViewController->setCourse(course);
  m_topicIDToNameMap.clear();
  if (m_teacherMode) repointDrilledDownPost();
}

void EDCoursePostsDetailViewController::repointDrilledDownPost() {
  const QString postID = drilledDownPostID();
  if (postID.isEmpty()) return;
  LMRPostPtr reloaded;
  if (const auto course = EDTeacherPost::sessionCourse())
    for (const auto &post : course->posts())
      if (post && post->externalId() == postID) {
        reloaded = post;
        break;
      }
  // Without it the drill-down would show a post that no longer exists.
  if (!reloaded) {
    if (const auto navigation = navigationController()) navigation->popToRootViewControllerAnimated(true);
    return;
  }
  m_postDrilldownViewController->setPost(EDTeacherPost::initWithPost(reloaded));
}

void EDCoursePostsDetailViewController::showLoadingSpinner() { postDrilldownViewController()->showLoadingSpinner(); }

void EDCoursePostsDetailViewController::hideLoadingSpinner() { postDrilldownViewController()->hideLoadingSpinner(); }

QString EDCoursePostsDetailViewController::topicNameForTopicID(const QString &topicID) {
  if (topicID.isEmpty()) return QString();
  if (const auto it = m_topicIDToNameMap.constFind(topicID); it != m_topicIDToNameMap.constEnd()) return *it;
  const auto course = std::dynamic_pointer_cast<EDEnhancedCourse>(m_course);
  if (!course) return QString();
  for (const auto &topic : course->topics())
    if (topic && topic->topicID() == topicID) {
      m_topicIDToNameMap.insert(topicID, topic->name());
      return topic->name();
    }
  return QString();
}

// MARK: - Date filter

void EDCoursePostsDetailViewController::setFilterDate(const std::optional<NSDate> &date) {
  if (date != m_filterDate) {
    m_filterDate = date;
    if (date) {
      m_courseSingleDayViewController->setFilterDate(date);
      filterDateLabel()->setText(QV::longDateStringFromDate(*date));
      if (m_contentType != SingleDay) m_previousContentType = m_contentType;
      setContentType(SingleDay);
    } else {
      setContentType(m_previousContentType);
    }
  }
  addUnFilterIfNeeded();
}

void EDCoursePostsDetailViewController::onUnfilterButtonClick() {
  if (const auto filtering = dateFilterDelegate()) filtering->filterCourseWithDate(std::nullopt, true);
  unfilterButton()->setHidden(true);
}

void EDCoursePostsDetailViewController::addUnFilterIfNeeded() {
  if (!QVDeviceIsPadIdiom()) return;
  const auto item = navigationItem();
  if (m_filterDate) {
    const auto &button = unfilterButton();
    button->setHidden(false);
    item->setLeftBarButtonItem(std::make_shared<UIBarButtonItem>(button));
    discussionsFilterSegmentedControl()->setHidden(true);
    filterDateLabel()->setHidden(false);
  } else {
    item->setLeftBarButtonItem(nullptr);
    discussionsFilterSegmentedControl()->setHidden(false);
    filterDateLabel()->setHidden(true);
    if (m_unfilterButton) m_unfilterButton->setHidden(true);
  }
}

const UIButtonPtr &EDCoursePostsDetailViewController::unfilterButton() {
  if (!m_unfilterButton) {
    m_unfilterButton = UIButton::buttonWithType(UIButtonTypeSystem);
    m_unfilterButton->setTitleForState(NSLocalizedString(QStringLiteral("Show All")), UIControlStateNormal);
    m_unfilterButton->setTitleColorForState(EDThemeNotebook::sharedTheme()->keyColor(), UIControlStateNormal);
    m_unfilterButton->titleLabel()->setFont(UIFont::systemFontOfSize(17));
    m_unfilterButton->sizeToFit();
    const CGFloat barHeight = navigationController() ? navigationController()->navigationBar()->frame().size.height : 44;
    CGRect frame = m_unfilterButton->frame();
    frame.origin.x = 15;
    frame.origin.y = std::ceil(barHeight / 2) - frame.size.height / 2;
    m_unfilterButton->setFrame(CGRectIntegral(frame));
    m_unfilterButton->addTargetActionForControlEvents(selfPtr(), QStringLiteral("onUnfilterButtonClick:"),
                                                      &EDCoursePostsDetailViewController::onUnfilterButtonClick,
                                                      UIControlEventTouchUpInside);
  }
  return m_unfilterButton;
}

// MARK: - Bar pieces

const UISegmentedControlPtr &EDCoursePostsDetailViewController::discussionsFilterSegmentedControl() {
  if (!m_discussionsFilterSegmentedControl) {
    m_discussionsFilterSegmentedControl = UISegmentedControl::segmentedControlWithItems(
        {NSLocalizedString(QStringLiteral("All")), NSLocalizedString(QStringLiteral("Followed"))});
    m_discussionsFilterSegmentedControl->setFrame(
        CGRectMake(0, 0, EDCoursePostsDetail_filterWidth, EDCoursePostsDetail_controlHeight));
    for (NSUInteger i = 0; i < 2; ++i)
      m_discussionsFilterSegmentedControl->setContentOffsetForSegmentAtIndex(CGSizeMake(0, 1), i);
    m_discussionsFilterSegmentedControl->setSelectedSegmentIndex(0);
    m_discussionsFilterSegmentedControl->addTargetActionForControlEvents(
        selfPtr(), QStringLiteral("discussionsFilterSegmentChanged:"),
        &EDCoursePostsDetailViewController::discussionsFilterSegmentChanged, UIControlEventValueChanged);
  }
  return m_discussionsFilterSegmentedControl;
}

void EDCoursePostsDetailViewController::discussionsFilterSegmentChanged() {
  if (m_discussionsListViewController)
    m_discussionsListViewController->setShowFollowedOnly(discussionsFilterSegmentedControl()->selectedSegmentIndex() == 1);
}

const UILabelPtr &EDCoursePostsDetailViewController::filterDateLabel() {
  if (!m_filterDateLabel) {
    m_filterDateLabel =
        std::make_shared<UILabel>(CGRectMake(0, 0, EDCoursePostsDetail_labelWidth, EDCoursePostsDetail_controlHeight));
    m_filterDateLabel->setTextColor(UIColor::blackColor());
    m_filterDateLabel->setFont(UIFont::boldSystemFontOfSize(17));
    m_filterDateLabel->setTextAlignment(NSTextAlignmentCenter);
    m_filterDateLabel->setBackgroundColor(UIColor::clearColor());
    if (m_filterDate) m_filterDateLabel->setText(QV::longDateStringFromDate(*m_filterDate));
  }
  return m_filterDateLabel;
}

const UIViewPtr &EDCoursePostsDetailViewController::combinedTitleView() {
  if (!m_combinedTitleView) {
    const auto &control = discussionsFilterSegmentedControl();
    const auto &label = filterDateLabel();
    const CGRect both = CGRectUnion(control->frame(), label->frame());
    m_combinedTitleView = std::make_shared<UIView>(CGRectIntegral(
        CGRectMake(std::floor((view()->bounds().size.width - both.size.width) / 2), 7, both.size.width, both.size.height)));
    m_combinedTitleView->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin |
                                             UIViewAutoresizingFlexibleRightMargin);
    for (const UIViewPtr &piece : std::initializer_list<UIViewPtr>{control, label}) {
      CGRect frame = piece->frame();
      frame.origin.x = std::floor((both.size.width - frame.size.width) / 2);
      frame.origin.y = 0;
      piece->setFrame(frame);
      m_combinedTitleView->addSubview(piece);
    }
  }
  return m_combinedTitleView;
}

UIBarButtonItemPtr EDCoursePostsDetailViewController::startDiscussionItem() {
  return std::make_shared<UIBarButtonItem>(NSLocalizedString(QStringLiteral("Start a Discussion")),
                                           UIBarButtonItemStylePlain, selfPtr(), EDCoursePostsDetail_startDiscussion);
}

UIBarButtonItemPtr EDCoursePostsDetailViewController::stepperItem(const QString &previousAction,
                                                                  const QString &nextAction) {
  auto item = EDThemeNotebook::sharedTheme()->upDownSwitcherItemWithTarget(selfPtr(), previousAction, nextAction);
  setUpDownSegmentedControl(item->customView());
  return item;
}

void EDCoursePostsDetailViewController::setRightItemsIfChanged(const std::shared_ptr<UINavigationItem> &item,
                                                               const std::vector<UIBarButtonItemPtr> &items,
                                                               bool animated) {
  if (item->rightBarButtonItems() != items) item->setRightBarButtonItemsAnimated(items, animated);
}

// MARK: - Navigation bar

void EDCoursePostsDetailViewController::updateNavigationBar(bool animated) {
  const auto navigation = navigationController();
  if (!isViewLoaded() || !navigation || navigation->viewControllers().empty()) return;
  const bool pad = QVDeviceIsPadIdiom();
  const auto top = navigation->topViewController();
  if (top.get() == this) {
    const auto child = currentChildViewController();
    if (!child) return;
    UIViewPtr titleView;
    QString title;
    UIBarButtonItemPtr back;
    std::vector<UIBarButtonItemPtr> right;
    bool barHidden = false;
    if (child == m_coursePostsViewController) {
      if (pad) {
        barHidden = true;
      } else if (m_coursePostsViewController->sectionHeaderType() == 1) {
        title = m_topicID.isEmpty() ? NSLocalizedString(QStringLiteral("All Posts By Topic"))
                                    : topicNameForTopicID(m_topicID);
      } else {
        title = NSLocalizedString(QStringLiteral("Recent Posts"));
      }
    } else if (child == m_courseAssignmentsViewController) {
      if (pad)
        barHidden = true;
      else
        title = NSLocalizedString(QStringLiteral("Assignments"));
    } else if (child == m_discussionsListViewController) {
      if (pad) {
        titleView = combinedTitleView();
        discussionsFilterSegmentedControl()->setHidden(false);
        filterDateLabel()->setHidden(true);
      } else {
        back = std::make_shared<UIBarButtonItem>(NSLocalizedString(QStringLiteral("Discussions")),
                                                 UIBarButtonItemStylePlain, nullptr, QString());
      }
      right = {startDiscussionItem()};
    } else if (child == m_courseSingleDayViewController && pad) {
      titleView = combinedTitleView();
      discussionsFilterSegmentedControl()->setHidden(true);
      filterDateLabel()->setHidden(false);
    }
    const auto item = navigationItem();
    if (titleView) {
      item->setTitleView(titleView);
    } else {
      item->setTitleView(nullptr);
      item->setTitle(title);
      setTitle(title);
    }
    item->setBackBarButtonItem(back);
    setRightItemsIfChanged(item, right, animated);
    navigation->setNavigationBarHiddenAnimated(barHidden, animated);
    return;
  }
  if (top && m_postDrilldownViewController && top == m_postDrilldownViewController) {
    std::vector<UIBarButtonItemPtr> right;
    if (m_contentType == Posts) right.push_back(stepperItem(EDCoursePostsDetail_postUp, EDCoursePostsDetail_postDown));
    setRightItemsIfChanged(top->navigationItem(), right, animated);
    if (m_unfilterButton) m_unfilterButton->setHidden(true);
  } else if (top && top == m_discussionDrilldownViewController) {
    std::vector<UIBarButtonItemPtr> right;
    const auto stack = navigation->viewControllers();
    const bool fromPost = stack.size() >= 2 &&
                          std::dynamic_pointer_cast<EDCoursePostDrilldownViewController>(stack[stack.size() - 2]);
    if (!fromPost) right.push_back(stepperItem(EDCoursePostsDetail_discussionUp, EDCoursePostsDetail_discussionDown));
    right.push_back(followBarButtonItem());
    setRightItemsIfChanged(top->navigationItem(), right, animated);
    updateFollowButtonState();
  }
  navigation->setNavigationBarHiddenAnimated(false, animated);
}

void EDCoursePostsDetailViewController::willShowViewControllerAnimated(const UINavigationControllerPtr &navigation,
                                                                       const UIViewControllerPtr &, bool animated) {
  NSOverlayDispatch<void()>(*this, NS_SELECTOR("navigationController:willShowViewController:animated:"), [&] {
    updateNavigationBar(animated);
    if (navigation && navigation->viewControllers().size() < 2) addUnFilterIfNeeded();
  });
}

void EDCoursePostsDetailViewController::didShowViewControllerAnimated(const UINavigationControllerPtr &,
                                                                      const UIViewControllerPtr &, bool) {
  if (!QVDeviceIsPadIdiom()) return;
  if (const auto d = delegate())
    d->coursePostDetailViewControllerDidShowViewController(this, m_postDrilldownViewController);
}

// MARK: - Drill-down

const EDDiscussionDrilldownViewControllerPtr &EDCoursePostsDetailViewController::discussionDrilldownViewController() {
  if (!m_discussionDrilldownViewController) m_discussionDrilldownViewController = EDDiscussionScreens::makeDiscussionThread();
  return m_discussionDrilldownViewController;
}

bool EDCoursePostsDetailViewController::isDrilledDown() {
  const auto navigation = navigationController();
  const auto top = navigation ? navigation->topViewController() : nullptr;
  return top && ((m_postDrilldownViewController && top == m_postDrilldownViewController) ||
                 (m_discussionDrilldownViewController && top == m_discussionDrilldownViewController));
}

QString EDCoursePostsDetailViewController::drilledDownPostID() {
  const auto navigation = navigationController();
  if (!navigation || !m_postDrilldownViewController || navigation->topViewController() != m_postDrilldownViewController)
    return QString();
  const auto post = m_postDrilldownViewController->post();
  return post ? post->postID() : QString();
}

void EDCoursePostsDetailViewController::drillIntoDiscussion(const EDDiscussionPtr &discussion) {
  EDDiscussionScreens::openDiscussion(discussion, discussionDrilldownViewController(), navigationController(),
                                      view()->bounds());
}

void EDCoursePostsDetailViewController::didSelectDiscussion(EDDiscussionsListViewController *,
                                                            const EDDiscussionPtr &discussion) {
  drillIntoDiscussion(discussion);
}

void EDCoursePostsDetailViewController::coursePostsViewControllerDidSelectPost(EDCoursePostsViewController *,
                                                                               const EDPostDataSourcePtr &post,
                                                                               const CGRect &) {
  drillIntoPost(post);
}

void EDCoursePostsDetailViewController::courseAssignmentsViewControllerDidSelectPost(
    EDCourseAssignmentsViewController *, const EDPostDataSourcePtr &post, const CGRect &) {
  drillIntoPost(post);
}

void EDCoursePostsDetailViewController::courseSingleDayViewControllerDidSelectPost(EDCourseSingleDayViewController *,
                                                                                   const EDPostDataSourcePtr &post,
                                                                                   const CGRect &) {
  drillIntoPost(post);
}

void EDCoursePostsDetailViewController::postDrilldownViewControllerDidSelectDiscussion(
    EDCoursePostDrilldownViewController *, const EDDiscussionPtr &discussion) {
  drillIntoDiscussion(discussion);
}

const std::shared_ptr<EDCoursePostDrilldownViewController> &
EDCoursePostsDetailViewController::postDrilldownViewController() {
  if (!m_postDrilldownViewController) {
    m_postDrilldownViewController = EDCoursePostDrilldownViewController::make(m_teacherMode);
    m_postDrilldownViewController->view()->setAutoresizingMask(UIViewAutoresizingFlexibleWidth |
                                                               UIViewAutoresizingFlexibleHeight);
    m_postDrilldownViewController->setPostDrilldownDelegate(
        std::static_pointer_cast<EDCoursePostDrilldownViewControllerDelegate>(selfPtr()));
  }
  return m_postDrilldownViewController;
}

void EDCoursePostsDetailViewController::drillIntoPost(const EDPostDataSourcePtr &post) {
  if (!post) return;
  post->setRead(true);
  const auto &drilldown = postDrilldownViewController();
  drilldown->setPost(post);
  const auto navigation = navigationController();
  if (!navigation || navigation->topViewController() == drilldown) return;
  drilldown->view()->setFrame(view()->bounds());
  navigation->pushViewControllerAnimated(drilldown, true);
}

std::optional<NSIndexPath> EDCoursePostsDetailViewController::steppedIndexPath(const UITableViewPtr &table,
                                                                               const NSIndexPath &path, int step) {
  NSInteger section = path.section();
  NSInteger row = path.row() + step;
  if (row < 0) {
    if (--section < 0) return std::nullopt;
    row = table->numberOfRowsInSection(section) - 1;
  } else if (row >= table->numberOfRowsInSection(section)) {
    if (++section >= table->numberOfSections()) return std::nullopt;
    row = 0;
  }
  if (row < 0) return std::nullopt;
  return NSIndexPath::indexPathForRow(row, section);
}

void EDCoursePostsDetailViewController::navigateToPost(int step, const UIViewPtr &stepper) {
  const auto &list = m_coursePostsViewController;
  if (!list->isViewLoaded() || !list->dataController()) return;
  const auto table = list->tableView();
  const auto selected = table->indexPathForSelectedRow();
  const auto path = selected ? steppedIndexPath(table, *selected, step) : std::nullopt;
  const auto post = path ? list->dataController()->postForIndexPath(*path) : nullptr;
  if (!post) return;
  postDrilldownViewController()->setPost(post);
  if (!post->isRead()) {
    post->setRead(true);
    post->saveChanges();
  }
  list->setSelectedIndexPath(*path);
  table->selectRowAtIndexPathAnimatedScrollPosition(*path, false, UITableViewScrollPositionTop);
  setUpDownSegmentedControl(stepper);
  if (const auto d = delegate())
    d->coursePostDetailViewControllerDidSwitchPosts(this, std::dynamic_pointer_cast<EDPost>(post));
}

void EDCoursePostsDetailViewController::navigateToDiscussion(int step, const UIViewPtr &stepper) {
  const auto &list = m_discussionsListViewController;
  if (!list || !list->isViewLoaded() || !list->dataController()) return;
  const auto table = list->tableView();
  const auto selected = table->indexPathForSelectedRow();
  const auto stepped = selected ? steppedIndexPath(table, *selected, step) : std::nullopt;
  if (!stepped) return;
  const NSIndexPath path = *stepped;
  const auto discussion = list->dataController()->discussionForIndexPath(path);
  if (!discussion) return;
  if (const auto &thread = discussionDrilldownViewController()) thread->setDiscussion(discussion);
  if (!discussion->isRead()) {
    discussion->setRead(true);
    discussion->saveChanges();
  }
  table->selectRowAtIndexPathAnimatedScrollPosition(path, false, UITableViewScrollPositionTop);
  setUpDownSegmentedControl(stepper);
  updateFollowButtonState();
}

void EDCoursePostsDetailViewController::setUpDownSegmentedControl(const UIViewPtr &stepper) {
  if (!stepper || (m_contentType != Posts && m_contentType != Discussions)) return;
  const auto subviews = stepper->subviews();
  if (subviews.size() < 2) return;
  const auto previous = std::dynamic_pointer_cast<UIControl>(subviews[0]);
  const auto next = std::dynamic_pointer_cast<UIControl>(subviews[1]);
  if (!previous || !next) return;
  UITableViewPtr table;
  if (m_contentType == Discussions && m_discussionsListViewController && m_discussionsListViewController->isViewLoaded())
    table = m_discussionsListViewController->tableView();
  else if (m_contentType == Posts && m_coursePostsViewController->isViewLoaded())
    table = m_coursePostsViewController->tableView();
  const auto selected = table ? table->indexPathForSelectedRow() : std::nullopt;
  if (!selected || selected->row() == NSNotFound) {
    previous->setEnabled(false);
    next->setEnabled(false);
    return;
  }
  previous->setEnabled(selected->row() > 0 || selected->section() > 0);
  const bool lastRow = selected->row() + 1 >= table->numberOfRowsInSection(selected->section());
  const bool lastSection = selected->section() + 1 >= table->numberOfSections();
  next->setEnabled(!(lastRow && lastSection));
}

// MARK: - Follow

const UIBarButtonItemPtr &EDCoursePostsDetailViewController::followBarButtonItem() {
  if (!m_followBarButtonItem) {
    m_followBarButtonItem = std::make_shared<UIBarButtonItem>(NSLocalizedString(QStringLiteral("Follow")),
                                                              UIBarButtonItemStylePlain, selfPtr(),
                                                              EDCoursePostsDetail_follow);
    if (QVDeviceIsPhoneIdiom() && NSLocalizedString(QStringLiteral("Unfollow")).size() > 20)
      m_followBarButtonItem->setTitleTextAttributesForState(
          {{NSFontAttributeName, QVariant::fromValue(UIFont::systemFontOfSize(13))}}, UIControlStateNormal);
  }
  return m_followBarButtonItem;
}

void EDCoursePostsDetailViewController::followButtonTapped() {
  const auto &thread = m_discussionDrilldownViewController;
  const auto discussion = thread ? thread->discussion() : nullptr;
  const auto library = EDCourseLibrary::sharedInstance();
  if (!discussion || !library) return;
  const auto course = discussion->course();
  const QString courseID = course ? course->courseID() : QString();
  const QString host = course ? course->hostname() : QString();
  if (discussion->isFollowed())
    library->unfollowDiscussionWithID(discussion->discussionID(), courseID, host);
  else
    library->followDiscussionWithID(discussion->discussionID(), courseID, host);
  updateFollowButtonState();
}

void EDCoursePostsDetailViewController::updateFollowButtonState() {
  if (!isViewLoaded()) return;
  const auto &thread = m_discussionDrilldownViewController;
  const auto discussion = thread ? thread->discussion() : nullptr;
  const auto &item = followBarButtonItem();
  item->setTitle(NSLocalizedString(discussion && discussion->isFollowed() ? QStringLiteral("Unfollow")
                                                                         : QStringLiteral("Follow")));
  const auto library = EDCourseLibrary::sharedInstance();
  const auto reachability = ED::sharedReachability();
  const bool queued = !discussion || !library || library->hasQueuedFollowOperationWithDiscussionID(discussion->discussionID());
  const bool offline = reachability && reachability->currentReachabilityStatus() == NotReachable;
  item->setEnabled(!queued && !offline);
  if (const auto navigation = navigationController()) navigation->navigationBar()->setNeedsLayout();
}

void EDCoursePostsDetailViewController::followOperationQueueDidChange() {
  const auto navigation = navigationController();
  if (navigation && m_discussionDrilldownViewController &&
      navigation->topViewController() == m_discussionDrilldownViewController)
    updateFollowButtonState();
}

void EDCoursePostsDetailViewController::startDiscussionTapped() {
  EDDiscussionComposeViewData data;
  data.course = m_course;
  EDDiscussionScreens::presentCompose(selfPtr(), data);
}

void EDCoursePostsDetailViewController::onBackButtonClick() {
  if (const auto navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

bool EDCoursePostsDetailViewController::performActionWithSenderForEvent(const QString &action,
                                                                        const UIActionTargetPtr &sender,
                                                                        const std::shared_ptr<UIEvent> &event) {
  const auto senderView = std::dynamic_pointer_cast<UIView>(sender);
  const auto stepper = senderView ? senderView->superview() : nullptr;
  if (action == EDCoursePostsDetail_postUp) {
    navigateToPost(-1, stepper);
  } else if (action == EDCoursePostsDetail_postDown) {
    navigateToPost(1, stepper);
  } else if (action == EDCoursePostsDetail_discussionUp) {
    navigateToDiscussion(-1, stepper);
  } else if (action == EDCoursePostsDetail_discussionDown) {
    navigateToDiscussion(1, stepper);
  } else if (action == EDCoursePostsDetail_follow) {
    followButtonTapped();
  } else if (action == EDCoursePostsDetail_startDiscussion) {
    startDiscussionTapped();
  } else if (action == EDCoursePostsDetail_back) {
    onBackButtonClick();
  } else {
    return EDViewController::performActionWithSenderForEvent(action, sender, event);
  }
  return true;
}
