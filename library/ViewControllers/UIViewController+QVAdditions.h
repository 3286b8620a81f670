#pragma once
// Orientation helpers and a recursive description for every view controller.

#include "UIKit/UIViewController.h"

#include <QString>

namespace QV {

// The device's orientation when it is upright (1 to 4), else the controller's interface
// orientation.
UIInterfaceOrientation QVDeviceOrientation(const UIViewController &controller);
bool isSupportedInterfaceOrientation(const UIViewController &controller, UIInterfaceOrientation orientation);
// The given orientation when supported; else the device's when supported; else the first
// supported of portrait, 3, 4 and upside down; else portrait.
UIInterfaceOrientation preferredInterfaceOrientationGivenOrientation(const UIViewController &controller,
                                                                     UIInterfaceOrientation orientation);
// "<Class: address>".
QString description(const UIViewController &controller);
// The controller's description and, below it, each containment child's, indented by a tab per
// level.
QString recursiveDescription(const UIViewController &controller);

} // namespace QV
