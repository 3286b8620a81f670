#include "StoreUI/KUStructuredPageViewController.h"

#include "UIKit/UIColor.h"
#include "UIKit/UILabel.h"

namespace {
const QString KUStructuredPage_cellIdentifier = QStringLiteral("KUStructuredPageItem");
} // namespace

const KUStorePageItem *KUStructuredPageDataSource::itemAtIndexPath(const NSIndexPath &indexPath) const {
  if (!m_page || indexPath.section() < 0 || std::size_t(indexPath.section()) >= m_page->groups().size()) return nullptr;
  const auto &items = m_page->groups()[std::size_t(indexPath.section())].items;
  if (indexPath.row() < 0 || std::size_t(indexPath.row()) >= items.size()) return nullptr;
  return &items[std::size_t(indexPath.row())];
}

NSInteger KUStructuredPageDataSource::numberOfSectionsInTableView(const UITableViewPtr &) {
  return m_page ? NSInteger(m_page->groups().size()) : 0;
}

NSInteger KUStructuredPageDataSource::numberOfRowsInSection(const UITableViewPtr &, NSInteger section) {
  if (!m_page || section < 0 || std::size_t(section) >= m_page->groups().size()) return 0;
  return NSInteger(m_page->groups()[std::size_t(section)].items.size());
}

UITableViewCellPtr KUStructuredPageDataSource::cellForRowAtIndexPath(const UITableViewPtr &tableView,
                                                                     const NSIndexPath &indexPath) {
  auto cell = tableView->dequeueReusableCellWithIdentifier(KUStructuredPage_cellIdentifier);
  if (!cell) cell = std::make_shared<UITableViewCell>(cellStyle(), KUStructuredPage_cellIdentifier);
  const KUStorePageItem *item = itemAtIndexPath(indexPath);
  cell->textLabel()->setText(item ? item->title : QString());
  if (const auto detail = cell->detailTextLabel()) detail->setText(item ? item->subtitle : QString());
  const bool leads = item && !item->URL.isNil();
  cell->setAccessoryType(leads ? UITableViewCellAccessoryDisclosureIndicator : UITableViewCellAccessoryNone);
  cell->setSelectionStyle(leads ? UITableViewCellSelectionStyleDefault : UITableViewCellSelectionStyleNone);
  return cell;
}

QString KUStructuredPageDataSource::titleForHeaderInSection(const UITableViewPtr &, NSInteger section) {
  if (!m_page || section < 0 || std::size_t(section) >= m_page->groups().size()) return {};
  return m_page->groups()[std::size_t(section)].title;
}

KUStructuredPageViewController::KUStructuredPageViewController()
    : m_dataSourceClass(KUStructuredPageDataSourceClass::of<KUStructuredPageDataSource>()) {}

UITableViewPtr KUStructuredPageViewController::tableView() {
  view();
  return m_tableView;
}

void KUStructuredPageViewController::showStorePage(const KUStorePagePtr &page) {
  m_page = page;
  if (page && !page->title().isEmpty()) setTitle(page->title());
  if (isViewLoaded()) reloadTable();
}

void KUStructuredPageViewController::loadView() {
  m_tableView = std::make_shared<UITableView>(CGRectMake(0, 0, 320, 480), m_dataSourceClass.tableViewStyle);
  m_tableView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  m_tableView->setDelegate(std::dynamic_pointer_cast<UITableViewDelegate>(shared_from_this()));
  setView(m_tableView);
  reloadTable();
}

void KUStructuredPageViewController::reloadTable() {
  m_dataSource = m_page && m_dataSourceClass.make ? m_dataSourceClass.make(m_page) : nullptr;
  m_tableView->setDataSource(m_dataSource);
  m_tableView->reloadData();
}

void KUStructuredPageViewController::didSelectRowAtIndexPath(const UITableViewPtr &tableView,
                                                             const NSIndexPath &indexPath) {
  tableView->deselectRowAtIndexPathAnimated(indexPath, true);
  const KUStorePageItem *item = m_dataSource ? m_dataSource->itemAtIndexPath(indexPath) : nullptr;
  if (item) followLink(item->URL, m_storeLinkHandler);
}
