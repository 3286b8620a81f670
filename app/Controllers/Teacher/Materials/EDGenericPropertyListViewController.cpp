#include "Controllers/Teacher/Materials/EDGenericPropertyListViewController.h"

#include "Shell/Theme/EDThemeNotebook.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UILabel.h"
#include "UIKit/UITableViewCell.h"

#include "Foundation/NSLocalizedString.h"

namespace {

const QString kBackAction = QStringLiteral("didTapBack:");

} // namespace

EDGenericPropertyListViewController::EDGenericPropertyListViewController(const QList<LMRGenericPropertyPtr> &categories,
                                                                         const QString &navigationTitle)
    : m_categories(categories), m_navigationTitle(navigationTitle) {}

void EDGenericPropertyListViewController::setCategories(const QList<LMRGenericPropertyPtr> &categories) {
  m_categories = categories;
  if (m_tableView) m_tableView->reloadData();
}

void EDGenericPropertyListViewController::setSelectedCategory(const LMRGenericPropertyPtr &category) {
  m_selectedCategory = category;
  if (m_tableView) m_tableView->reloadData();
}

void EDGenericPropertyListViewController::setSelectedIndex(int index) {
  m_selectedIndex = index;
  if (!m_tableView) return;
  m_tableView->selectRowAtIndexPathAnimatedScrollPosition(
      index >= 0 ? std::optional<NSIndexPath>(NSIndexPath::indexPathForRow(index, 0)) : std::nullopt, false,
      UITableViewScrollPositionNone);
}

void EDGenericPropertyListViewController::viewDidLoad() {
  UIViewController::viewDidLoad();
  view()->setBackgroundColor(EDThemeNotebook::sharedTheme()->teacherFormBackgroundColor());
  if (m_isCourseSettingConfiguration && m_type == 1)
    loadCourseSettingsView();
  else
    loadStandardView();
  navigationItem()->setTitle(m_navigationTitle);
  if (m_selectedIndex != -1) {
    m_tableView->reloadData();
    setSelectedIndex(m_selectedIndex);
  }
  setupStandardBackButton();
}

void EDGenericPropertyListViewController::makeTable(const CGRect &containerFrame, const CGRect &tableFrame) {
  const auto theme = EDThemeNotebook::sharedTheme();
  m_tableContainer = std::make_shared<UIView>(containerFrame);
  m_tableContainer->layer()->setCornerRadius(6);
  m_tableContainer->setBackgroundColor(theme->teacherFormBackgroundColor());
  m_tableContainer->setClipsToBounds(true);
  m_tableContainer->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  m_tableView = std::make_shared<UITableView>(tableFrame, UITableViewStylePlain);
  m_tableView->setSeparatorColor(theme->teacherDividerLineColor());
  m_tableView->setClipsToBounds(true);
  m_tableView->setRowHeight(kRowHeight);
  m_tableView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  m_tableView->registerClassForCellReuseIdentifier<UITableViewCell>(kCellIdentifier);
  m_tableView->setDataSource(std::weak_ptr<UITableViewDataSource>(self()));
  m_tableView->setDelegate(std::weak_ptr<UITableViewDelegate>(self()));
  m_tableContainer->addSubview(m_tableView);
  view()->addSubview(m_tableContainer);
}

void EDGenericPropertyListViewController::loadStandardView() {
  const CGSize size = view()->bounds().size;
  const CGRect container = CGRectMake(32, 0, size.width - 64, size.height);
  makeTable(container, CGRectMake(0, 0, container.size.width, container.size.height));
  m_tableView->setBackgroundColor(EDThemeNotebook::sharedTheme()->teacherFormBackgroundColor());
  m_tableView->setTableHeaderView(std::make_shared<UIView>(CGRectMake(0, 0, container.size.width, 32)));
  m_tableView->setTableFooterView(std::make_shared<UIView>(CGRectMake(0, 0, container.size.width, 32)));
}

void EDGenericPropertyListViewController::loadCourseSettingsView() {
  const CGSize size = view()->bounds().size;
  const CGRect container = CGRectMake(32, 75, size.width - 64, size.height - 75);
  makeTable(container, CGRectMake(0, -40, container.size.width, container.size.height));
  m_tableView->setBackgroundColor(UIColor::whiteColor());
  m_tableView->layer()->setCornerRadius(6);
  m_tableView->setShowsVerticalScrollIndicator(false);
}

void EDGenericPropertyListViewController::setupStandardBackButton() {
  navigationItem()->setLeftBarButtonItem(EDThemeNotebook::sharedTheme()->backButtonItemWithTitle(
      NSLocalizedString(QStringLiteral("Back")), self(), kBackAction));
}

void EDGenericPropertyListViewController::didTapBack() {
  if (const auto navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

bool EDGenericPropertyListViewController::performActionWithSenderForEvent(const QString &action,
                                                                          const UIActionTargetPtr &sender,
                                                                          const std::shared_ptr<UIEvent> &event) {
  if (action == kBackAction) {
    didTapBack();
    return true;
  }
  return UIViewController::performActionWithSenderForEvent(action, sender, event);
}

NSInteger EDGenericPropertyListViewController::numberOfRowsInSection(const UITableViewPtr &, NSInteger) {
  return m_categories.size();
}

void EDGenericPropertyListViewController::setCheckMark(const UITableViewCellPtr &cell, bool checked) {
  cell->setAccessoryType(checked ? UITableViewCellAccessoryCheckmark : UITableViewCellAccessoryNone);
}

UITableViewCellPtr EDGenericPropertyListViewController::cellForRowAtIndexPath(const UITableViewPtr &tableView,
                                                                              const NSIndexPath &indexPath) {
  const UITableViewCellPtr cell = tableView->dequeueReusableCellWithIdentifierForIndexPath(kCellIdentifier, indexPath);
  cell->setSelectionStyle(UITableViewCellSelectionStyleNone);
  const NSInteger row = indexPath.row();
  const LMRGenericPropertyPtr property = row >= 0 && row < m_categories.size() ? m_categories[row] : nullptr;
  cell->textLabel()->setText(property ? property->localizedName() : QString());
  if (m_isCourseSettingConfiguration) {
    handleSelectionForCellAtIndexPathWithProperty(cell, indexPath, property);
  } else {
    // The chosen row; it is the table's selected row once the table has taken the choice.
    setCheckMark(cell, row == m_selectedIndex);
  }
  return cell;
}

void EDGenericPropertyListViewController::handleSelectionForCellAtIndexPathWithProperty(
    const UITableViewCellPtr &cell, const NSIndexPath &, const LMRGenericPropertyPtr &property) {
  setCheckMark(cell, property && m_selectedCategory &&
                         property->localizedName() == m_selectedCategory->localizedName());
}

std::optional<NSIndexPath> EDGenericPropertyListViewController::willSelectRowAtIndexPath(const UITableViewPtr &tableView,
                                                                                         const NSIndexPath &indexPath) {
  const NSInteger row = indexPath.row();
  if (row < 0 || row >= m_categories.size()) return indexPath;
  const auto keep = self();
  m_selectedIndex = int(row);
  if (const auto previous = tableView->indexPathForSelectedRow())
    if (const auto cell = tableView->cellForRowAtIndexPath(*previous)) setCheckMark(cell, false);
  if (const auto cell = tableView->cellForRowAtIndexPath(indexPath)) setCheckMark(cell, true);
  m_selectedCategory = m_categories[row];
  tableView->reloadData();
  if (const auto d = delegate()) d->didSelectCategoryForType(m_selectedCategory, m_type);
  return indexPath;
}
