#pragma once
// The material manager of the downloads: store offers known per material, thumbnail refreshes
// and removal of local content. The downloads build it out; until then it knows no offers and
// keeps the thumbnail requests it was given.

#include "CoreData/NSManagedObjectID.h"

#include <QString>

#include <memory>
#include <mutex>
#include <vector>

class EDMaterial;

class EDStoreItemOfferMetadata {
public:
  explicit EDStoreItemOfferMetadata(bool isUpdate = false) : m_isUpdate(isUpdate) {}
  bool isUpdate() const { return m_isUpdate; }

private:
  bool m_isUpdate;
};
using EDStoreItemOfferMetadataPtr = std::shared_ptr<EDStoreItemOfferMetadata>;

class EDMaterialPurchaseProperties {
public:
  explicit EDMaterialPurchaseProperties(EDStoreItemOfferMetadataPtr offer = nullptr) : m_offer(std::move(offer)) {}
  // The offer a purchase uses, or nil.
  EDStoreItemOfferMetadataPtr directOfferToUse() const { return m_offer; }

private:
  EDStoreItemOfferMetadataPtr m_offer;
};
using EDMaterialPurchasePropertiesPtr = std::shared_ptr<EDMaterialPurchaseProperties>;

class EDMaterialManager {
public:
  virtual ~EDMaterialManager() = default;
  // The one manager, never nil; tests put a double in its place.
  static std::shared_ptr<EDMaterialManager> sharedInstance();
  static void setSharedInstance(std::shared_ptr<EDMaterialManager> manager);

  // The offers known for the material with that ID; nil when there are none.
  virtual EDMaterialPurchasePropertiesPtr purchasePropertiesForMaterialObjectID(const NSManagedObjectIDPtr &id) const;
  // Asks for a better thumbnail; returns at once. An ID still outstanding is asked once.
  virtual void refreshThumbnailForMaterialObjectID(const NSManagedObjectIDPtr &id);
  virtual void deleteMaterialFromDevice(const std::shared_ptr<EDMaterial> &material);

  std::vector<NSManagedObjectIDPtr> outstandingThumbnailRefreshes() const;

private:
  mutable std::mutex m_lock;
  std::vector<NSManagedObjectIDPtr> m_outstanding;
};
