#pragma once
// Optional messages for a table's delegate that wants to know when a row is dragged by its reorder
// control: a delegate that also derives from this class hears them. A drag that ends, moved or
// not, ends it (a touch taken away mid-drag ends it too, where it is).

#include "Foundation/NSIndexPath.h"

#include <memory>

class UITableView;

class UITableViewReorderingDelegate {
public:
  virtual ~UITableViewReorderingDelegate() = default;
  // At the row's place when the drag began.
  virtual void willBeginReorderingRowAtIndexPath(const std::shared_ptr<UITableView> &tableView,
                                                 const NSIndexPath &indexPath) {
    (void)tableView, (void)indexPath;
  }
  virtual void didEndReorderingRowAtIndexPath(const std::shared_ptr<UITableView> &tableView,
                                              const NSIndexPath &indexPath) {
    (void)tableView, (void)indexPath;
  }
};
