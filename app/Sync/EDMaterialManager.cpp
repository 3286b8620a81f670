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

void EDMaterialManager::deleteMaterialFromDevice(const std::shared_ptr<EDMaterial> &) {
  static std::once_flag told;
  std::call_once(told, [] { NSLogString("EDMaterialManager: removing downloaded content is not built yet"); });
}

namespace {
// One log line per missing piece, the first time it is asked for.
void tellNotBuilt(std::once_flag &told, const char *what) {
  std::call_once(
      told, [what] { NSLog(QStringLiteral("EDMaterialManager: %@ is not built yet"), QString::fromLatin1(what)); });
}
} // namespace

void EDMaterialManager::refreshMaterialUpdates() {
  static std::once_flag told;
  tellNotBuilt(told, "the update check");
}

void EDMaterialManager::refreshStoreMetadataForMaterial(const NSManagedObjectIDPtr &) {
  static std::once_flag told;
  tellNotBuilt(told, "the store metadata refresh");
}

void EDMaterialManager::computeAssetIDForMaterialObjectID(const NSManagedObjectIDPtr &) {
  static std::once_flag told;
  tellNotBuilt(told, "the asset identifier computation");
}

void EDMaterialManager::updateMaterialLocalURL(const QString &, quint64, const QString &) {
  static std::once_flag told;
  tellNotBuilt(told, "sharing local copies by asset");
}
