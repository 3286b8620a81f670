#include "Controllers/Teacher/Admin/EDTeacherViewController.h"

#include "Controllers/Search/EDSearchViewController.h"
#include "Network/LMRQXSession.h"
#include "Network/LMRTeacherSessionData.h"
#include "Shell/Categories/UITabBarController+EDAdditions.h"
#include "Shell/Navigation/EDUINavigationURL.h"
#include "Shell/Root/EDRootViewController.h"
#include "Shell/Theme/EDThemeNotebook.h"
#include "Teacher/LMRCourse.h"

#include "Foundation/NSLocalizedString.h"
#include "Foundation/dispatch.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UITabBarController.h"
#include "UIKit/UIWindow.h"

namespace {
const QString EDTeacherViewController_library = QStringLiteral("libraryButtonTap:");
const QString EDTeacherViewController_search = QStringLiteral("onSearchButtonClick:");
const QString EDTeacherViewController_nowPlaying = QStringLiteral("onTeacherNowPlayingButtonClick:");
} // namespace

EDTeacherViewController::EDTeacherViewController(Token token) : EDNotebookPageViewController(token, nullptr) {
  setTheme(EDThemeNotebook::sharedTheme());
}

EDTeacherViewController::~EDTeacherViewController() {
  if (m_teacherLibraryButton) m_teacherLibraryButton->setTarget(nullptr);
}

EDTeacherViewControllerPtr EDTeacherViewController::teacherSelf() {
  return std::static_pointer_cast<EDTeacherViewController>(shared_from_this());
}

std::shared_ptr<LMRCourse> EDTeacherViewController::teacherCourse() const { return LMRQXSession::currentCourse(); }

QString EDTeacherViewController::courseTitleString() const {
  const auto course = teacherCourse();
  if (!course) return {};
  const QString shortName = course->shortName(), longName = course->longName();
  if (!shortName.isEmpty() && !longName.isEmpty())
    return shortName + QStringLiteral(": ") + longName;
  if (!shortName.isEmpty()) return shortName;
  if (!longName.isEmpty()) return longName;
  return {};
}

// MARK: - The bar

const UIBarButtonItemPtr &EDTeacherViewController::libraryButton() {
  if (!m_teacherLibraryButton)
    m_teacherLibraryButton = EDThemeNotebook::sharedTheme()->toolbarButtonItemWithTitle(
        NSLocalizedString(QStringLiteral("Library")), teacherSelf(), EDTeacherViewController_library);
  return m_teacherLibraryButton;
}

std::vector<UIBarButtonItemPtr> EDTeacherViewController::rightItems() {
  const auto theme = EDThemeNotebook::sharedTheme();
  const UIActionTargetPtr me = teacherSelf();
  std::vector<UIBarButtonItemPtr> items;
  const auto root = EDRootViewController::sharedInstance();
  if (root && root->isPlayingTeacherMode())
    if (auto item = theme->nowPlayingButtonItemWithTarget(me, EDTeacherViewController_nowPlaying))
      items.push_back(std::move(item));
  items.push_back(theme->searchButtonItemWithTarget(me, EDTeacherViewController_search));
  items.push_back(UIBarButtonItem::fixedSpaceItemOfWidth(kSearchSpace));
  return items;
}

bool EDTeacherViewController::performActionWithSenderForEvent(const QString &action, const UIActionTargetPtr &sender,
                                                              const std::shared_ptr<UIEvent> &event) {
  if (action == EDTeacherViewController_library) {
    libraryButtonTap(sender);
    return true;
  }
  if (action == EDTeacherViewController_search) {
    onSearchButtonClick(sender);
    return true;
  }
  if (action == EDTeacherViewController_nowPlaying) {
    onTeacherNowPlayingButtonClick(sender);
    return true;
  }
  return EDNotebookPageViewController::performActionWithSenderForEvent(action, sender, event);
}

void EDTeacherViewController::libraryButtonTap(const UIActionTargetPtr &) {
  const auto &popover = splitPopViewController()->popover();
  if (popover && popover->isPopoverVisible()) {
    splitPopViewController()->dismissPopoverAnimated(true);
    return;
  }
  if (const auto session = LMRQXSession::sharedInstance())
    if (const auto data = session->teacherSessionData()) data->setCurrentFullCourse(nullptr);
  if (const auto root = EDRootViewController::sharedInstance()) root->presentLibrary(true);
}

void EDTeacherViewController::onSearchButtonClick(const UIActionTargetPtr &) {
  if (const auto search = EDSearchViewController::sharedController()) {
    search->presentForViewControllerForTeacherCourse(teacherSelf(), teacherCourse());
    search->setDelegate({});
  }
}

void EDTeacherViewController::onTeacherNowPlayingButtonClick(const UIActionTargetPtr &) {
  if (const auto root = EDRootViewController::sharedInstance()) root->resumeTeacherMaterial();
}

// MARK: - The activity title

void EDTeacherViewController::addActivityIndicatorWithTitle(const QString &title) {
  const auto navigation = navigationController();
  const auto bar = navigation ? navigation->navigationBar() : nullptr;
  const CGFloat height = bar ? bar->frame().size.height : 0;
  m_progressView = EDProgressView::viewWithFrameProgressText(CGRectMake(0, 0, 0, height), title);
  placeProgressView(interfaceOrientation());
  // Through the page's title view, so its bar refreshes keep it.
  setTitleView(m_progressView);
}

void EDTeacherViewController::removeActivityIndicator() {
  m_progressView.reset();
  setTitleView(nullptr);
}

void EDTeacherViewController::placeProgressView(UIInterfaceOrientation orientation) {
  if (m_progressView)
    m_progressView->setLeftMargin(UIInterfaceOrientationIsLandscape(orientation) ? kLandscapeProgressMargin : 0);
}

void EDTeacherViewController::willRotateToInterfaceOrientationDuration(UIInterfaceOrientation orientation,
                                                                       double duration) {
  EDNotebookPageViewController::willRotateToInterfaceOrientationDuration(orientation, duration);
  placeProgressView(orientation);
}

// MARK: - The overlay

void EDTeacherViewController::showLeftSideOverlay() {
  EDNotebookPageViewController::showLeftSideOverlay();
  if (const auto tabs = tabBarController()) ED::disableAllTabBarItems(tabs);
}

void EDTeacherViewController::hideLeftSideOverlay() {
  EDNotebookPageViewController::hideLeftSideOverlay();
  if (const auto tabs = tabBarController()) ED::enableAllTabBarItems(tabs);
}

// MARK: - Course updates and navigation URLs

void EDTeacherViewController::currentCourseDidUpdate() {
  const std::weak_ptr<EDTeacherViewController> weak = teacherSelf();
  dispatch_async(dispatch_get_main_queue(), [weak] {
    const auto tab = weak.lock();
    if (!tab) return;
    const auto course = tab->teacherCourse();
    tab->navigationItem()->setTitle(course ? course->longName() : QString());
  });
}

void EDTeacherViewController::setNavigationURL(const std::shared_ptr<EDUINavigationURL> &url) {
  const bool same = (url == m_navigationURL) || (url && m_navigationURL && url->string() == m_navigationURL->string());
  m_navigationURL = url;
  if (!same && isViewLoaded() && view()->window()) handleUINavigationURLIfNeeded();
}

void EDTeacherViewController::handleUINavigationURLIfNeeded() {
  if (!m_navigationURL) return;
  const auto url = std::move(m_navigationURL);
  m_navigationURL.reset();
  completeUINavigation(url);
}

void EDTeacherViewController::completeUINavigation(const std::shared_ptr<EDUINavigationURL> &) {}

void EDTeacherViewController::viewWillAppear(bool animated) {
  EDNotebookPageViewController::viewWillAppear(animated);
  handleUINavigationURLIfNeeded();
}
