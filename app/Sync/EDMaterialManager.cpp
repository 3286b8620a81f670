#include "Sync/EDMaterialManager.h"

#include <QDebug>

namespace {
std::mutex g_sharedLock;
std::shared_ptr<EDMaterialManager> g_shared;
} // namespace

std::shared_ptr<EDMaterialManager> EDMaterialManager::sharedInstance() {
  std::lock_guard<std::mutex> hold(g_sharedLock);
  if (!g_shared) g_shared = std::make_shared<EDMaterialManager>();
  return g_shared;
}

void EDMaterialManager::setSharedInstance(std::shared_ptr<EDMaterialManager> manager) {
  std::lock_guard<std::mutex> hold(g_sharedLock);
  g_shared = std::move(manager);
}

EDMaterialPurchasePropertiesPtr
EDMaterialManager::purchasePropertiesForMaterialObjectID(const NSManagedObjectIDPtr &) const {
  return nullptr;
}

void EDMaterialManager::refreshThumbnailForMaterialObjectID(const NSManagedObjectIDPtr &id) {
  if (!id) return;
  std::lock_guard<std::mutex> hold(m_lock);
  for (auto &outstanding : m_outstanding)
    if (outstanding->isEqual(*id)) return;
  m_outstanding.push_back(id);
}

void EDMaterialManager::deleteMaterialFromDevice(const std::shared_ptr<EDMaterial> &) {
  static std::once_flag told;
  std::call_once(told, [] { qInfo() << "EDMaterialManager: removing downloaded content is not built yet"; });
}

std::vector<NSManagedObjectIDPtr> EDMaterialManager::outstandingThumbnailRefreshes() const {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_outstanding;
}
