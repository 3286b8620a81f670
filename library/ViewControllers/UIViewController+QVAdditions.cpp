#include "ViewControllers/UIViewController+QVAdditions.h"

#include "ViewControllers/UIViewController+qv_UIViewControllerContaining.h"

#include "Logging/QVLogger.h"
#include "UIKit/UIDevice.h"

#include <QStringList>

namespace QV {

UIInterfaceOrientation QVDeviceOrientation(const UIViewController &controller) {
  const UIDeviceOrientation device = UIDevice::currentDevice()->orientation();
  if (device >= UIDeviceOrientationPortrait && device <= UIDeviceOrientationLandscapeRight)
    return UIInterfaceOrientation(int(device));
  return controller.interfaceOrientation();
}

bool isSupportedInterfaceOrientation(const UIViewController &controller, UIInterfaceOrientation orientation) {
  return controller.shouldAutorotateToInterfaceOrientation(orientation);
}

UIInterfaceOrientation preferredInterfaceOrientationGivenOrientation(const UIViewController &controller,
                                                                     UIInterfaceOrientation orientation) {
  if (isSupportedInterfaceOrientation(controller, orientation)) return orientation;
  const UIInterfaceOrientation device = QVDeviceOrientation(controller);
  if (isSupportedInterfaceOrientation(controller, device)) return device;
  for (const int candidate : {1, 3, 4, 2})
    if (isSupportedInterfaceOrientation(controller, UIInterfaceOrientation(candidate)))
      return UIInterfaceOrientation(candidate);
  return UIInterfaceOrientationPortrait;
}

QString description(const UIViewController &controller) {
  return QStringLiteral("<%1: %2>").arg(controller.className(), QVLogAddress(&controller));
}

QString recursiveDescription(const UIViewController &controller) {
  QString result = description(controller);
  QStringList children;
  for (const UIViewControllerPtr &child : qv_childViewControllers(controller))
    children.append(recursiveDescription(*child));
  const QStringList lines = children.join(u'\n').split(u'\n');
  QString indented;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    if (lines[i].trimmed().isEmpty()) continue;
    indented += u'\t' + lines[i];
    if (i + 1 < lines.size()) indented += u'\n';
  }
  if (!indented.trimmed().isEmpty()) result += u'\n' + indented;
  return result;
}

} // namespace QV
