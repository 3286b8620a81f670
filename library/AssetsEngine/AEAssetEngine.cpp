#include "AEAssetEngine.h"

#include "Foundation/NSLog.h"

#include <mutex>

namespace {
std::mutex g_AEAssetEngine_mutex;
std::weak_ptr<AEAppInfoMgr> g_AEAssetEngine_appInfo;
std::function<std::shared_ptr<AEPluginRegistry>()> g_AEAssetEngine_registryFactory;
std::shared_ptr<AEPluginRegistry> g_AEAssetEngine_registry;
std::once_flag g_AEAssetEngine_missing;
} // namespace

void AEAssetEngine::setAppInfoMgr(std::weak_ptr<AEAppInfoMgr> manager) {
  std::lock_guard lock(g_AEAssetEngine_mutex);
  g_AEAssetEngine_appInfo = std::move(manager);
}

std::shared_ptr<AEAppInfoMgr> AEAssetEngine::appInfoMgr() {
  std::lock_guard lock(g_AEAssetEngine_mutex);
  return g_AEAssetEngine_appInfo.lock();
}

std::shared_ptr<AEPluginRegistry> AEPluginRegistry::sharedInstance() {
  std::lock_guard lock(g_AEAssetEngine_mutex);
  if (!g_AEAssetEngine_registry && g_AEAssetEngine_registryFactory)
    g_AEAssetEngine_registry = g_AEAssetEngine_registryFactory();
  if (!g_AEAssetEngine_registry)
    std::call_once(g_AEAssetEngine_missing,
                   [] { NSLog(QStringLiteral("AEPluginRegistry: no plug-in registry is installed yet")); });
  return g_AEAssetEngine_registry;
}

void AEPluginRegistry::setSharedInstanceFactory(std::function<std::shared_ptr<AEPluginRegistry>()> factory) {
  std::lock_guard lock(g_AEAssetEngine_mutex);
  g_AEAssetEngine_registryFactory = std::move(factory);
  g_AEAssetEngine_registry.reset();
}
