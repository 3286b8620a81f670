#include "Views/UITableView+QVAdditions.h"

void QV::deselectSelectedCell(UITableView &tableView, bool animated) {
  if (const auto selected = tableView.indexPathForSelectedRow()) tableView.deselectRowAtIndexPathAnimated(*selected, animated);
}
