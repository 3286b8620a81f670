#include "EDCloudSyncManager.h"

#include "Foundation/NSLog.h"

#include <mutex>

namespace {
std::mutex g_EDCloudSyncManager_mutex;
std::function<std::shared_ptr<EDCloudSyncManager>()> g_EDCloudSyncManager_factory;
std::shared_ptr<EDCloudSyncManager> g_EDCloudSyncManager_instance;
std::once_flag g_EDCloudSyncManager_missing;
} // namespace

std::shared_ptr<EDCloudSyncManager> EDCloudSyncManager::sharedInstance() {
  std::lock_guard lock(g_EDCloudSyncManager_mutex);
  if (!g_EDCloudSyncManager_instance && g_EDCloudSyncManager_factory)
    g_EDCloudSyncManager_instance = g_EDCloudSyncManager_factory();
  if (!g_EDCloudSyncManager_instance)
    std::call_once(g_EDCloudSyncManager_missing,
                   [] { NSLog(QStringLiteral("EDCloudSyncManager: no cloud sync is installed yet")); });
  return g_EDCloudSyncManager_instance;
}

void EDCloudSyncManager::setSharedInstanceFactory(std::function<std::shared_ptr<EDCloudSyncManager>()> factory) {
  std::lock_guard lock(g_EDCloudSyncManager_mutex);
  g_EDCloudSyncManager_factory = std::move(factory);
  g_EDCloudSyncManager_instance.reset();
}
