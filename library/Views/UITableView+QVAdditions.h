#pragma once
// Table helpers of the kit's screens.

#include "UIKit/UITableView.h"

namespace QV {
// Deselects the selected row, if there is one.
void deselectSelectedCell(UITableView &tableView, bool animated);
} // namespace QV
