#include "UIScreen.h"

std::shared_ptr<UIScreen> UIScreen::mainScreen() {
  static auto screen = std::make_shared<UIScreen>();
  return screen;
}

CGRect UIScreen::bounds() const {
  const CGSize s = UIDeviceProfile::current().orientedPoints();
  return {{0, 0}, s};
}

CGFloat UIScreen::nativeScale() const {
  const auto &p = UIDeviceProfile::current();
  return p.nativeScale > 0 ? p.nativeScale : p.scale;
}

CGRect UIScreen::nativeBounds() const {
  const auto &p = UIDeviceProfile::current();
  if (p.nativePixels.width > 0) return {{0, 0}, p.nativePixels};
  const CGFloat s = nativeScale();
  return {{0, 0}, {p.screenPoints.width * s, p.screenPoints.height * s}};
}

std::optional<UIScreenMode> UIScreen::currentMode() const {
  const auto &p = UIDeviceProfile::current();
  if (!p.hasScreenMode) return std::nullopt;
  if (p.modePixels.width > 0) return UIScreenMode{p.modePixels};
  return UIScreenMode{{p.screenPoints.width * p.scale, p.screenPoints.height * p.scale}};
}
