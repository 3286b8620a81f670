#include "Controllers/Teacher/Materials/EDTeacherMaterialsViewController.h"

#include "Device/Reachability.h"
#include "Network/LMRQXSession.h"
#include "Shell/Navigation/EDUINavigationURL.h"
#include "Teacher/LMRCourse.h"
#include "Text/QVLocalizedNumber.h"

#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSThread.h"
#include "Foundation/dispatch_main.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIPopoverPresentationController.h"
#include "UIKit/UITabBarItem.h"
#include "UIKit/UITableView.h"

namespace {
const QString kAddAction = QStringLiteral("didTapAdd:");
const QString kEditAction = QStringLiteral("didtapEdit:");
const QString kDoneAction = QStringLiteral("didTapDone:");
const QString kSelectAllAction = QStringLiteral("didTapSelectAll:");
const QString kTrashAction = QStringLiteral("didTapTrash:");

QString selectAllTitle(int count) {
  return NSLocalizedString(count < 1 ? QStringLiteral("Select All") : QStringLiteral("Select None"));
}
} // namespace

EDTeacherMaterialsViewController::EDTeacherMaterialsViewController(Token token) : EDTeacherViewController(token) {}

EDTeacherMaterialsViewController::~EDTeacherMaterialsViewController() {
  NSNotificationCenter::defaultCenter()->removeObserver(this);
}

EDTeacherMaterialsViewControllerPtr EDTeacherMaterialsViewController::materialsSelf() {
  return std::static_pointer_cast<EDTeacherMaterialsViewController>(shared_from_this());
}

void EDTeacherMaterialsViewController::initCommon() {
  EDTeacherViewController::initCommon();
  setTitle(NSLocalizedString(QStringLiteral("Materials")));
  tabBarItem()->setTitle(title());
  tabBarItem()->setImage(UIImage::imageNamed(QStringLiteral("tab_materials_off")));
  tabBarItem()->setSelectedImage(UIImage::imageNamed(QStringLiteral("tab_materials_on")));
  buildPanes();
}

// The panes exist from the start: the container tells the tab of course updates before its view
// is ever loaded.
void EDTeacherMaterialsViewController::buildPanes() {
  loadMaterials();
  m_leftVC = makeFilterPane();
  m_rightVC = EDTeacherMaterialsListViewController::initWithMyMaterialsMode(false);
  m_rightVC->setDelegate(std::static_pointer_cast<EDTeacherMaterialsListViewDelegate>(materialsSelf()));
  m_rightVC->setMaterialsDataSource(m_courseMaterials);
  m_rightVC->setIsAddingFromTeacherMaterials(false);
  splitPopViewController()->setRightViewController(m_rightVC);
  splitPopViewController()->setLeftViewController(m_leftVC);
}

std::shared_ptr<EDTeacherMaterialsPageViewController> EDTeacherMaterialsViewController::makeFilterPane() {
  auto pane = std::make_shared<EDTeacherMaterialsPageViewController>();
  // The same list object as the tab's: the pane counts what the tab holds.
  pane->setMaterialsDataSource(m_courseMaterials);
  pane->setRssMaterials(std::make_shared<QList<LMRMaterialPtr>>(m_rssMaterials));
  pane->setDelegate(std::static_pointer_cast<EDTeacherMaterialsPageDelegate>(materialsSelf()));
  pane->setIsAddingFromTeacherMaterials(false);
  return pane;
}

void EDTeacherMaterialsViewController::reloadFilterPane() {
  if (!m_leftVC) return;
  m_leftVC->setMaterialsDataSource(m_courseMaterials);
  m_leftVC->setRssMaterials(std::make_shared<QList<LMRMaterialPtr>>(m_rssMaterials));
  m_leftVC->loadMaterialTypeList();
  m_leftVC->updateSelectionState();
}

// A fresh menu for every tap, as a popover at the tapped item.
void EDTeacherMaterialsViewController::presentAddMenu(const UIActionTargetPtr &sender) {
  dismissVisiblePopover();
  auto item = std::dynamic_pointer_cast<UIBarButtonItem>(sender);
  if (!item) item = m_addBarButtonItem;
  const auto self = materialsSelf();
  m_addMaterialViewController = EDAddMaterialsViewController::initWithCourseConfiguration(0);
  m_addMaterialViewController->setPresenterViewController(self);
  m_addMaterialViewController->setDelegate(std::static_pointer_cast<EDAddMaterialsViewControllerDelegate>(self));
  m_addMaterialViewController->setMaterials(m_rightVC ? *m_rightVC->materialsDataSource() : *m_courseMaterials);
  m_addMaterialViewController->setTeacherMaterialsViewController(self);
  m_addMaterialViewController->setAddMaterialBarButtonItem(item);
  m_addMaterialViewController->setModalPresentationStyle(UIModalPresentationPopover);
  if (const auto presentation = m_addMaterialViewController->popoverPresentationController())
    presentation->setBarButtonItem(item);
  const std::weak_ptr<EDAddMaterialsViewController> menu = m_addMaterialViewController;
  presentViewControllerAnimatedCompletion(m_addMaterialViewController, true, [menu] {
    if (const auto shown = menu.lock())
      if (const auto presentation = shown->popoverPresentationController()) presentation->setPassthroughViews({});
  });
}

void EDTeacherMaterialsViewController::presentDeleteConfirmation(const UIActionTargetPtr &sender) {
  if (!m_deleteConfirmation) {
    m_deleteConfirmation = std::make_shared<EDMaterialDeleteConfirmationViewController>();
    m_deleteConfirmation->setDelegate(std::static_pointer_cast<EDMaterialDeleteConfirmationDelegate>(materialsSelf()));
  }
  m_deleteConfirmation->setNumberOfSelectedMaterials(m_selectedMaterialCount);
  m_deleteConfirmationPopover = std::make_shared<UIPopoverController>(m_deleteConfirmation);
  m_deleteConfirmationPopover->setDelegate(std::static_pointer_cast<UIPopoverControllerDelegate>(materialsSelf()));
  auto item = std::dynamic_pointer_cast<UIBarButtonItem>(sender);
  if (!item) item = m_trashBarButtonItem;
  if (item)
    m_deleteConfirmationPopover->presentPopoverFromBarButtonItemPermittedArrowDirectionsAnimated(
        item, UIPopoverArrowDirectionAny, true);
}

bool EDTeacherMaterialsViewController::popoverControllerShouldDismissPopover(const UIPopoverControllerPtr &) {
  if (m_doneBarButtonItem) m_doneBarButtonItem->setEnabled(true);
  if (m_selectAllBarButtonItem) m_selectAllBarButtonItem->setEnabled(true);
  return true;
}

void EDTeacherMaterialsViewController::dismissVisiblePopover() {
  if (!m_deleteConfirmationPopover || !m_deleteConfirmationPopover->isPopoverVisible()) return;
  if (m_doneBarButtonItem) m_doneBarButtonItem->setEnabled(true);
  if (m_selectAllBarButtonItem) m_selectAllBarButtonItem->setEnabled(true);
  m_deleteConfirmationPopover->dismissPopoverAnimated(false);
}

void EDTeacherMaterialsViewController::loadMaterials() {
  const auto course = teacherCourse();
  m_courseMaterials = std::make_shared<QList<LMRMaterialPtr>>(course ? course->materialsSortedByRank()
                                                                    : QList<LMRMaterialPtr>());
  m_rssMaterials = course ? course->rssMaterials() : QList<LMRMaterialPtr>();
}

void EDTeacherMaterialsViewController::currentCourseDidUpdate() {
  if (!NSThread::isMainThread()) {
    const std::weak_ptr<EDTeacherMaterialsViewController> weak = materialsSelf();
    dispatch_async(dispatch_get_main_queue(), [weak] {
      if (const auto tab = weak.lock()) tab->currentCourseDidUpdate();
    });
    return;
  }
  loadMaterials();
  if (m_rightVC->isViewLoaded())
    m_rightVC->reloadMaterials();
  else
    *m_rightVC->materialsDataSource() = *m_courseMaterials;
  reloadFilterPane();
  updateNavigationbarItems();
}

void EDTeacherMaterialsViewController::viewWillAppear(bool animated) {
  EDTeacherViewController::viewWillAppear(animated);
  loadMaterials();
  const std::weak_ptr<EDTeacherMaterialsViewController> weak = materialsSelf();
  auto *center = NSNotificationCenter::defaultCenter().get();
  center->removeObserver(this);
  center->addObserver(this, [weak](const NSNotification &) {
    platform::runOnMain([weak] {
      if (const auto tab = weak.lock()) tab->reachabilityChanged();
    });
  }, kNetworkReachabilityChangedNotification);
  center->addObserver(this, [weak](const NSNotification &) {
    platform::runOnMain([weak] {
      const auto tab = weak.lock();
      if (!tab) return;
      const auto course = LMRQXSession::currentCourse();
      *tab->m_rightVC->materialsDataSource() = course ? course->materialsSortedByRank() : QList<LMRMaterialPtr>();
      tab->reloadFilterPane();
      if (tab->m_rightVC->isViewLoaded()) tab->m_rightVC->tableView()->reloadData();
    });
  }, kEDRSSFeedDidUpdateNotification);
  updateNavigationbarItems();
}

void EDTeacherMaterialsViewController::viewWillDisappear(bool animated) {
  EDTeacherViewController::viewWillDisappear(animated);
  dismissVisiblePopover();
  NSNotificationCenter::defaultCenter()->removeObserver(this);
}

bool EDTeacherMaterialsViewController::isLandscape() {
  return UIInterfaceOrientationIsLandscape(UIApplication::sharedApplication()->statusBarOrientation());
}

bool EDTeacherMaterialsViewController::isEditing() const {
  return m_rightVC && m_rightVC->isViewLoaded() && m_rightVC->tableView()->isEditing();
}

// MARK: - Bar

void EDTeacherMaterialsViewController::updateNavigationbarItems() { updateToolbarAnimated(false); }

std::vector<UIBarButtonItemPtr> EDTeacherMaterialsViewController::rightItems() {
  const UIActionTargetPtr me = materialsSelf();
  if (!EDTeacherMaterialsListViewController::isReachable()) {
    auto items = EDTeacherViewController::rightItems();
    m_addBarButtonItem = std::make_shared<UIBarButtonItem>(UIBarButtonSystemItemAdd, me, kAddAction);
    m_editBarButtonItem.reset();
    items.push_back(m_addBarButtonItem);
    return items;
  }
  if (isEditing()) {
    m_trashBarButtonItem = std::make_shared<UIBarButtonItem>(UIBarButtonSystemItemTrash, me, kTrashAction);
    m_trashBarButtonItem->setEnabled(m_selectedMaterialCount > 0);
    m_selectAllBarButtonItem = std::make_shared<UIBarButtonItem>(selectAllTitle(m_selectedMaterialCount),
                                                                 UIBarButtonItemStyleBordered, me, kSelectAllAction);
    return {m_selectAllBarButtonItem, m_trashBarButtonItem};
  }
  auto items = EDTeacherViewController::rightItems();
  m_addBarButtonItem = std::make_shared<UIBarButtonItem>(UIBarButtonSystemItemAdd, me, kAddAction);
  items.push_back(m_addBarButtonItem);
  m_editBarButtonItem.reset();
  if (!m_courseMaterials->isEmpty()) {
    m_editBarButtonItem = std::make_shared<UIBarButtonItem>(UIBarButtonSystemItemEdit, me, kEditAction);
    items.push_back(m_editBarButtonItem);
  }
  return items;
}

std::vector<UIBarButtonItemPtr> EDTeacherMaterialsViewController::leftItems() {
  if (!isEditing()) return EDTeacherViewController::leftItems();
  m_doneBarButtonItem = std::make_shared<UIBarButtonItem>(UIBarButtonSystemItemDone, materialsSelf(), kDoneAction);
  std::vector<UIBarButtonItemPtr> items;
  if (isLandscape())
    items = {UIBarButtonItem::fixedSpaceItemOfWidth(320), m_doneBarButtonItem, UIBarButtonItem::fixedSpaceItemOfWidth(110)};
  else
    items = {m_doneBarButtonItem, UIBarButtonItem::fixedSpaceItemOfWidth(100)};
  items.push_back(UIBarButtonItem::flexibleSpaceItem());
  items.push_back(editNavigationTitleBarButtonItem());
  items.push_back(UIBarButtonItem::flexibleSpaceItem());
  return items;
}

QString EDTeacherMaterialsViewController::courseTitleString() const {
  return isEditing() ? QString() : EDTeacherViewController::courseTitleString();
}

const UILabelPtr &EDTeacherMaterialsViewController::editNavigationTitle() {
  if (!m_editNavigationTitle) {
    m_editNavigationTitle = std::make_shared<UILabel>(CGRectZero);
    m_editNavigationTitle->setFont(UIFont::boldSystemFontOfSize(17));
    m_editNavigationTitle->setText(NSLocalizedString(QStringLiteral("Edit Materials")));
    m_editNavigationTitle->sizeToFit();
  }
  return m_editNavigationTitle;
}

const UIBarButtonItemPtr &EDTeacherMaterialsViewController::editNavigationTitleBarButtonItem() {
  if (!m_editNavigationTitleBarButtonItem)
    m_editNavigationTitleBarButtonItem = std::make_shared<UIBarButtonItem>(editNavigationTitle());
  return m_editNavigationTitleBarButtonItem;
}

void EDTeacherMaterialsViewController::resetEditNavigationTitle() {
  editNavigationTitle()->setText(NSLocalizedString(QStringLiteral("Edit Materials")));
  editNavigationTitle()->sizeToFit();
  editNavigationTitleBarButtonItem()->setWidth(editNavigationTitle()->frame().size.width);
}

void EDTeacherMaterialsViewController::updateEditNavigationBarItems(int count) {
  if (m_trashBarButtonItem) m_trashBarButtonItem->setEnabled(count > 0);
}

void EDTeacherMaterialsViewController::setEditAndAddEnabled(bool enabled) {
  if (m_editBarButtonItem) m_editBarButtonItem->setEnabled(enabled);
  if (m_addBarButtonItem) m_addBarButtonItem->setEnabled(enabled);
}

// MARK: - Actions

void EDTeacherMaterialsViewController::didTapAdd(const UIActionTargetPtr &sender) { presentAddMenu(sender); }

void EDTeacherMaterialsViewController::didtapEdit(const UIActionTargetPtr &) {
  showLeftSideOverlay();
  m_rightVC->tableView()->setEditingAnimated(true, true);
  updateNavigationbarItems();
}

void EDTeacherMaterialsViewController::didTapDone(const UIActionTargetPtr &) {
  hideLeftSideOverlay();
  resetEditNavigationTitle();
  if (m_rightVC->isViewLoaded()) m_rightVC->tableView()->setEditingAnimated(false, true);
  m_rightVC->didEndEditMode();
  m_rightVC->clearSelectedMaterials();
  m_selectedMaterialCount = 0;
  updateNavigationbarItems();
}

void EDTeacherMaterialsViewController::didSelectMaterials(const QList<LMRMaterialPtr> &materials) {
  m_selectedMaterialCount = int(materials.size());
  const auto &label = editNavigationTitle();
  if (m_selectedMaterialCount < 1)
    label->setText(NSLocalizedString(QStringLiteral("Edit Materials")));
  else
    label->setText(QStringLiteral("%1 %2").arg(
        QVLocalizedStringFromNumber(QVariant(m_selectedMaterialCount)),
        NSLocalizedString(m_selectedMaterialCount == 1 ? QStringLiteral("selected material")
                                                       : QStringLiteral("selected materials"))));
  label->sizeToFit();
  editNavigationTitleBarButtonItem()->setWidth(label->frame().size.width);
  if (m_selectAllBarButtonItem) m_selectAllBarButtonItem->setTitle(selectAllTitle(m_selectedMaterialCount));
  updateEditNavigationBarItems(m_selectedMaterialCount);
}

void EDTeacherMaterialsViewController::didTapSelectAll(const UIActionTargetPtr &sender) {
  const auto button = std::dynamic_pointer_cast<UIBarButtonItem>(sender);
  if (!button) return;
  if (button->title() == NSLocalizedString(QStringLiteral("Select All"))) {
    button->setTitle(NSLocalizedString(QStringLiteral("Select None")));
    m_rightVC->selectAllMaterials();
  } else {
    button->setTitle(NSLocalizedString(QStringLiteral("Select All")));
    m_rightVC->diselectAllMaterials();
  }
}

void EDTeacherMaterialsViewController::didTapTrash(const UIActionTargetPtr &sender) {
  dismissVisiblePopover();
  if (m_doneBarButtonItem) m_doneBarButtonItem->setEnabled(false);
  if (m_selectAllBarButtonItem) m_selectAllBarButtonItem->setEnabled(false);
  presentDeleteConfirmation(sender);
}

void EDTeacherMaterialsViewController::didTapRemoveFromCourse() {
  hideLeftSideOverlay();
  resetEditNavigationTitle();
  dismissVisiblePopover();
  m_rightVC->deleteSelectedMaterials();
  m_rightVC->setEditingAnimated(false, true);
  m_selectedMaterialCount = 0;
  updateNavigationbarItems();
  // Until the list reports the removal.
  setEditAndAddEnabled(false);
}

void EDTeacherMaterialsViewController::didRemoveMaterials(const QList<LMRMaterialPtr> &) {
  reloadFilterPane();
  updateNavigationbarItems();
  setEditAndAddEnabled(true);
}

void EDTeacherMaterialsViewController::didAddMaterials(const EDMaterialList &materials) {
  if (materials) *m_courseMaterials = *materials;
  reloadFilterPane();
  updateNavigationbarItems();
}

void EDTeacherMaterialsViewController::didSelect(const QString &type) {
  if (type == m_selectionType) return;
  m_selectionType = type;
  m_rightVC->didSelectFilterType(type);
}

void EDTeacherMaterialsViewController::reachabilityChanged() {
  didTapDone(nullptr);
  updateNavigationbarItems();
}

void EDTeacherMaterialsViewController::completeUINavigation(const std::shared_ptr<EDUINavigationURL> &url) {
  if (!isViewLoaded()) return;
  m_selectionType = QStringLiteral("all");
  m_rightVC->completeUINavigation(url);
}

bool EDTeacherMaterialsViewController::performActionWithSenderForEvent(const QString &action,
                                                                       const UIActionTargetPtr &sender,
                                                                       const std::shared_ptr<UIEvent> &event) {
  if (action == kAddAction) didTapAdd(sender);
  else if (action == kEditAction) didtapEdit(sender);
  else if (action == kDoneAction) didTapDone(sender);
  else if (action == kSelectAllAction) didTapSelectAll(sender);
  else if (action == kTrashAction) didTapTrash(sender);
  else return EDTeacherViewController::performActionWithSenderForEvent(action, sender, event);
  return true;
}
