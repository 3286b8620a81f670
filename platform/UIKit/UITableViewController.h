#pragma once
// A controller whose view is a table: it is the table's data source and delegate, clears the
// selection when it comes back on screen, passes editing to the table and holds a refresh control
// above the rows. Subclasses answer the table's questions.

#include "UITableView.h"
#include "UIViewController.h"

class UIRefreshControl;

class UITableViewController : public UIViewController, public UITableViewDataSource, public UITableViewDelegate {
public:
  // initWithStyle:
  explicit UITableViewController(UITableViewStyle style = UITableViewStylePlain);
  // initWithNibName:bundle: — a plain table.
  UITableViewController(const QString &nibName, const std::shared_ptr<NSBundle> &bundle);
  ~UITableViewController() override;

  UITableViewStyle style() const { return m_style; }
  // The view; asking loads it.
  UITableViewPtr tableView();
  void setTableView(const UITableViewPtr &tableView);

  // YES (the default): the selected rows are deselected each time the view is about to appear.
  bool clearsSelectionOnViewWillAppear() const { return m_clearsSelectionOnViewWillAppear; }
  void setClearsSelectionOnViewWillAppear(bool clears) { m_clearsSelectionOnViewWillAppear = clears; }

  // Sits above the table's rows while the table is the view; null removes it.
  std::shared_ptr<UIRefreshControl> refreshControl() const { return m_refreshControl; }
  void setRefreshControl(const std::shared_ptr<UIRefreshControl> &control);

  void loadView() override;
  void viewWillAppear(bool animated) override;
  // Also the table's editing.
  void setEditingAnimated(bool editing, bool animated) override;

private:
  // Makes this controller the table's data source and delegate and puts the refresh control in it.
  void adopt(const UITableViewPtr &tableView);

  UITableViewStyle m_style;
  bool m_clearsSelectionOnViewWillAppear = true;
  std::shared_ptr<UIRefreshControl> m_refreshControl;
};
