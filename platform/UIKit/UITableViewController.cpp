#include "UITableViewController.h"

#include "UIRefreshControl.h"
#include "UIScreen.h"

UITableViewController::UITableViewController(UITableViewStyle style) : m_style(style) {}

UITableViewController::UITableViewController(const QString &nibName, const std::shared_ptr<NSBundle> &bundle)
    : UIViewController(nibName, bundle), m_style(UITableViewStylePlain) {}

UITableViewController::~UITableViewController() = default;

UITableViewPtr UITableViewController::tableView() { return std::dynamic_pointer_cast<UITableView>(view()); }

void UITableViewController::setTableView(const UITableViewPtr &tableView) {
  setView(tableView);
  if (tableView) adopt(tableView);
}

void UITableViewController::loadView() {
  auto table = std::make_shared<UITableView>(UIScreen::mainScreen()->bounds(), m_style);
  table->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  setView(table);
  adopt(table);
}

void UITableViewController::adopt(const UITableViewPtr &table) {
  const auto self = std::static_pointer_cast<UITableViewController>(shared_from_this());
  table->setDataSource(std::static_pointer_cast<UITableViewDataSource>(self));
  table->setDelegate(std::static_pointer_cast<UITableViewDelegate>(self));
  if (isEditing()) table->setEditingAnimated(true, false);
  if (m_refreshControl && m_refreshControl->superview() != table) table->addSubview(m_refreshControl);
}

void UITableViewController::setRefreshControl(const std::shared_ptr<UIRefreshControl> &control) {
  if (m_refreshControl == control) return;
  if (m_refreshControl) m_refreshControl->removeFromSuperview();
  m_refreshControl = control;
  if (control && isViewLoaded())
    if (const UITableViewPtr table = std::dynamic_pointer_cast<UITableView>(view())) table->addSubview(control);
}

void UITableViewController::viewWillAppear(bool animated) {
  UIViewController::viewWillAppear(animated);
  if (!m_clearsSelectionOnViewWillAppear) return;
  if (const UITableViewPtr table = std::dynamic_pointer_cast<UITableView>(view()))
    for (const NSIndexPath &path : table->indexPathsForSelectedRows())
      table->deselectRowAtIndexPathAnimated(path, animated);
}

void UITableViewController::setEditingAnimated(bool editing, bool animated) {
  UIViewController::setEditingAnimated(editing, animated);
  if (isViewLoaded())
    if (const UITableViewPtr table = std::dynamic_pointer_cast<UITableView>(view()))
      table->setEditingAnimated(editing, animated);
}
