#include "ViewControllers/QVTableViewController.h"

#include "Views/UITableView+QVAdditions.h"

#include "Foundation/NSException.h"
#include "Foundation/NSStringFormat.h"
#include "UIKit/UIScreen.h"

QVTableViewController::QVTableViewController(UITableViewStyle style) : m_tableViewStyle(style) {}

QVTableViewController::QVTableViewController(const QString &nibName, const std::shared_ptr<NSBundle> &bundle)
    : UIViewController(nibName, bundle) {}

void QVTableViewController::loadView() {
  if (!nibName().isEmpty()) {
    UIViewController::loadView();
    if (!m_tableView) {
      const QString method = NSStringWithFormat(QStringLiteral("-[%@ %@]"), QStringLiteral("UITableViewController"),
                                                QStringLiteral("loadView"));
      NSException::raise(NSInternalInconsistencyException,
                         NSStringWithFormat(QStringLiteral("%@ loaded the \"%@\" nib but didn't get a UITableView."),
                                            method, nibName()));
    }
    if (!m_tableView->dataSource()) m_tableView->setDataSource(selfPtr());
    if (!m_tableView->delegate()) m_tableView->setDelegate(selfPtr());
    return;
  }
  auto table = std::make_shared<UITableView>(UIScreen::mainScreen()->bounds(), m_tableViewStyle);
  table->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  table->setDataSource(selfPtr());
  table->setDelegate(selfPtr());
  m_tableView = table;
  setView(table);
}

void QVTableViewController::viewWillAppear(bool animated) {
  UIViewController::viewWillAppear(animated);
  if (!m_tableView) return;
  if (m_tableView->numberOfSections() == 0)
    m_tableView->reloadData();
  else if (m_clearsSelectionOnViewWillAppear)
    QV::deselectSelectedCell(*m_tableView, animated);
}

void QVTableViewController::viewDidAppear(bool animated) {
  UIViewController::viewDidAppear(animated);
  if (m_tableView) m_tableView->flashScrollIndicators();
}

void QVTableViewController::setEditingAnimated(bool editing, bool animated) {
  UIViewController::setEditingAnimated(editing, animated);
  if (m_tableView) m_tableView->setEditingAnimated(editing, animated);
}

NSInteger QVTableViewController::numberOfRowsInSection(const UITableViewPtr &, NSInteger) { return 0; }

UITableViewCellPtr QVTableViewController::cellForRowAtIndexPath(const UITableViewPtr &, const NSIndexPath &) {
  return nullptr;
}
