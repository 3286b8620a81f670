#include "Controllers/Courses/EDMaterialsViewControllerHelper.h"

#include "Controllers/Notebook/EDNotebookViewController.h"
#include "Model/EDEnhancedCourse.h"
#include "Shell/Controls/EDToggleBarButtonItem.h"
#include "Text/QVLocalizedNumber.h"
#include "Views/UITableView+QVAdditions.h"

#include "Foundation/NSLocalizedString.h"
#include "StoreUI/KUStorePageViewController.h"
#include "UIKit/UINavigationBar.h"
#include "UIKit/UINavigationItem.h"

namespace {

const QString EDMaterialsViewControllerHelper_edit = QStringLiteral("onEditButtonClick:");
const QString EDMaterialsViewControllerHelper_cancel = QStringLiteral("onCancelButtonClick:");
const QString EDMaterialsViewControllerHelper_remove = QStringLiteral("removeButtonTap:");
const QString EDMaterialsViewControllerHelper_select = QStringLiteral("selectButtonTap:");

} // namespace

std::shared_ptr<EDToggleBarButtonItem>
EDMaterialsViewControllerHelper::newSelectButtonItem(const UIActionTargetPtr &target, const QString &action) {
  const QString all = NSLocalizedString(QStringLiteral("Select All"));
  const QString none = NSLocalizedString(QStringLiteral("Select None"));
  auto item = std::make_shared<EDToggleBarButtonItem>(all, UIBarButtonItemStyleBordered, target, action);
  item->setTitlePositionAdjustmentForBarMetrics(UIOffsetMake(0, 2), UIBarMetricsDefault);
  item->setPossibleTitles({all, none});
  item->setTitleForToggleState(none, 1);
  item->setTitleForToggleState(all, 0);
  return item;
}

std::shared_ptr<EDMaterialsViewControllerHelper> EDMaterialsViewControllerHelper::self() {
  return std::static_pointer_cast<EDMaterialsViewControllerHelper>(shared_from_this());
}

void EDMaterialsViewControllerHelper::setMaterialBrowseController(const EDMaterialBrowseViewControllerPtr &browser) {
  m_materialBrowseController = browser;
  if (!browser) return;
  browser->setDelegate(std::static_pointer_cast<EDTableViewControllerDelegate>(self()));
  browser->setMaterialHelper(self());
  if (const auto owner = parent()) browser->setCourse(std::dynamic_pointer_cast<EDEnhancedCourse>(owner->course()));
}

EDMaterialsViewControllerPtr EDMaterialsViewControllerHelper::targetList() const {
  if (auto list = materialsController()) return list;
  const auto browser = materialBrowseController();
  return browser ? browser->materialDetailViewController() : nullptr;
}

// MARK: - The stack

void EDMaterialsViewControllerHelper::tableViewControllerDidSelectCellAtIndex(EDTableViewController *controller,
                                                                              const UITableViewCellPtr &cell,
                                                                              NSUInteger index) {
  const auto browser = materialBrowseController();
  if (!browser) return;
  const auto list = browser->materialDetailViewController();
  if (!list) return;
  list->tableView()->reloadData();
  // The row's own data: the label shows the count in the locale's grouping.
  const auto &rows = browser->cellData();
  const auto &counts = browser->browseTableOrderedMaterialCounts();
  if (index < NSUInteger(rows.size()) && index < counts.size()) {
    // The two "%@" of the format, in order: the type's title, then its count.
    QString title = NSLocalizedString(QStringLiteral("MaterialTypeParenCount"));
    qsizetype at = 0;
    for (const QString &argument : {rows[qsizetype(index)]->title(),
                                    QVLocalizedStringFromNumber(QVariant::fromValue(qulonglong(counts[index])))}) {
      at = title.indexOf(QStringLiteral("%@"), at);
      if (at < 0) break;
      title.replace(at, 2, argument);
      at += argument.size();
    }
    list->navigationItem()->setTitle(title);
    list->setNavigationTitle(title);
  }
  browser->tableViewControllerDidSelectCellAtIndex(controller, cell, index);
  if (const auto navigation = navController()) navigation->pushViewControllerAnimated(list, true);
}

void EDMaterialsViewControllerHelper::willShowViewController(const UIViewControllerPtr &viewController, bool animated) {
  const auto navigation = navController();
  if (!navigation || !viewController) return;
  if (std::dynamic_pointer_cast<KUStorePageViewController>(viewController)) {
    if (const auto bar = navigation->navigationBar()) {
      bar->setBarStyle(UIBarStyleDefault);
      bar->setBackgroundImageForBarMetrics(nullptr, UIBarMetricsDefault);
      bar->setBackgroundImageForBarMetrics(nullptr, UIBarMetricsCompact);
    }
    return;
  }
  const auto browser = materialBrowseController();
  if (navigation->viewControllers().size() < 2) {
    // Back at the browser: the next drill-in gets a fresh list.
    if (browser) browser->setMaterialDetailViewController(nullptr);
  } else {
    const QString title =
        navigation->title().isNull() ? NSLocalizedString(QStringLiteral("Materials")) : navigation->title();
    viewController->navigationItem()->setLeftBarButtonItemsAnimated({backButtonItemWithTitle(title)}, animated);
  }
  auto right = viewController->navigationItem()->rightBarButtonItems();
  const auto top = navigation->topViewController();
  if (std::dynamic_pointer_cast<EDMaterialsViewController>(top))
    right.push_back(std::make_shared<UIBarButtonItem>(NSLocalizedString(QStringLiteral("Edit")),
                                                      UIBarButtonItemStylePlain, shared_from_this(),
                                                      EDMaterialsViewControllerHelper_edit));
  viewController->navigationItem()->setRightBarButtonItemsAnimated(right, animated);
  if (browser && top == browser) QV::deselectSelectedCell(*browser->tableView(), false);
}

// MARK: - Editing

void EDMaterialsViewControllerHelper::onEditButtonClick(const UIActionTargetPtr &) {
  if (const auto list = targetList()) list->setEditingAnimated(true, true);
  updateToolbarItemsEditing();
}

void EDMaterialsViewControllerHelper::updateToolbarItemsEditing() {
  const auto navigation = navController();
  const auto top = navigation ? navigation->topViewController() : nullptr;
  if (!top) return;
  const auto item = top->navigationItem();
  m_savedLeftItems = item->leftBarButtonItems();
  initializeRemoveButtonState();
  item->setLeftBarButtonItems({removeButtonItem(), selectButtonItem()});
  m_savedRightItems = item->rightBarButtonItems();
  auto done = std::make_shared<UIBarButtonItem>(NSLocalizedString(QStringLiteral("Done")), UIBarButtonItemStylePlain,
                                                shared_from_this(), EDMaterialsViewControllerHelper_cancel);
  done->setTag(kEditingItemTag);
  item->setRightBarButtonItems({done});
  updateSelectButtonEnabledState();
}

void EDMaterialsViewControllerHelper::onCancelButtonClick(const UIActionTargetPtr &) {
  if (const auto list = targetList()) list->setEditingAnimated(false, true);
  updateToolbarItemsNotEditing();
}

void EDMaterialsViewControllerHelper::updateToolbarItemsNotEditing() {
  const auto navigation = navController();
  if (const auto top = navigation ? navigation->topViewController() : nullptr) {
    top->navigationItem()->setLeftBarButtonItemsAnimated(m_savedLeftItems, true);
    top->navigationItem()->setRightBarButtonItemsAnimated(m_savedRightItems, true);
  }
  if (const auto owner = parent()) owner->updateToolbar();
}

const UIBarButtonItemPtr &EDMaterialsViewControllerHelper::removeButtonItem() {
  if (!m_removeButtonItem) {
    m_removeButtonItem =
        std::make_shared<UIBarButtonItem>(NSLocalizedString(QStringLiteral("Remove")), UIBarButtonItemStylePlain,
                                          shared_from_this(), EDMaterialsViewControllerHelper_remove);
    m_removeButtonItem->setTag(kEditingItemTag);
    m_removeButtonItem->setEnabled(false);
  }
  return m_removeButtonItem;
}

const std::shared_ptr<EDToggleBarButtonItem> &EDMaterialsViewControllerHelper::selectButtonItem() {
  if (!m_selectButtonItem)
    m_selectButtonItem = newSelectButtonItem(shared_from_this(), EDMaterialsViewControllerHelper_select);
  return m_selectButtonItem;
}

void EDMaterialsViewControllerHelper::setRemoveButtonEnabled(bool enabled) {
  if (m_removeButtonItem) m_removeButtonItem->setEnabled(enabled);
}

void EDMaterialsViewControllerHelper::initializeRemoveButtonState() { setRemoveButtonEnabled(false); }

void EDMaterialsViewControllerHelper::selectButtonTap(const UIActionTargetPtr &sender) {
  const auto toggle = std::dynamic_pointer_cast<EDToggleBarButtonItem>(sender);
  const auto list = targetList();
  if (!toggle || !list) return;
  if (toggle->toggleState() == 1)
    list->selectNoRows();
  else
    list->selectAllRows();
}

void EDMaterialsViewControllerHelper::removeButtonTap(const UIActionTargetPtr &) {
  if (const auto list = targetList()) list->removeSelectedRows();
  initializeRemoveButtonState();
  updateSelectButtonEnabledState();
  selectButtonItem()->setToggleState(0);
}

void EDMaterialsViewControllerHelper::updateSelectButtonEnabledState(EDToggleBarButtonItem &toggle,
                                                                     const EDMaterialsViewControllerPtr &list) {
  const auto results = list ? list->fetchedResultsController() : nullptr;
  if (!results || results->fetchedObjects().empty()) {
    toggle.setToggleState(0);
    toggle.setEnabled(false);
  } else {
    toggle.setEnabled(true);
  }
}

void EDMaterialsViewControllerHelper::updateSelectButtonEnabledState() {
  updateSelectButtonEnabledState(*selectButtonItem(), targetList());
}

bool EDMaterialsViewControllerHelper::performActionWithSenderForEvent(const QString &action,
                                                                      const UIActionTargetPtr &sender,
                                                                      const std::shared_ptr<UIEvent> &event) {
  using Handler = void (EDMaterialsViewControllerHelper::*)(const UIActionTargetPtr &);
  static const std::pair<const QString *, Handler> handlers[] = {
      {&EDMaterialsViewControllerHelper_edit, &EDMaterialsViewControllerHelper::onEditButtonClick},
      {&EDMaterialsViewControllerHelper_cancel, &EDMaterialsViewControllerHelper::onCancelButtonClick},
      {&EDMaterialsViewControllerHelper_remove, &EDMaterialsViewControllerHelper::removeButtonTap},
      {&EDMaterialsViewControllerHelper_select, &EDMaterialsViewControllerHelper::selectButtonTap},
  };
  for (const auto &[name, handler] : handlers)
    if (action == *name) {
      (this->*handler)(sender);
      return true;
    }
  return EDNotebookTabHelper::performActionWithSenderForEvent(action, sender, event);
}
