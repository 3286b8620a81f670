/*
 * Stores a popover controller on a view as an associated object and reads it back, cast to its
 * type.
 */
#include "Accessibility/UIView+QVAccessibilityExtensions.h"

#include "UIKit/UIViewController.h"

namespace {
// Only the address serves as the key, so both functions must use this variable.
const char kParentAnnotationPopoverKey = 0;
}

std::shared_ptr<UIViewController> QV::qvaxParentAnnotationPopoverViewController(const UIView &view) {
  return NSObjectFromVariant<UIViewController>(view.associatedObject(&kParentAnnotationPopoverKey));
}

void QV::qvaxSetParentAnnotationPopoverViewController(UIView &view,
                                                      const std::shared_ptr<UIViewController> &controller) {
  view.setAssociatedObject(&kParentAnnotationPopoverKey, NSObjectVariant(controller), NSAssociationPolicy::Unretained);
}
