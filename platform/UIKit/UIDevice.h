#pragma once
// The current device, answering from the device profile.

#include "UIDeviceProfile.h"

#include <memory>

class UIDevice {
public:
  static std::shared_ptr<UIDevice> currentDevice();

  QString model() const { return UIDeviceProfile::current().model; }
  QString systemName() const { return UIDeviceProfile::current().systemName; }
  QString systemVersion() const { return UIDeviceProfile::current().systemVersion; }
  // Empty when the device does not answer (the caller then treats it as a phone).
  std::optional<UIUserInterfaceIdiom> userInterfaceIdiom() const;
  std::optional<bool> isMultitaskingSupported() const;
  UIDeviceOrientation orientation() const { return UIDeviceProfile::current().deviceOrientation; }
  // The system's private setter: the device reports `orientation`, and for the four upright ones
  // the interface (status bar, screen bounds) turns with it. Posts the orientation notification.
  void setOrientation(UIDeviceOrientation orientation);
};

inline const QString UIDeviceOrientationDidChangeNotification =
    QStringLiteral("UIDeviceOrientationDidChangeNotification");

namespace platform {
// The machine field of uname on the device.
QString hardwareMachine();
// sysctl values the kit asks for ("hw.ncpu", "hw.cpusubtype"); empty when unknown.
std::optional<int> sysctlInt(const QString &name);
} // namespace platform
