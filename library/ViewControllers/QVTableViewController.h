#pragma once
// A light table screen: a plain view controller that owns a table view (built in code, or the one
// a nib connected) and is its data source and delegate. Subclasses supply the rows and cells.

#include "UIKit/UITableView.h"
#include "UIKit/UIViewController.h"

class QVTableViewController;
using QVTableViewControllerPtr = std::shared_ptr<QVTableViewController>;

class QVTableViewController : public UIViewController, public UITableViewDataSource, public UITableViewDelegate {
public:
  // initWithStyle:.
  explicit QVTableViewController(UITableViewStyle style = UITableViewStylePlain);
  // initWithNibName:bundle: (the plain style).
  QVTableViewController(const QString &nibName, const std::shared_ptr<NSBundle> &bundle);

  const UITableViewPtr &tableView() const { return m_tableView; }
  void setTableView(const UITableViewPtr &tableView) { m_tableView = tableView; }
  UITableViewStyle tableViewStyle() const { return m_tableViewStyle; }
  bool clearsSelectionOnViewWillAppear() const { return m_clearsSelectionOnViewWillAppear; }
  void setClearsSelectionOnViewWillAppear(bool clears) { m_clearsSelectionOnViewWillAppear = clears; }

  // With a nib, the nib must have given a table view (NSInternalInconsistencyException
  // otherwise); without one, a table the size of the screen becomes the view.
  void loadView() override;
  // A table without sections loads; one with them may drop its selection.
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void setEditingAnimated(bool editing, bool animated) override;

  // No rows and no cells here.
  NSInteger numberOfRowsInSection(const UITableViewPtr &tableView, NSInteger section) override;
  UITableViewCellPtr cellForRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) override;

protected:
  std::shared_ptr<QVTableViewController> selfPtr() {
    return std::static_pointer_cast<QVTableViewController>(shared_from_this());
  }

private:
  UITableViewPtr m_tableView;
  UITableViewStyle m_tableViewStyle = UITableViewStylePlain;
  bool m_clearsSelectionOnViewWillAppear = false;
};
