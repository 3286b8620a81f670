#pragma once
// Additions to the application object.

#include "UIKit/UIApplication.h"

#include <QString>

namespace QV {

// Height of the status bar whatever the orientation; 20 when it is hidden or there is no
// application object.
float statusBarHeight(const std::shared_ptr<UIApplication> &application);

} // namespace QV
