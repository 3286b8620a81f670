#include "Controllers/Store/KUViewController+EDAdditions.h"

#include "Foundation/NSObjCRuntimeOverlays.h"
#include "StoreUI/KUOverlayBackgroundViewController.h"
#include "UIKit/UINavigationController.h"

namespace ED {

void installStoreViewControllerAdditions() {
  NSOverlayInstall(QStringLiteral("EDAdditions"), QStringLiteral("KUViewController"),
                   {NSOverlayMethod::make<bool()>(
                       QStringLiteral("automaticallyForwardAppearanceAndRotationMethodsToChildViewControllers"),
                       [](NSObject &, const NSSuper<bool()> &) { return false; })});
}

void closeOverlays(const KUViewControllerPtr &controller, bool all) {
  if (!controller || !std::dynamic_pointer_cast<UINavigationController>(controller->parentViewController())) return;
  const auto background = controller->overlayBackgroundViewController();
  if (!background) return;
  const auto selected = background->selectedViewController();
  // A copy: each dismissal changes the background's list.
  const std::vector<std::shared_ptr<KUOverlayViewController>> overlays = background->viewControllers();
  for (const auto &overlay : overlays)
    if (all || overlay != selected) background->dismissOverlayAnimated(overlay, false);
}

void closeSecondaryOverlays(const KUViewControllerPtr &controller) { closeOverlays(controller, false); }

} // namespace ED
