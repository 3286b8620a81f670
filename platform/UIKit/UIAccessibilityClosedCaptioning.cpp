#include "UIAccessibilityClosedCaptioning.h"

#include "Foundation/NSNotificationCenter.h"

#include <atomic>

namespace {
std::atomic<bool> g_closedCaptioningEnabled{false};
}

bool UIAccessibilityIsClosedCaptioningEnabled() { return g_closedCaptioningEnabled.load(); }

namespace platform {
void setClosedCaptioningEnabled(bool enabled) {
  if (g_closedCaptioningEnabled.exchange(enabled) == enabled) return;
  NSNotificationCenter::defaultCenter()->postNotificationName(
      UIAccessibilityClosedCaptioningStatusDidChangeNotification);
}
} // namespace platform
