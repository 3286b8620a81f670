#include "Sync/EDMaterialManager.h"

#include "Foundation/NSLog.h"
#include "Library/EDSharedService.h"

std::shared_ptr<EDMaterialManager> EDMaterialManager::sharedInstance() {
  return EDSharedService<EDMaterialManager>::get();
}

void EDMaterialManager::setSharedInstance(std::shared_ptr<EDMaterialManager> manager) {
  EDSharedService<EDMaterialManager>::set(std::move(manager));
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
  std::call_once(told, [] { NSLogString("EDMaterialManager: removing downloaded content is not built yet"); });
}

std::vector<NSManagedObjectIDPtr> EDMaterialManager::outstandingThumbnailRefreshes() const {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_outstanding;
}
