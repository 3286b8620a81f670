#pragma once
// A development aid for finding a view on screen.

#include "UIKit/UIView.h"

namespace ED {
// A green one-point border on the view's layer.
void debugDrawBorder(const UIViewPtr &view);
} // namespace ED
