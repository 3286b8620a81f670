#include "Shell/Tables/EDTableViewController.h"

#include "Shell/Tables/EDTableViewCell.h"

#include "Library/EDUtil.h"
#include "UIKit/UIScreen.h"

EDTableViewController::EDTableViewController(Token token, const QString &nibName,
                                             const std::shared_ptr<NSBundle> &bundle)
    : EDTableViewControllerBase(token, nibName, bundle), m_cellClass(EDTableCellClass::of<EDTableViewCell>()),
      m_selectedIndexPath(EDUtil::notFoundIndexPath()) {}

EDTableViewController::~EDTableViewController() {
  if (!isViewLoaded()) return;
  if (const auto table = std::dynamic_pointer_cast<UITableView>(view())) {
    table->setDelegate(std::weak_ptr<UITableViewDelegate>());
    table->setDataSource(std::weak_ptr<UITableViewDataSource>());
  }
}

EDTableViewPtr EDTableViewController::tableView() { return std::dynamic_pointer_cast<EDTableView>(view()); }

void EDTableViewController::loadView() {
  auto table = EDTableView::make(UIScreen::mainScreen()->bounds(), UITableViewStylePlain);
  table->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  setView(table);
  const auto self = std::static_pointer_cast<EDTableViewController>(shared_from_this());
  table->setDataSource(std::static_pointer_cast<UITableViewDataSource>(self));
  table->setDelegate(std::static_pointer_cast<UITableViewDelegate>(self));
}

void EDTableViewController::viewDidLoad() {
  EDTableViewControllerBase::viewDidLoad();
  setAutomaticallyAdjustsScrollViewInsets(false);
  setEdgesForExtendedLayout(UIRectEdgeNone);
}

void EDTableViewController::viewWillAppear(bool animated) {
  EDTableViewControllerBase::viewWillAppear(animated);
  setVisible(true);
  syncTableSelection();
  layoutForOrientation(interfaceOrientation());
}

void EDTableViewController::viewDidDisappear(bool animated) {
  EDTableViewControllerBase::viewDidDisappear(animated);
  setVisible(false);
}

void EDTableViewController::setCellData(const EDTableCellDataList &cellData) {
  if (cellData.isSharedWith(m_cellData)) return;
  m_cellData = cellData;
  if (isViewLoaded()) tableView()->reloadData();
}

void EDTableViewController::setSelectedIndexPath(const NSIndexPath &indexPath) {
  m_selectedIndexPath = indexPath;
  syncTableSelection();
}

void EDTableViewController::syncTableSelection() {
  if (!isViewLoaded()) return;
  const auto table = tableView();
  const NSInteger section = m_selectedIndexPath.section(), row = m_selectedIndexPath.row();
  if (section >= 0 && section < table->numberOfSections() && row >= 0 && row < table->numberOfRowsInSection(section))
    table->selectRowAtIndexPathAnimatedScrollPosition(m_selectedIndexPath, false, UITableViewScrollPositionTop);
}

void EDTableViewController::layoutForOrientation(NSInteger orientation) {
  (void)orientation;
  if (!isViewLoaded() || !m_footerView) return;
  const UIViewPtr &root = view();
  root->bringSubviewToFront(m_footerView);
  const CGRect table = tableView()->bounds();
  const CGFloat height = m_footerView->bounds().size.height;
  m_footerView->setFrame(CGRectMake(0, table.size.height - height, table.size.width, height));
}

NSInteger EDTableViewController::numberOfSectionsInTableView(const UITableViewPtr &) { return 1; }

NSInteger EDTableViewController::numberOfRowsInSection(const UITableViewPtr &, NSInteger) { return m_cellData.size(); }

EDTableCellClass EDTableViewController::cellClassForRowAtIndexPath(const UITableViewPtr &, const NSIndexPath &) {
  return m_cellClass;
}

UITableViewCellPtr EDTableViewController::dequeueCellForRowAtIndexPath(const UITableViewPtr &tableView,
                                                                       const NSIndexPath &indexPath) {
  const EDTableCellClass cellClass = cellClassForRowAtIndexPath(tableView, indexPath);
  if (UITableViewCellPtr cell = tableView->dequeueReusableCellWithIdentifier(cellClass.name)) return cell;
  return cellClass.make(UITableViewCellStyleValue1, cellClass.name);
}

UITableViewCellPtr EDTableViewController::cellForRowAtIndexPath(const UITableViewPtr &tableView,
                                                                const NSIndexPath &indexPath) {
  UITableViewCellPtr cell = dequeueCellForRowAtIndexPath(tableView, indexPath);
  // Compared unsigned: a negative row is past the end too.
  if (!m_cellData.isEmpty() && NSUInteger(indexPath.row()) < NSUInteger(m_cellData.size()))
    if (const auto edCell = std::dynamic_pointer_cast<EDTableViewCell>(cell))
      edCell->setData(m_cellData.at(qsizetype(indexPath.row())));
  return cell;
}

void EDTableViewController::didSelectRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) {
  const UITableViewCellPtr cell = tableView->cellForRowAtIndexPath(indexPath);
  if (cell) cell->setSelected(true);
  m_selectedIndexPath = indexPath;
  if (const auto delegate = m_delegate.lock())
    delegate->tableViewControllerDidSelectCellAtIndex(this, cell, NSUInteger(indexPath.row()));
}

void EDTableViewController::scrollViewWillEndDraggingWithVelocityTargetContentOffset(const UIScrollViewPtr &scrollView,
                                                                                     CGPoint velocity,
                                                                                     CGPoint *targetContentOffset) {
  if (const auto other = m_additionalScrollViewDelegate.lock())
    other->scrollViewWillEndDraggingWithVelocityTargetContentOffset(scrollView, velocity, targetContentOffset);
}
