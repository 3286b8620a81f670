#include "UIScreen.h"

#include "Foundation/NSNotificationCenter.h"

#include <algorithm>

namespace {
// Main thread only.
std::vector<UIScreenPtr> &connected() {
  static std::vector<UIScreenPtr> screens;
  return screens;
}
} // namespace

std::shared_ptr<UIScreen> UIScreen::mainScreen() {
  static auto screen = std::make_shared<UIScreen>();
  return screen;
}

std::vector<UIScreenPtr> UIScreen::screens() {
  std::vector<UIScreenPtr> all{mainScreen()};
  all.insert(all.end(), connected().begin(), connected().end());
  return all;
}

CGRect UIScreen::bounds() const {
  if (m_external) return {{0, 0}, m_points};
  const auto &p = UIDeviceProfile::current();
  return {{0, 0}, platform::screenCoordinatesFollowOrientation() ? p.orientedPoints() : p.screenPoints};
}

CGFloat UIScreen::scale() const { return m_external ? m_scale : UIDeviceProfile::current().scale; }

CGFloat UIScreen::nativeScale() const {
  if (m_external) return m_scale;
  const auto &p = UIDeviceProfile::current();
  return p.nativeScale > 0 ? p.nativeScale : p.scale;
}

CGRect UIScreen::nativeBounds() const {
  if (m_external) return {{0, 0}, {m_points.width * m_scale, m_points.height * m_scale}};
  const auto &p = UIDeviceProfile::current();
  if (p.nativePixels.width > 0) return {{0, 0}, p.nativePixels};
  const CGFloat s = nativeScale();
  return {{0, 0}, {p.screenPoints.width * s, p.screenPoints.height * s}};
}

std::optional<UIScreenMode> UIScreen::currentMode() const {
  if (m_external) return UIScreenMode{{m_points.width * m_scale, m_points.height * m_scale}};
  const auto &p = UIDeviceProfile::current();
  if (!p.hasScreenMode) return std::nullopt;
  if (p.modePixels.width > 0) return UIScreenMode{p.modePixels};
  return UIScreenMode{{p.screenPoints.width * p.scale, p.screenPoints.height * p.scale}};
}

namespace platform {

bool screenCoordinatesFollowOrientation() {
  return UIDeviceProfile::current().systemVersion.section(QLatin1Char('.'), 0, 0).toInt() >= 8;
}

UIScreenPtr connectScreen(CGSize points, CGFloat scale) {
  auto screen = std::make_shared<UIScreen>(points, scale);
  connected().push_back(screen);
  NSNotificationCenter::defaultCenter()->postNotificationName(UIScreenDidConnectNotification, screen);
  return screen;
}

void disconnectScreen(const UIScreenPtr &screen) {
  auto &all = connected();
  const auto it = std::find(all.begin(), all.end(), screen);
  if (it == all.end()) return;
  all.erase(it);
  NSNotificationCenter::defaultCenter()->postNotificationName(UIScreenDidDisconnectNotification, screen);
}

} // namespace platform
