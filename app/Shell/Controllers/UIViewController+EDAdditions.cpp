#include "Shell/Controllers/UIViewController+EDAdditions.h"

#include "Device/QVDevice.h"

void ED::dismissExistingAndPresentNewViewController(const UIViewControllerPtr &controller,
                                                    const UIViewControllerPtr &newViewController, bool animated,
                                                    std::function<void()> completion) {
  if (!controller) return;
  if (QVSystemVersionAtLeast8_0() && controller->presentedViewController()) {
    const std::weak_ptr<UIViewController> weak = controller;
    controller->dismissViewControllerAnimatedCompletion(
        animated, [weak, newViewController, animated, completion = std::move(completion)]() mutable {
          if (const auto presenter = weak.lock())
            presenter->presentViewControllerAnimatedCompletion(newViewController, animated, std::move(completion));
        });
    return;
  }
  controller->presentViewControllerAnimatedCompletion(newViewController, animated, std::move(completion));
}
