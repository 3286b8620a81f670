#include "Controllers/Notebook/EDLegacyNotebookViewController.h"

#include "Controllers/Search/EDSearchViewController.h"
#include "Library/EDUtil.h"
#include "Model/EDBaseCourse.h"
#include "Model/EDMaterial.h"
#include "Shell/Navigation/EDUINavigationURL.h"
#include "Shell/Root/EDRootViewController.h"
#include "Shell/Theme/EDThemeNotebook.h"

#include "UIKit/UIColor.h"
#include "UIKit/UINavigationItem.h"

namespace {
const QString EDLegacyNotebookViewController_search = QStringLiteral("onSearchButtonClick:");
const QString EDLegacyNotebookViewController_settings = QStringLiteral("onSettingsButtonClick:");
} // namespace

EDLegacyNotebookViewController::EDLegacyNotebookViewController(const std::shared_ptr<EDBaseCourse> &course)
    : EDNotebookViewController(course) {}

EDLegacyNotebookViewController::~EDLegacyNotebookViewController() = default;

EDMaterialsViewControllerPtr EDLegacyNotebookViewController::materialsBrowser() {
  if (!m_materialsBrowser) {
    const auto me = std::static_pointer_cast<EDLegacyNotebookViewController>(self());
    m_materialsBrowser = EDMaterialsViewController::make();
    m_materialsBrowser->setDelegate(std::static_pointer_cast<EDTableViewControllerDelegate>(me));
    m_materialsBrowser->setSelectionDelegate(std::static_pointer_cast<EDMaterialsViewControllerDelegate>(me));
    m_materialsBrowser->setFetchedResultsControllerSetupDelegate(
        std::static_pointer_cast<EDFetchedResultsControllerSetupDelegate>(me));
    m_materialsBrowser->setCourse(course());
    m_materialsBrowser->setMaterialType(kEDMaterialTypeAll);
    m_materialsBrowser->tableView()->setRowHeight(kRowHeight);
    addChildViewController(m_materialsBrowser);
    m_materialsBrowser->didMoveToParentViewController(me);
  }
  return m_materialsBrowser;
}

// MARK: - Views

void EDLegacyNotebookViewController::viewDidLoad() {
  EDNotebookViewController::viewDidLoad();
  const UIViewPtr &root = view();
  root->addSubview(materialsBrowser()->view());
  m_navigationBar = std::make_shared<UINavigationBar>(CGRectZero);
  m_navigationBar->setItems({navigationItem()});
  m_navigationBar->setBackgroundColor(UIColor::whiteColor());
  root->addSubview(m_navigationBar);
}

void EDLegacyNotebookViewController::viewWillLayoutSubviews() {
  EDNotebookViewController::viewWillLayoutSubviews();
  layoutBarAndList();
}

void EDLegacyNotebookViewController::viewWillAppear(bool animated) {
  EDNotebookViewController::viewWillAppear(animated);
  // The notebook keeps the screen's size, so no layout pass may come: the bar and list are placed here.
  layoutBarAndList();
}

void EDLegacyNotebookViewController::layoutBarAndList() {
  if (!m_navigationBar) return;
  const CGRect b = view()->bounds();
  const CGFloat band = std::min(kBarBandHeight, b.size.height);
  m_navigationBar->setFrame(CGRectMake(b.origin.x, b.origin.y, b.size.width, band));
  materialsBrowser()->view()->setFrame(CGRectMake(b.origin.x, b.origin.y + band, b.size.width, b.size.height - band));
}

void EDLegacyNotebookViewController::willAnimateRotationToInterfaceOrientationDuration(
    UIInterfaceOrientation orientation, double duration) {
  EDNotebookViewController::willAnimateRotationToInterfaceOrientationDuration(orientation, duration);
  materialsBrowser()->updateHeaderView();
}

// MARK: - Navigation URLs

void EDLegacyNotebookViewController::openWithUINavigationURL(const std::shared_ptr<EDUINavigationURL> &url) {
  const auto list = materialsBrowser();
  if (list->showingDownloadedOnly()) list->setShowingDownloadedOnly(false);
  QVariantMap values;
  if (const auto navigation = url ? url->dictionaryRepresentation() : std::nullopt)
    for (auto it = navigation->constBegin(); it != navigation->constEnd(); ++it)
      values.insert(it.key(), it.value());
  list->openWithUINavigationURL(values);
}

// MARK: - The bar

std::vector<UIBarButtonItemPtr> EDLegacyNotebookViewController::rightItems() {
  const auto theme = EDThemeNotebook::sharedTheme();
  const UIActionTargetPtr me = self();
  std::vector<UIBarButtonItemPtr> items;
  const auto root = EDRootViewController::sharedInstance();
  if (root && root->isPlaying())
    if (auto item = theme->nowPlayingButtonItemWithTarget(me, QStringLiteral("onNowPlayingButtonClick:")))
      items.push_back(std::move(item));
  items.push_back(theme->settingsButtonItemWithTarget(me, EDLegacyNotebookViewController_settings));
  items.push_back(UIBarButtonItem::fixedSpaceItemOfWidth(kSettingsSpace));
  items.push_back(theme->searchButtonItemWithTarget(me, EDLegacyNotebookViewController_search));
  items.push_back(UIBarButtonItem::fixedSpaceItemOfWidth(kSearchSpace));
  return items;
}

void EDLegacyNotebookViewController::onSettingsButtonClick(const UIActionTargetPtr &sender) {
  const auto button = std::dynamic_pointer_cast<UIView>(sender);
  const auto &settings = settingsView();
  if (!button || !settings || !m_navigationBar) return;
  settings->setNeedsLayout();
  const auto &popover = settingsPopoverController();
  popover->setPopoverContentSizeAnimated(EDUtil::subscriptionFrameForCourse(course()).size, false);
  popover->setPassthroughViews({});
  popover->presentPopoverFromRectInViewPermittedArrowDirectionsAnimated(
      button->convertRectToView(button->bounds(), m_navigationBar), m_navigationBar, UIPopoverArrowDirectionUp, true);
}

void EDLegacyNotebookViewController::onSearchButtonClick(const UIActionTargetPtr &) {
  if (const auto search = EDSearchViewController::sharedController()) {
    search->presentForViewControllerForCourse(self(), course());
    search->setDelegate({});
  }
}

bool EDLegacyNotebookViewController::performActionWithSenderForEvent(const QString &action,
                                                                     const UIActionTargetPtr &sender,
                                                                     const std::shared_ptr<UIEvent> &event) {
  if (action == EDLegacyNotebookViewController_search) {
    onSearchButtonClick(sender);
    return true;
  }
  return EDNotebookViewController::performActionWithSenderForEvent(action, sender, event);
}

// MARK: - The list's taps

void EDLegacyNotebookViewController::tableViewControllerDidSelectCellAtIndex(EDTableViewController *controller,
                                                                             const UITableViewCellPtr &cell,
                                                                             NSUInteger index) {
  if (isEditing() || !controller) return;
  if (cell) cell->setSelected(false);
  controller->setSelectedIndexPath(EDUtil::notFoundIndexPath());
  const auto list = materialsBrowser();
  if (const auto material = list->materialAtIndexPath(NSIndexPath::indexPathForRow(NSInteger(index), 0)))
    if (const auto root = EDRootViewController::sharedInstance()) root->presentMaterial(material);
}
