#pragma once
// Switching every item of a navigation bar's top item at once.

#include "UIKit/UINavigationBar.h"

#include <memory>

namespace ED {
// Every left and right bar button item of the top item, and its title view when that is a control.
void setTopNavigationBarItemsEnabled(const std::shared_ptr<UINavigationBar> &bar, bool enabled);
} // namespace ED
