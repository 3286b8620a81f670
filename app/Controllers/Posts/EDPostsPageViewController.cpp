#include "EDPostsPageViewController.h"

#include "Controllers/Posts/EDCoursePostDrilldownViewController.h"
#include "Controllers/Search/EDSearchViewController.h"

#include "Model/EDEnhancedCourse.h"
#include "Model/EDPost.h"
#include "Shell/Navigation/EDCurrentUIContext.h"
#include "Shell/Navigation/EDUINavigationURL.h"
#include "Shell/Theme/EDThemeNotebook.h"

#include "Foundation/NSDateFormatter.h"
#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSObjCRuntimeOverlays.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIImage.h"
#include "UIKit/UINavigationBar.h"
#include "UIKit/UITabBarItem.h"

namespace {
const QString EDPostsPageViewController_search = QStringLiteral("onSearchButtonClick:");
const QString EDPostsPageViewController_list = QStringLiteral("onListViewTapped:");
const QString EDPostsPageViewController_calendar = QStringLiteral("onCalendarViewTapped:");

bool EDPostsPageViewController_inSession(const std::shared_ptr<EDEnhancedCourse> &course) {
  return course && course->isInSession();
}
} // namespace

EDPostsPageViewController::EDPostsPageViewController(Token token, const std::shared_ptr<EDEnhancedCourse> &course)
    : EDNotebookPageViewController(token, course) {}

EDPostsPageViewController::~EDPostsPageViewController() = default;

std::shared_ptr<EDPostsPageViewController> EDPostsPageViewController::me() {
  return std::static_pointer_cast<EDPostsPageViewController>(self());
}

void EDPostsPageViewController::initCommon() {
  EDNotebookPageViewController::initCommon();
  const auto page = me();
  m_browseController = EDPostsBrowseRootViewController::make();
  m_browseController->setDelegate(std::static_pointer_cast<EDCoursePostsBrowseViewControllerDelegate>(page));
  m_detailController = m_browseController->postDetailViewController();
  m_detailController->setDelegate(std::static_pointer_cast<EDCoursePostsDetailViewControllerDelegate>(page));
  m_detailNavigation = std::make_shared<UINavigationController>(m_detailController);
  m_detailNavigation->navigationBar()->setBarTintColor(UIColor::whiteColor());
  splitPopViewController()->setLeftViewController(m_browseController);
  splitPopViewController()->setRightViewController(m_detailNavigation);
  tabBarItem()->setImage(UIImage::imageNamed(QStringLiteral("tab_posts_off")));
  tabBarItem()->setSelectedImage(UIImage::imageNamed(QStringLiteral("tab_posts_on")));
  setTitle(NSLocalizedString(QStringLiteral("Posts")));
}

void EDPostsPageViewController::viewDidLoad() {
  EDNotebookPageViewController::viewDidLoad();
  m_browseController->setCourse(course());
}

void EDPostsPageViewController::viewWillAppear(bool animated) {
  EDNotebookPageViewController::viewWillAppear(animated);
  if (const auto pending = std::exchange(m_uiNavigationURL, nullptr)) completeUINavigation(pending);
}

// MARK: - Navigation URLs

void EDPostsPageViewController::openWithUINavigationURL(const std::shared_ptr<EDUINavigationURL> &url) {
  if (isVisible())
    completeUINavigation(url);
  else
    m_uiNavigationURL = url;
}

void EDPostsPageViewController::completeUINavigation(const std::shared_ptr<EDUINavigationURL> &url) {
  if (!url) return;
  const auto toRoot = [this] {
    m_browseController->setPostViewTypeForSearch(EDPostsBrowseRootViewController::List);
    switcherControl()->setSelectedIndex(0);
    m_browseController->setViewModeToAllTopics();
    m_detailNavigation->popToRootViewControllerAnimated(false);
    m_detailController->setContentType(EDCoursePostsDetailViewController::Posts);
    updateCurrentUIContext();
  };
  toRoot();
  const QString topicID = url->valueForParameter(QStringLiteral("topicID"));
  if (!topicID.isEmpty()) {
    m_browseController->setPostViewTypeForSearch(EDPostsBrowseRootViewController::List);
    switcherControl()->setSelectedIndex(0);
    m_detailController->setViewModeToPostsByTopic(topicID);
    m_browseController->uberBrowseViewController()->selectWithKey(topicID);
    m_detailNavigation->popToRootViewControllerAnimated(false);
    m_detailController->setContentType(EDCoursePostsDetailViewController::Posts);
    updateCurrentUIContext();
    return;
  }
  m_detailController->coursePostsViewController()->openWithUINavigationURL(url);
}

QString EDPostsPageViewController::currentUIContextOptions(EDPostsBrowseRootViewController &browser,
                                                           EDCoursePostsDetailViewController &detail) {
  const QString detailPart = detail.contentType() == EDCoursePostsDetailViewController::Posts
                                 ? QStringLiteral("&detail=posts")
                                 : QStringLiteral("&detail=assignments");
  QString drilldown;
  if (detail.isDrilledDown()) {
    drilldown = QStringLiteral("&drilldown=true");
    const auto &posts = detail.postDrilldownViewController();
    if (const auto post = posts ? posts->post() : nullptr)
      drilldown += QStringLiteral("&postID=") + EDUINavigationURL::escapedQueryValue(post->postID());
  }
  QString options;
  if (browser.postViewType() == EDPostsBrowseRootViewController::List) {
    options = QStringLiteral("tab=posts&postView=list") + detailPart + drilldown;
  } else {
    QString filter;
    if (const auto &date = browser.calendarController()->filterDate()) {
      NSDateFormatter formatter;
      formatter.setLocale(nullptr);
      formatter.setDateFormat(QStringLiteral("yyyyMMdd'T'HH:mm:ssZ"));
      filter = QStringLiteral("&filterDate=") + EDUINavigationURL::escapedQueryValue(formatter.stringFromDate(*date));
    }
    options = QStringLiteral("tab=posts&postView=calendar") + detailPart + drilldown + filter;
  }
  return options;
}

void EDPostsPageViewController::updateCurrentUIContext() {
  const auto enhanced = course();
  const QString courseID = enhanced ? enhanced->courseID() : QString();
  // No ID, no place: the context keeps what it had.
  if (courseID.isEmpty()) return;
  const QString options = currentUIContextOptions(*m_browseController, *m_detailController);
  const auto url = EDUINavigationURL::uiNavigationURLWithCourseIDOptions(courseID, options);
  EDCurrentUIContext::sharedCurrentUIContext()->setUiNavigationURL(url);
}

// MARK: - The bar

EDSimpleSegmentedViewPtr EDPostsPageViewController::makeSwitcher(const UIActionTargetPtr &target,
                                                                 const QString &listAction,
                                                                 const QString &calendarAction) {
  auto switcher = std::make_shared<EDSimpleSegmentedView>(
      std::vector<UIImagePtr>{UIImage::imageNamed(QStringLiteral("glyph_listview")),
                              UIImage::imageNamed(QStringLiteral("glyph_calendarview"))},
      EDPaddingMake(20, 18), true);
  switcher->addTargetActionSelectedIndex(target, listAction, 0);
  switcher->addTargetActionSelectedIndex(target, calendarAction, 1);
  switcher->setItemSpacing(5);
  switcher->setContentInsets(UIEdgeInsets{0, 9, 4, 0});
  return switcher;
}

const EDSimpleSegmentedViewPtr &EDPostsPageViewController::switcherControl() {
  if (!m_segmentedControl)
    m_segmentedControl = makeSwitcher(self(), EDPostsPageViewController_list, EDPostsPageViewController_calendar);
  m_segmentedControl->setSelectedIndex(m_browseController->postViewType() == EDPostsBrowseRootViewController::Calendar
                                           ? 1
                                           : 0);
  return m_segmentedControl;
}

std::vector<UIBarButtonItemPtr> EDPostsPageViewController::leftItems() {
  auto items = EDNotebookPageViewController::leftItems();
  if (UIInterfaceOrientationIsLandscape(interfaceOrientation()) && EDPostsPageViewController_inSession(course())) {
    items.push_back(UIBarButtonItem::fixedSpaceItemOfWidth(kSwitcherSpace));
    items.push_back(std::make_shared<UIBarButtonItem>(switcherControl()));
  }
  return items;
}

const UIBarButtonItemPtr &EDPostsPageViewController::splitPopBarButton() {
  if (!EDPostsPageViewController_inSession(course())) return EDNotebookPageViewController::splitPopBarButton();
  if (!m_popBarItem) m_popBarItem = std::make_shared<UIBarButtonItem>(switcherControl());
  return m_popBarItem;
}

EDSimpleSegmentedViewPtr EDPostsPageViewController::segmentedControl() {
  return NSOverlayDispatch<EDSimpleSegmentedViewPtr()>(
      *this, NS_SELECTOR("segmentedControl"), [this]() -> EDSimpleSegmentedViewPtr { return switcherControl(); });
}

void EDPostsPageViewController::onListViewTapped(const UIActionTargetPtr &) {
  m_browseController->setPostViewType(EDPostsBrowseRootViewController::List);
  changeView(switcherControl());
}

void EDPostsPageViewController::onCalendarViewTapped(const UIActionTargetPtr &) {
  m_browseController->setPostViewType(EDPostsBrowseRootViewController::Calendar);
  changeView(switcherControl());
}

void EDPostsPageViewController::changeView(const EDSimpleSegmentedViewPtr &switcher) {
  updateCurrentUIContext();
  if (switcher && UIInterfaceOrientationIsPortrait(interfaceOrientation()))
    presentLeftSideUnderSwitcher(splitPopViewController(), switcher);
}

void EDPostsPageViewController::presentLeftSideUnderSwitcher(const QVSplitPopViewControllerPtr &split,
                                                             const EDSimpleSegmentedViewPtr &switcher) {
  const auto &popover = split->popover();
  if (!popover) return;
  // Anchored under the tapped half; the switcher stays usable while the popover is open.
  const UIEdgeInsets insets = switcher->contentInsets();
  const CGRect bounds = switcher->bounds();
  const CGFloat half = (bounds.size.width - insets.left - insets.right) / 2;
  const CGRect anchor = CGRectMake(switcher->selectedIndex() * half + insets.left, bounds.origin.y, half,
                                   bounds.size.height);
  popover->setPassthroughViews({switcher});
  popover->presentPopoverFromRectInViewPermittedArrowDirectionsAnimated(anchor, switcher, UIPopoverArrowDirectionUp,
                                                                       true);
}

std::vector<UIBarButtonItemPtr> EDPostsPageViewController::rightItems() {
  auto items = EDNotebookPageViewController::rightItems();
  items.push_back(EDThemeNotebook::sharedTheme()->searchButtonItemWithTarget(self(), EDPostsPageViewController_search));
  items.push_back(UIBarButtonItem::fixedSpaceItemOfWidth(kSearchSpace));
  return items;
}

void EDPostsPageViewController::onSearchButtonClick(const UIActionTargetPtr &) {
  if (const auto search = EDSearchViewController::sharedController()) {
    search->presentForViewControllerForCourse(self(), course());
    search->setDelegate({});
  }
}

bool EDPostsPageViewController::performActionWithSenderForEvent(const QString &action, const UIActionTargetPtr &sender,
                                                                const std::shared_ptr<UIEvent> &event) {
  if (action == EDPostsPageViewController_search) {
    onSearchButtonClick(sender);
    return true;
  }
  if (action == EDPostsPageViewController_list) {
    onListViewTapped(sender);
    return true;
  }
  if (action == EDPostsPageViewController_calendar) {
    onCalendarViewTapped(sender);
    return true;
  }
  return EDNotebookPageViewController::performActionWithSenderForEvent(action, sender, event);
}

bool EDPostsPageViewController::canPerformActionWithSender(const QString &action,
                                                           const std::shared_ptr<void> &sender) const {
  return action == EDPostsPageViewController_list || action == EDPostsPageViewController_calendar ||
         EDNotebookPageViewController::canPerformActionWithSender(action, sender);
}

// MARK: - Reports

void EDPostsPageViewController::coursePostDetailViewControllerDidShowViewController(EDCoursePostsDetailViewController *,
                                                                                    const UIViewControllerPtr &) {
  updateCurrentUIContext();
}

void EDPostsPageViewController::coursePostDetailViewControllerDidSwitchToAssignments(EDCoursePostsDetailViewController *,
                                                                                     bool) {
  updateCurrentUIContext();
}

void EDPostsPageViewController::coursePostDetailViewControllerDidSwitchPosts(EDCoursePostsDetailViewController *,
                                                                             const std::shared_ptr<EDPost> &) {
  updateCurrentUIContext();
}

void EDPostsPageViewController::coursePostsBrowseViewControllerDidSelectKey(EDPostsBrowseViewController *,
                                                                            const QString &) {
  splitPopViewController()->dismissPopoverAnimated(true);
  if (m_detailNavigation->viewControllers().size() > 1) m_detailNavigation->popToRootViewControllerAnimated(true);
}

void EDPostsPageViewController::coursePostsBrowseViewControllerDidSelectDate(EDPostsBrowseViewController *,
                                                                             const std::optional<NSDate> &) {
  splitPopViewController()->dismissPopoverAnimated(true);
  updateCurrentUIContext();
}
