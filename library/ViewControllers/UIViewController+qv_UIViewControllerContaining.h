#pragma once
// The kit's containment operations, which every view controller has: the kit's containers add and
// remove children only through them. They go over the platform's own child containment.

#include "UIKit/UIViewController.h"

#include <vector>

namespace QV {

UIViewControllerPtr qv_parentViewController(const UIViewController &controller);
const std::vector<UIViewControllerPtr> &qv_childViewControllers(const UIViewController &controller);
// As the platform's: the child hears willMoveToParentViewController with the parent; the caller
// sends didMoveToParentViewController.
void qv_addChildViewController(UIViewController &parent, const UIViewControllerPtr &child);
void qv_removeFromParentViewController(UIViewController &controller);
// Never meant to run over the platform's containment: raises NSInternalInconsistencyException.
[[noreturn]] void qv_removeChildViewController(UIViewController &parent, const UIViewControllerPtr &child);
// Presented and dismissed from the topmost containment ancestor (the controller itself without a
// parent).
void qv_presentModalViewControllerAnimated(UIViewController &controller, const UIViewControllerPtr &modal,
                                           bool animated);
void qv_dismissModalViewControllerAnimated(UIViewController &controller, bool animated);
// The class's capability flag: NO for the tab bar and navigation controllers, YES for every other
// controller (the kit's base controller included). Only a containment of the kit's own would
// consult it; the platform's accepts children everywhere.
bool canHostChildViewControllers(const UIViewController &controller);

} // namespace QV
