#include "UIDevice.h"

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

namespace platform {

QString hardwareMachine() { return UIDeviceProfile::current().hardwareModel; }

std::optional<int> sysctlInt(const QString &name) {
  const auto &p = UIDeviceProfile::current();
  if (name == QLatin1String("hw.ncpu")) return p.cpuCount;
  if (name == QLatin1String("hw.cpusubtype")) return p.cpuSubtype;
  return std::nullopt;
}

} // namespace platform
