#include "EDMaterialsSettingsView.h"

#include "Foundation/NSLog.h"

#include <mutex>

namespace {
EDMaterialsSettingsView::CreationHook &EDMaterialsSettingsView_hook() {
  static EDMaterialsSettingsView::CreationHook hook;
  return hook;
}
} // namespace

void EDMaterialsSettingsView::setCreationHook(CreationHook hook) { EDMaterialsSettingsView_hook() = std::move(hook); }

EDMaterialsSettingsViewPtr EDMaterialsSettingsView::viewWithFrame(const CGRect &frame) {
  if (const auto &hook = EDMaterialsSettingsView_hook()) return hook(frame);
  static std::once_flag once;
  std::call_once(once, [] { NSLog(QStringLiteral("course settings panel: not available in this build")); });
  return nullptr;
}
