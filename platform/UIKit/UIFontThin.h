#pragma once
// The platform's private thin weight of the system font (_thinSystemFontOfSize:).

#include "UIFont.h"

namespace UIKit {
UIFontPtr thinSystemFontOfSize(CGFloat size);
} // namespace UIKit
