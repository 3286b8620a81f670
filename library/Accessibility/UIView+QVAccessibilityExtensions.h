#pragma once
// The annotation popover a view belongs to, so that escape on the view can close it. Not
// retained: it reads null once the controller is gone.

#include "UIKit/UIView.h"

class UIViewController;

namespace QV {
std::shared_ptr<UIViewController> qvaxParentAnnotationPopoverViewController(const UIView &view);
void qvaxSetParentAnnotationPopoverViewController(UIView &view, const std::shared_ptr<UIViewController> &controller);
} // namespace QV
