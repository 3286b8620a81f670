#include "Controllers/Courses/EDInfoPageViewController.h"

#include "Controllers/Search/EDSearchViewController.h"
#include "Model/EDEnhancedCourse.h"
#include "Model/EDMaterial.h"
#include "Model/EDWebPage.h"
#include "Shell/Navigation/EDCurrentUIContext.h"
#include "Shell/Navigation/EDUINavigationURL.h"
#include "Shell/Theme/EDThemeNotebook.h"

#include "Categories/NSData+QVAdditions.h"
#include "Foundation/NSLocalizedString.h"
#include "UIKit/UIImage.h"
#include "UIKit/UITabBarItem.h"

namespace {
const QString EDInfoPageViewController_settings = QStringLiteral("settingsButtonTap:");
const QString EDInfoPageViewController_search = QStringLiteral("searchButtonTap:");
} // namespace

EDInfoPageViewController::EDInfoPageViewController(Token token, const std::shared_ptr<EDEnhancedCourse> &course)
    : EDNotebookPageViewController(token, course) {}

EDInfoPageViewController::~EDInfoPageViewController() = default;

void EDInfoPageViewController::initCommon() {
  EDNotebookPageViewController::initCommon();
  const auto me = std::static_pointer_cast<EDInfoPageViewController>(self());
  m_settings = std::make_unique<EDCourseSettingsPopover>(course(),
                                                         std::static_pointer_cast<EDMaterialsSettingsViewDelegate>(me));
  m_infoBrowseViewController = EDInfoBrowseViewController::make();
  m_infoBrowseViewController->setCourse(course());
  m_infoBrowseViewController->setInfoBrowseDelegate(std::static_pointer_cast<EDInfoBrowseViewControllerDelegate>(me));
  splitPopViewController()->setLeftViewController(m_infoBrowseViewController);
  splitPopViewController()->setRightViewController(m_infoBrowseViewController->infoDetailViewController());
  tabBarItem()->setImage(UIImage::imageNamed(QStringLiteral("tab_info_off")));
  tabBarItem()->setSelectedImage(UIImage::imageNamed(QStringLiteral("tab_info_on")));
  setTitle(NSLocalizedString(QStringLiteral("Info")));
}

const EDMaterialsSettingsViewPtr &EDInfoPageViewController::settingsView() { return m_settings->settingsView(); }

const UIPopoverControllerPtr &EDInfoPageViewController::settingsPopoverController() {
  return m_settings->settingsPopoverController();
}

// MARK: - Navigation URLs

void EDInfoPageViewController::updateCurrentUIContext() {
  const auto &pages = m_infoBrowseViewController->browseTableOrderedInfoPages();
  const NSInteger row = m_infoBrowseViewController->selectedIndexPath().row();
  QString part;
  if (row >= 0 && NSUInteger(row) < pages.size()) {
    const QString pageID = EDUINavigationURL::escapedQueryValue(pages[std::size_t(row)]->pageID());
    part = QStringLiteral("&browser=%1&infoID=%2").arg(pageID, pageID);
  }
  const auto url = EDUINavigationURL::uiNavigationURLWithCourseIDOptions(course() ? course()->courseID() : QString(),
                                                                         QStringLiteral("tab=info") + part);
  EDCurrentUIContext::sharedCurrentUIContext()->setUiNavigationURL(url);
}

void EDInfoPageViewController::openWithUINavigationURL(const std::shared_ptr<EDUINavigationURL> &url) {
  const QString infoID = url ? url->valueForParameter(QStringLiteral("infoID")) : QString();
  if (!infoID.isNull()) {
    const auto &pages = m_infoBrowseViewController->browseTableOrderedInfoPages();
    for (std::size_t row = 0; row < pages.size(); ++row)
      if (pages[row]->pageID() == infoID) {
        m_infoBrowseViewController->setSelectedIndexPath(NSIndexPath::indexPathForRow(NSInteger(row), 0));
        m_infoBrowseViewController->setupInfoPageByIndex(row);
        break;
      }
  }
  if (const auto search = EDSearchViewController::sharedController())
    if (const auto session = search->recentSearchSession()) session->setSuspendClearingSearchURL(false);
}

// MARK: - The bar

std::vector<UIBarButtonItemPtr> EDInfoPageViewController::rightItems() {
  auto items = EDNotebookPageViewController::rightItems();
  const auto theme = EDThemeNotebook::sharedTheme();
  const UIActionTargetPtr me = self();
  items.push_back(theme->settingsButtonItemWithTarget(me, EDInfoPageViewController_settings));
  items.push_back(UIBarButtonItem::fixedSpaceItemOfWidth(kSettingsSpace));
  items.push_back(theme->searchButtonItemWithTarget(me, EDInfoPageViewController_search));
  items.push_back(UIBarButtonItem::fixedSpaceItemOfWidth(kSearchSpace));
  return items;
}

bool EDInfoPageViewController::performActionWithSenderForEvent(const QString &action, const UIActionTargetPtr &sender,
                                                               const std::shared_ptr<UIEvent> &event) {
  if (action == EDInfoPageViewController_settings) {
    settingsButtonTap(sender);
    return true;
  }
  if (action == EDInfoPageViewController_search) {
    searchButtonTap(sender);
    return true;
  }
  return EDNotebookPageViewController::performActionWithSenderForEvent(action, sender, event);
}

void EDInfoPageViewController::settingsButtonTap(const UIActionTargetPtr &sender) {
  m_settings->presentFromSender(sender, navigationBar());
}

void EDInfoPageViewController::searchButtonTap(const UIActionTargetPtr &) {
  if (const auto search = EDSearchViewController::sharedController()) {
    search->presentForViewControllerForCourse(self(), course());
    search->setDelegate({});
  }
}

// MARK: - The list and the settings panel

void EDInfoPageViewController::infoBrowseViewControllerDidSelectIndex(EDInfoBrowseViewController *, NSUInteger) {
  splitPopViewController()->dismissPopoverAnimated(true);
  updateCurrentUIContext();
}

void EDInfoPageViewController::materialSettingsViewSubscriptionChanged(EDMaterialsSettingsView *) {
  m_settings->resizeForCourse(course());
}

void EDInfoPageViewController::materialSettingsViewMarkAllWatched(EDMaterialsSettingsView *) { markAll(2); }

void EDInfoPageViewController::materialSettingsViewMarkAllUnwatched(EDMaterialsSettingsView *) { markAll(0); }

void EDInfoPageViewController::markAll(NSInteger viewed) {
  EDMaterialsSettingsView::markAllMaterialsOfCourse(course(), viewed);
}

// MARK: - Appearance

void EDInfoPageViewController::viewDidAppear(bool animated) {
  EDNotebookPageViewController::viewDidAppear(animated);
  updateCurrentUIContext();
}

void EDInfoPageViewController::viewWillDisappear(bool animated) {
  EDNotebookPageViewController::viewWillDisappear(animated);
  m_settings->dropAnimated(animated);
}

void EDInfoPageViewController::willRotateToInterfaceOrientationDuration(UIInterfaceOrientation orientation,
                                                                        double duration) {
  EDNotebookPageViewController::willRotateToInterfaceOrientationDuration(orientation, duration);
  m_settings->dismissAnimated(false);
}
