#include "Controllers/Courses/EDMaterialsPageViewController.h"

#include "Controllers/Courses/EDMaterialsViewControllerHelper.h"
#include "Controllers/Search/EDSearchViewController.h"
#include "Model/EDEnhancedCourse.h"
#include "Model/EDMaterial.h"
#include "Shell/Controls/EDToggleBarButtonItem.h"
#include "Shell/Navigation/EDCurrentUIContext.h"
#include "Shell/Navigation/EDUINavigationURL.h"
#include "Shell/Root/EDRootViewController.h"
#include "Shell/Theme/EDThemeNotebook.h"
#include "Sync/EDMaterialDownloader.h"
#include "Text/QVLocalizedNumber.h"

#include "Foundation/NSLocalizedString.h"
#include "UIKit/NSAttributedString.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIImage.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UITabBarItem.h"

namespace {
const QString EDMaterialsPageViewController_edit = QStringLiteral("onEditButtonClick:");
const QString EDMaterialsPageViewController_select = QStringLiteral("selectButtonTap:");
const QString EDMaterialsPageViewController_remove = QStringLiteral("removeButtonTap:");
const QString EDMaterialsPageViewController_cancel = QStringLiteral("cancelButtonTap:");
const QString EDMaterialsPageViewController_settings = QStringLiteral("onSettingsButtonClick:");
const QString EDMaterialsPageViewController_search = QStringLiteral("onSearchButtonClick:");
} // namespace

EDMaterialsPageViewController::EDMaterialsPageViewController(Token token,
                                                             const std::shared_ptr<EDEnhancedCourse> &course)
    : EDNotebookPageViewController(token, course) {}

EDMaterialsPageViewController::~EDMaterialsPageViewController() = default;

void EDMaterialsPageViewController::initCommon() {
  EDNotebookPageViewController::initCommon();
  const auto me = std::static_pointer_cast<EDMaterialsPageViewController>(self());
  m_materialsBrowser = EDMaterialBrowseViewController::make();
  m_materialsBrowser->setCourse(course());
  m_materialsDetail = EDMaterialsViewController::make();
  m_materialsDetail->setCourse(course());
  m_materialsDetail->setFoundationController(std::static_pointer_cast<EDMaterialsFoundationController>(me));
  m_materialsDetail->setDelegate(std::static_pointer_cast<EDTableViewControllerDelegate>(me));
  m_materialsDetail->setSelectionDelegate(std::static_pointer_cast<EDMaterialsViewControllerDelegate>(me));
  m_materialsDetail->setMaterialType(kEDMaterialTypeAll);
  m_materialsBrowser->setMaterialDetailViewController(m_materialsDetail);
  m_materialsBrowser->setMaterialBrowseDelegate(std::static_pointer_cast<EDMaterialBrowseViewControllerDelegate>(me));
  // The panel's delegate is the list: Mark All acts on the rows it shows.
  m_settings = std::make_unique<EDCourseSettingsPopover>(
      course(), std::static_pointer_cast<EDMaterialsSettingsViewDelegate>(m_materialsDetail));
  splitPopViewController()->setLeftViewController(m_materialsBrowser);
  splitPopViewController()->setRightViewController(m_materialsDetail);
  tabBarItem()->setImage(UIImage::imageNamed(QStringLiteral("tab_materials_off")));
  tabBarItem()->setSelectedImage(UIImage::imageNamed(QStringLiteral("tab_materials_on")));
  setTitle(NSLocalizedString(QStringLiteral("Materials")));
}

const EDMaterialsSettingsViewPtr &EDMaterialsPageViewController::settingsView() { return m_settings->settingsView(); }

const UIPopoverControllerPtr &EDMaterialsPageViewController::settingsPopoverController() {
  return m_settings->settingsPopoverController();
}

// MARK: - Navigation URLs

void EDMaterialsPageViewController::updateCurrentUIContext() {
  const NSInteger row = m_materialsBrowser->selectedIndexPath().row();
  const QStringList &types = m_materialsBrowser->browseTableOrderedMaterialTypes();
  QString browser, popover;
  if (row >= 0 && row < types.size())
    browser = QStringLiteral("&browser=") + EDUINavigationURL::escapedQueryValue(types[row]);
  if (m_materialsDetail->infoPopoverVisible())
    if (const auto material = m_materialsDetail->materialDisplayedInPopover())
      popover = QStringLiteral("&infopopover=open&materialID=") +
                EDUINavigationURL::escapedQueryValue(material->materialID());
  const auto url = EDUINavigationURL::uiNavigationURLWithCourseIDOptions(
      course() ? course()->courseID() : QString(), QStringLiteral("tab=materials") + browser + popover);
  EDCurrentUIContext::sharedCurrentUIContext()->setUiNavigationURL(url);
}

void EDMaterialsPageViewController::openWithUINavigationURL(const std::shared_ptr<EDUINavigationURL> &url) {
  m_materialsBrowser->setSelectedIndexPath(NSIndexPath::indexPathForRow(0, 0));
  m_materialsBrowser->setupMaterialsPageByIndex(0);
  const auto list = m_materialsBrowser->materialDetailViewController();
  if (!list) return;
  if (list->showingDownloadedOnly()) list->setShowingDownloadedOnly(false);
  const auto navigation = url ? url->dictionaryRepresentation() : std::nullopt;
  QVariantMap values;
  if (navigation)
    for (auto it = navigation->constBegin(); it != navigation->constEnd(); ++it)
      values.insert(it.key(), it.value());
  list->openWithUINavigationURL(values);
}

// MARK: - The bar

UIBarButtonItemPtr EDMaterialsPageViewController::editButtonItem() {
  return EDThemeNotebook::sharedTheme()->toolbarButtonItemWithTitle(NSLocalizedString(QStringLiteral("Edit")), self(),
                                                                    EDMaterialsPageViewController_edit);
}

std::vector<UIBarButtonItemPtr> EDMaterialsPageViewController::leftItems() {
  auto items = EDNotebookPageViewController::leftItems();
  if (!items.empty()) items.push_back(UIBarButtonItem::fixedSpaceItemOfWidth(kEditSpace));
  items.push_back(editButtonItem());
  return items;
}

std::vector<UIBarButtonItemPtr> EDMaterialsPageViewController::rightItems() {
  auto items = EDNotebookPageViewController::rightItems();
  const auto theme = EDThemeNotebook::sharedTheme();
  const UIActionTargetPtr me = self();
  items.push_back(theme->settingsButtonItemWithTarget(me, EDMaterialsPageViewController_settings));
  items.push_back(UIBarButtonItem::fixedSpaceItemOfWidth(kSettingsSpace));
  items.push_back(theme->searchButtonItemWithTarget(me, EDMaterialsPageViewController_search));
  items.push_back(UIBarButtonItem::fixedSpaceItemOfWidth(kSearchSpace));
  return items;
}

void EDMaterialsPageViewController::updateToolbarAnimated(bool animated) {
  if (!isViewLoaded()) return;
  if (!isEditing()) {
    EDNotebookPageViewController::updateToolbarAnimated(animated);
    return;
  }
  const auto item = navigationItem();
  item->setLeftBarButtonItemsAnimated(
      {EDThemeNotebook::sharedTheme()->doneButtonItemWithTitle(NSLocalizedString(QStringLiteral("Done")), self(),
                                                               EDMaterialsPageViewController_cancel)},
      animated);
  item->setRightBarButtonItemsAnimated({selectButtonItem(), removeButtonItem()}, animated);
}

// MARK: - Editing

void EDMaterialsPageViewController::setEditingAnimated(bool editing, bool animated) {
  const bool was = isEditing();
  EDNotebookPageViewController::setEditingAnimated(editing, animated);
  splitPopViewController()->setEditingAnimated(editing, animated);
  if (was == editing) return;
  if (editing) updateNavigationEditingItemsWithSelectionCount(0);
  updateToolbarAnimated(animated);
}

void EDMaterialsPageViewController::updateNavigationEditingItemsWithSelectionCount(NSUInteger count) {
  if (!isEditing()) return;
  QString title;
  if (count == 0) {
    navigationBar()->setTitleTextAttributes(
        {{NSFontAttributeName, QVariant::fromValue(UIFont::boldSystemFontOfSize(17))},
         {NSForegroundColorAttributeName, QVariant::fromValue(UIColor::blackColor())}});
    title = NSLocalizedString(QStringLiteral("Select Items to Remove"));
  } else {
    title = NSLocalizedString(count == 1 ? QStringLiteral("%@ Item Selected") : QStringLiteral("%@ Items Selected"))
                .replace(QStringLiteral("%@"), QVLocalizedStringFromNumber(QVariant::fromValue(qulonglong(count))));
  }
  navigationItem()->setTitle(title);
  removeButtonItem()->setEnabled(count != 0);
  selectButtonItem()->setToggleState(count != 0 ? 1 : 0);
  updateSelectButtonEnabledState();
}

const std::shared_ptr<EDToggleBarButtonItem> &EDMaterialsPageViewController::selectButtonItem() {
  if (!m_selectButtonItem)
    m_selectButtonItem =
        EDMaterialsViewControllerHelper::newSelectButtonItem(self(), EDMaterialsPageViewController_select);
  return m_selectButtonItem;
}

const UIBarButtonItemPtr &EDMaterialsPageViewController::removeButtonItem() {
  if (!m_removeButtonItem) {
    m_removeButtonItem = EDThemeNotebook::sharedTheme()->removeButtonItemWithTitle(
        NSLocalizedString(QStringLiteral("Remove")), self(), EDMaterialsPageViewController_remove);
    m_removeButtonItem->setEnabled(false);
  }
  return m_removeButtonItem;
}

void EDMaterialsPageViewController::onEditButtonClick(const UIActionTargetPtr &) { setEditingAnimated(true, true); }

void EDMaterialsPageViewController::selectButtonTap(const UIActionTargetPtr &sender) {
  const auto toggle = std::dynamic_pointer_cast<EDToggleBarButtonItem>(sender);
  const auto list = m_materialsBrowser->materialDetailViewController();
  if (!toggle || !list) return;
  if (toggle->toggleState() == 1)
    list->selectNoRows();
  else
    list->selectAllRows();
}

void EDMaterialsPageViewController::removeButtonTap(const UIActionTargetPtr &) {
  if (const auto list = m_materialsBrowser->materialDetailViewController()) list->removeSelectedRows();
  m_materialsBrowser->updateMaterialsPage();
  updateNavigationEditingItemsWithSelectionCount(0);
}

void EDMaterialsPageViewController::cancelButtonTap(const UIActionTargetPtr &) {
  setEditingAnimated(false, true);
  updateToolbarAnimated(true);
}

void EDMaterialsPageViewController::updateSelectButtonEnabledState() {
  EDMaterialsViewControllerHelper::updateSelectButtonEnabledState(*selectButtonItem(),
                                                                  m_materialsBrowser->materialDetailViewController());
}

// MARK: - Settings and search

void EDMaterialsPageViewController::onSettingsButtonClick(const UIActionTargetPtr &sender) {
  m_settings->presentFromSender(sender, navigationBar());
}

void EDMaterialsPageViewController::onSearchButtonClick(const UIActionTargetPtr &) {
  if (const auto search = EDSearchViewController::sharedController()) {
    search->presentForViewControllerForCourse(self(), course());
    search->setDelegate({});
  }
}

bool EDMaterialsPageViewController::performActionWithSenderForEvent(const QString &action,
                                                                    const UIActionTargetPtr &sender,
                                                                    const std::shared_ptr<UIEvent> &event) {
  using Handler = void (EDMaterialsPageViewController::*)(const UIActionTargetPtr &);
  static const std::pair<const QString *, Handler> handlers[] = {
      {&EDMaterialsPageViewController_edit, &EDMaterialsPageViewController::onEditButtonClick},
      {&EDMaterialsPageViewController_select, &EDMaterialsPageViewController::selectButtonTap},
      {&EDMaterialsPageViewController_remove, &EDMaterialsPageViewController::removeButtonTap},
      {&EDMaterialsPageViewController_cancel, &EDMaterialsPageViewController::cancelButtonTap},
      {&EDMaterialsPageViewController_settings, &EDMaterialsPageViewController::onSettingsButtonClick},
      {&EDMaterialsPageViewController_search, &EDMaterialsPageViewController::onSearchButtonClick},
  };
  for (const auto &[name, handler] : handlers)
    if (action == *name) {
      (this->*handler)(sender);
      return true;
    }
  return EDNotebookPageViewController::performActionWithSenderForEvent(action, sender, event);
}

// MARK: - The list and the browser

void EDMaterialsPageViewController::materialsViewControllerDidSelectNumItems(EDMaterialsViewController *,
                                                                             NSUInteger count) {
  updateNavigationEditingItemsWithSelectionCount(count);
}

void EDMaterialsPageViewController::openMaterialOfCell(const EDMaterialCellPtr &cell) {
  const auto material = cell ? cell->material() : nullptr;
  if (!material) return;
  const auto root = EDRootViewController::sharedInstance();
  if (material->isViewable()) {
    if (root) root->presentMaterial(material);
  } else if (!material->isPodcastEpisode() && !material->storeURL().isEmpty()) {
    const auto &thumbnail = cell->thumbnail();
    if (root)
      root->presentStoreViewForMaterialWithImageWithFrameFromView(material, thumbnail ? thumbnail->image() : nullptr,
                                                                  thumbnail ? thumbnail->frame() : CGRectZero, cell);
  } else if (material->isDownloadable() && material->canInitiateDownload()) {
    if (const auto downloader = EDMaterialDownloader::sharedInstance())
      downloader->addDownloadWithMaterial(material, false);
  }
}

void EDMaterialsPageViewController::materialsViewControllerDidSelectCell(EDMaterialsViewController *,
                                                                         const EDMaterialCellPtr &cell) {
  openMaterialOfCell(cell);
}

void EDMaterialsPageViewController::materialsViewControllerDidChangeSubscription(EDMaterialsViewController *c, bool) {
  m_settings->resizeForCourse(c && c->course() ? c->course() : course());
  m_materialsBrowser->setSelectedIndexPath(NSIndexPath::indexPathForRow(0, 0));
  m_materialsBrowser->updateMaterialsPage();
}

void EDMaterialsPageViewController::materialsViewControllerDidFetch(EDMaterialsViewController *) {
  updateSelectButtonEnabledState();
}

void EDMaterialsPageViewController::materialBrowseViewControllerDidSelectIndex(EDMaterialBrowseViewController *,
                                                                               NSUInteger) {
  splitPopViewController()->dismissPopoverAnimated(true);
  updateCurrentUIContext();
}

// MARK: - Appearance

void EDMaterialsPageViewController::viewDidAppear(bool animated) {
  EDNotebookPageViewController::viewDidAppear(animated);
  updateCurrentUIContext();
}

void EDMaterialsPageViewController::viewWillDisappear(bool animated) {
  EDNotebookPageViewController::viewWillDisappear(animated);
  m_settings->dropAnimated(animated);
}

void EDMaterialsPageViewController::willRotateToInterfaceOrientationDuration(UIInterfaceOrientation orientation,
                                                                             double duration) {
  EDNotebookPageViewController::willRotateToInterfaceOrientationDuration(orientation, duration);
  m_settings->dismissAnimated(false);
}
