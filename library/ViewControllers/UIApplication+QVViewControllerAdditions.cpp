#include "ViewControllers/UIApplication+QVViewControllerAdditions.h"

#include "ViewControllers/UIViewController+QVAdditions.h"

#include "UIKit/UIWindow.h"

namespace QV {

QString debugVCHierarchyDescription() {
  const auto window = UIWindow::keyWindow();
  if (!window || !window->rootViewController()) return {};
  return recursiveDescription(*window->rootViewController());
}

} // namespace QV
