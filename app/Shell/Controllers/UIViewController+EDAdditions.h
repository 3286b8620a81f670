#pragma once
// Replacing what a controller presents by another controller.

#include "UIKit/UIViewController.h"

#include <functional>

namespace ED {

// dismissExistingAndPresentNewViewController:animated:completion: — from OS 8, when `controller`
// presents something, that is dismissed first and the new one presented once the dismissal has
// finished (with the same flag and completion); otherwise the new one is presented at once.
void dismissExistingAndPresentNewViewController(const UIViewControllerPtr &controller,
                                                const UIViewControllerPtr &newViewController, bool animated,
                                                std::function<void()> completion = {});

} // namespace ED
