#include "UIDevice.h"

#include "UIViewController.h"
#include "UIWindow.h"

#include "Foundation/NSNotificationCenter.h"

std::shared_ptr<UIDevice> UIDevice::currentDevice() {
  static auto device = std::make_shared<UIDevice>();
  return device;
}

std::optional<UIUserInterfaceIdiom> UIDevice::userInterfaceIdiom() const {
  const auto &p = UIDeviceProfile::current();
  if (!p.answersIdiom) return std::nullopt;
  return p.idiom;
}

std::optional<bool> UIDevice::isMultitaskingSupported() const {
  const auto &p = UIDeviceProfile::current();
  if (!p.answersMultitasking) return std::nullopt;
  return p.multitaskingSupported;
}

void UIDevice::setOrientation(UIDeviceOrientation orientation) {
  UIDeviceProfile p = UIDeviceProfile::current();
  if (p.deviceOrientation == orientation) return;
  p.deviceOrientation = orientation;
  const bool upright = orientation >= UIDeviceOrientationPortrait && orientation <= UIDeviceOrientationLandscapeRight;
  // With controllers on screen they decide whether the interface turns; without, it just does.
  // Turning the device left turns the interface right: the numbers of the upright ones match.
  const bool asked = upright && platform::controllersFollowDeviceOrientation();
  if (upright && !asked) p.statusBarOrientation = UIInterfaceOrientation(int(orientation));
  UIDeviceProfile::setCurrent(p);
  if (asked) UIViewController::attemptRotationToDeviceOrientation();
  NSNotificationCenter::defaultCenter()->postNotificationName(UIDeviceOrientationDidChangeNotification,
                                                              currentDevice());
}

namespace platform {

QString hardwareMachine() { return UIDeviceProfile::current().hardwareModel; }

std::optional<int> sysctlInt(const QString &name) {
  const auto &p = UIDeviceProfile::current();
  if (name == QLatin1String("hw.ncpu")) return p.cpuCount;
  if (name == QLatin1String("hw.cpusubtype")) return p.cpuSubtype;
  return std::nullopt;
}

} // namespace platform
