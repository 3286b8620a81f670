#include "UIApplication.h"

#include <atomic>

namespace {
std::atomic<bool> g_exists{true};
}

std::shared_ptr<UIApplication> UIApplication::sharedApplication() {
  static auto app = std::make_shared<UIApplication>();
  return g_exists.load() ? app : nullptr;
}

CGRect UIApplication::statusBarFrame() const {
  const auto &p = UIDeviceProfile::current();
  if (p.statusBarHidden) return CGRectZero;
  // The platform reports the frame in screen coordinates: 20 points across the top of the
  // portrait screen, or down its side in landscape.
  if (p.isLandscape()) return CGRectMake(0, 0, 20, p.screenPoints.height);
  return CGRectMake(0, 0, p.screenPoints.width, 20);
}

namespace platform {
void setApplicationExists(bool exists) { g_exists = exists; }
} // namespace platform
