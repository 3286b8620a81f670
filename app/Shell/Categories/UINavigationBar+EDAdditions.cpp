#include "Shell/Categories/UINavigationBar+EDAdditions.h"

#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIControl.h"
#include "UIKit/UINavigationItem.h"

namespace ED {
void setTopNavigationBarItemsEnabled(const std::shared_ptr<UINavigationBar> &bar, bool enabled) {
  const UINavigationItemPtr top = bar ? bar->topItem() : nullptr;
  if (!top) return;
  for (const UIBarButtonItemPtr &item : top->leftBarButtonItems())
    item->setEnabled(enabled);
  for (const UIBarButtonItemPtr &item : top->rightBarButtonItems())
    item->setEnabled(enabled);
  if (const auto control = std::dynamic_pointer_cast<UIControl>(top->titleView())) control->setEnabled(enabled);
}
} // namespace ED
